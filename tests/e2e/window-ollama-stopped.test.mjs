// The real window with the `ollama` program on PATH and no server listening:
// the scan finds it installed and stopped, every panel says so and how to
// start it, and an install control shows that instead of the download page.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { stopFakeOllamaServer } from "./support/fake-ollama.mjs";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const STOPPED =
  "Ollama est installé mais arrêté : lance « ollama serve » dans un terminal (ou démarre le service ollama), puis relance l'analyse.";

let rig;
before(async () => {
  rig = await startOllamaWindow({ program: { installed: ["qwen3:0.6b"] } });
  // The program answers as while its server is down, and nothing listens at
  // OLLAMA_HOST any more.
  stopFakeOllamaServer(join(rig.home.root, "bin"));
  await rig.fake.close();
  rig.fake = null;
});
after(async () => {
  await rig?.stop();
});

const page = (script, args) => rig.page(script, args);
const textOf = (id) => rig.textOf(id);

describe("Ollama installed, its server stopped", () => {
  test("the scan and the panels say installed and stopped, with how to start it", async () => {
    await page('document.getElementById("scanBtn").click();');
    const status = await waitFor(async () => {
      const text = await textOf("statusText");
      return text.startsWith("Scan termin") ? text : "";
    }, 60_000);
    assert.ok(status, await textOf("statusText"));
    assert.match(await textOf("ollamaText"), /^Ollama 0\.9\.0 installé mais arrêté/);
    assert.match(await textOf("topOllamaText"), /^Ollama arrêté/);
    assert.equal(await textOf("stickyActionText"), "Relancer l'analyse");
    assert.equal(await textOf("stickyActionDetail"), STOPPED);
    assert.equal(await textOf("firstTestState"), "Ollama arrêté");
    const body = await page("return document.body.innerText;");
    assert.equal(body.includes("Ollama non détecté"), false);
    assert.equal(body.includes("Ollama manque"), false);
  });

  test("an install control says how to start it and opens no download page", async () => {
    const before = await page("return document.getElementById('statusText').textContent;");
    assert.notEqual(before, STOPPED);
    await page(`const button = document.createElement("button");
      button.setAttribute("data-install-ollama", "");
      document.body.append(button);
      button.click();
      button.remove();`);
    const status = await waitFor(async () => {
      const text = await textOf("statusText");
      return text === STOPPED ? text : "";
    }, 10_000);
    assert.equal(status, STOPPED);
    const console = await textOf("operationConsole").catch(() => "");
    assert.equal(console.includes("Installation Ollama manuelle requise"), false);
  });
});
