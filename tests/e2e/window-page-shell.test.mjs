// One journey in the real window under Xvfb through WebKitWebDriver: the
// page starts inside the shell, the workspace tabs answer clicks and keys,
// and a progress event sent by the backend reaches the operation console once
// a model pull has subscribed to it.
import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { after, before, describe, test } from "node:test";
import { join } from "node:path";
import { startWindow, waitFor } from "./support/webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const windowBinary = process.env.KELVANOR_WINDOW_TEST_BINARY ?? join(buildDir, "kelvanor-window-test");
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const ARROW_LEFT = "\uE012";

// An `ollama` program on a private PATH, so the scan finds a runtime and a
// pull can start; its pull prints the tool's usual progress lines.
function fakeOllamaFolder() {
  const folder = mkdtempSync(join(tmpdir(), "kelvanor-fake-ollama-"));
  const program = join(folder, "ollama");
  writeFileSync(
    program,
    `#!/bin/sh
here=$(dirname "$0")
case "$1" in
  --version) echo "ollama version is 0.6.5" ;;
  list) echo "NAME ID SIZE MODIFIED"; if [ -f "$here/pulled" ]; then echo "qwen3:0.6b 7df6b6e09427 522 MB 1 second ago"; fi ;;
  pull) echo "pulling manifest"; echo "pulling 8934d96d3f08: 100%"; echo "verifying sha256 digest"; echo "success"; touch "$here/pulled" ;;
  *) exit 0 ;;
esac
`,
  );
  chmodSync(program, 0o755);
  return folder;
}

describe("page shell in the real window", () => {
  let window;
  let ollamaFolder;
  before(async () => {
    ollamaFolder = fakeOllamaFolder();
    window = await startWindow({
      binary: windowBinary,
      env: { PATH: `${ollamaFolder}:${process.env.PATH}`, OLLAMA_HOST: "127.0.0.1:9" },
    });
  });
  after(async () => {
    await window?.stop();
    if (ollamaFolder) rmSync(ollamaFolder, { recursive: true, force: true });
  });

  const execute = (script, args = []) => window.session.execute(script, args);
  const element = async (selector) => {
    const found = await window.session.command("POST", "/element", { using: "css selector", value: selector });
    return found[ELEMENT];
  };
  const click = async (selector) => window.session.command("POST", `/element/${await element(selector)}/click`, {});
  const type = async (selector, text) => window.session.command("POST", `/element/${await element(selector)}/value`, { text });
  const currentTab = () => execute("return document.getElementById('appShell').dataset.workspaceTab;");

  test("the page starts inside the shell: no demo warning, the hook installed", async () => {
    const ready = await waitFor(() => execute("return typeof window.__KELVANOR_TEST__ === 'object';"));
    assert.equal(ready, true);
    const line = await execute("return document.getElementById('statusText').textContent;");
    assert.doesNotMatch(line, /Mode navigateur démo/);
    assert.equal(await currentTab(), "overview");
  });

  test("a manifest that cannot be had shows as unavailable, never as the demo's", async () => {
    const unavailable = "Manifeste desktop indisponible - mode local utilisable.";
    const shown = await waitFor(
      async () => (await execute("return document.getElementById('desktopManifestText').textContent;")) === unavailable,
      60_000,
    );
    assert.equal(shown, true);
  });

  test("tabs answer clicks and wrap-around keys, and the choice survives a reload", async () => {
    await click("#workspaceTestsBtn");
    assert.equal(await currentTab(), "tests");
    const shown = await execute(`return [...document.querySelectorAll('#workspaceContent article.panel')]
      .filter((panel) => panel.getAttribute('aria-hidden') === 'false').length;`);
    assert.equal(shown, 1);
    await click("#workspaceOverviewBtn");
    await type("#workspaceOverviewBtn", ARROW_LEFT);
    assert.equal(await currentTab(), "account");
    assert.equal(await execute("return document.activeElement.id;"), "workspaceAccountBtn");
    await execute("location.reload();");
    await waitFor(async () => (await execute("return document.readyState;")) === "complete" && (await currentTab()) === "account");
    assert.equal(await currentTab(), "account");
  });

  test("a backend progress event lands in the console, folded and as text", async () => {
    // The console subscribes when a model pull starts; the pull needs a scan
    // that found Ollama.
    await click("#workspaceOverviewBtn");
    await execute("document.getElementById('scanBtn').click();");
    await waitFor(() => execute("return document.getElementById('machineKey').textContent !== 'non scannée';"), 60_000);
    await execute(`
      const button = document.createElement('button');
      button.id = 'journeyInstall';
      button.setAttribute('data-install-model', 'qwen3:0.6b');
      document.body.append(button);
      button.click();`);
    const connected = await waitFor(
      () => execute("return document.getElementById('operationConsole').textContent.includes('Console connectée au flux Ollama.');"),
      30_000,
    );
    assert.ok(connected, await execute("return document.getElementById('statusText').textContent;"));
    // The fake tool's pull output reaches the console as the backend's own
    // progress events.
    const pulled = await waitFor(async () => {
      const console = await execute("return document.getElementById('operationConsole').textContent;");
      return console.includes("[ollama] success") ? console : "";
    }, 60_000);
    assert.match(pulled, /\[ollama\] pulling manifest\n/);
    assert.match(pulled, /\[ollama\] verifying sha256 digest/);

    const emit = (payload) =>
      window.session.executeAsync(
        `const [payload, done] = arguments;
         window.__KELVANOR_SHELL__.core.invoke('test_emit', { event: 'ollama-install-progress', payload }).then(done, done);`,
        [payload],
      );
    await emit({ message: "pulling 0123456789ab: 10% <b>x</b>", stream: "ollama" });
    await emit({ message: "pulling 0123456789ab: 55% <b>x</b>", stream: "ollama" });
    const text = await waitFor(async () => {
      const console = await execute("return document.getElementById('operationConsole').textContent;");
      return console.includes("55 %") ? console : "";
    });
    const layerLines = text.split("\n").filter((line) => line.includes("0123456789ab"));
    assert.deepEqual(layerLines, ["[ollama] pulling 0123456789ab: 55 % <b>x</b>"]);
    assert.equal(await execute("return document.querySelectorAll('#operationConsole b').length;"), 0);
  });
});
