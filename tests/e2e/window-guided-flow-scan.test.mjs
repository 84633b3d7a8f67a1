// The guided flow leaves a scan every command still takes, in the real
// window under Xvfb: the scan finds Ollama without a model, the test model is
// then installed from a terminal (the fake `ollama` program's list and the
// fake server's inventory), and Tests → "Préparer le test" runs the flow with
// its benchmark consent answered. The scan the flow leaves is then sent by
// the vault export, the pairing and the account save, each of which the
// backend decodes strictly: a model record with a second runtime member
// ("source" beside "runtime") was refused by all three.
import assert from "node:assert/strict";
import { appendFileSync, chmodSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startFakeMaker } from "./support/fake-maker.mjs";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const MODEL = "qwen3:0.6b";

let rig;
let maker;
// The fake server's inventory: filled once the scan has run.
const inventory = [];
before(async () => {
  maker = await startFakeMaker({
    "POST /api/desktop/pair/start": { body: { code: "CD34", poll_token: "poll-2", authorize_url: "/desktop/pair?code=CD34" } },
    "POST /api/desktop/pair/claim": { body: { status: "approved", desktop_token: "tok-flow-1", account_email: "flow@test.example", account_url: "/compte" } },
    "POST /api/desktop/sync": { body: { machine: { id: 7, name: "PC flow" }, sarvolen_url: "/s/7" } },
  });
  rig = await startOllamaWindow({
    program: { installed: [], pullDelayMs: 50 },
    server: { installed: inventory, answer: "Réponse du modèle local." },
    env: { KELVANOR_SERVICE_URL: maker.origin },
  });
  // The pairing opens its approval page: a stub opener on the private PATH.
  const opener = join(rig.home.root, "bin", "xdg-open");
  writeFileSync(opener, "#!/bin/sh\nexit 0\n");
  chmodSync(opener, 0o755);
});
after(async () => {
  await rig?.stop();
  await maker?.stop();
});

const page = (script, args) => rig.page(script, args);
const textOf = (id) => rig.textOf(id);
const statusOnceItIs = (accept, timeout = 60_000) =>
  waitFor(async () => {
    const text = await textOf("statusText");
    return accept(text) ? text : "";
  }, timeout);

describe("guided flow and the scan it leaves", () => {
  test("the scan finds Ollama without a model, then the model is installed from a terminal", async () => {
    await page('document.getElementById("scanBtn").click();');
    assert.ok(await statusOnceItIs((text) => text.startsWith("Scan termin"), 30_000), await textOf("statusText"));
    appendFileSync(join(rig.home.root, "bin", "models.txt"), `${MODEL}\n`);
    inventory.push(MODEL);
  });

  test("Tests → Préparer le test runs the flow, its benchmark consent accepted", async () => {
    await page(`window.__KELVANOR_TEST__.setWorkspaceTab("tests");
      document.getElementById("preparePanelBtn").click();`);
    const consent = await waitFor(() => nativeDialogWindow(rig.window.display, "Autoriser le benchmark local"), 120_000, 200);
    assert.ok(consent, `the benchmark asks first · ${await textOf("operationConsole")}`);
    pressKeysInWindow(rig.window.display, consent, ["Return"]);
    const ended = await waitFor(async () => (await page('return document.getElementById("preparePanelBtn").disabled;')) === false, 180_000, 250);
    assert.ok(ended, await textOf("operationConsole"));
    // The flow's own console, after the benchmark's: it went on to the end.
    const console = await textOf("operationConsole");
    assert.ok(console.includes("Rapport final prêt"), console);
  });

  test("the vault export takes the scan the flow left", async () => {
    await page('window.__KELVANOR_TEST__.setWorkspaceTab("assistant"); document.getElementById("vaultBtn").click();');
    const status = await statusOnceItIs((text) => text !== "Export Obsidian en cours..." && !text.startsWith("Rapport"));
    assert.equal(status, "Vault Obsidian exporté");
  });

  test("the pairing and the account save take it too", async () => {
    await page('window.__KELVANOR_TEST__.setWorkspaceTab("account"); document.getElementById("pairBtn").click();');
    const linked = await waitFor(async () => (await textOf("syncState")) === "connecté", 30_000);
    assert.ok(linked, `${await textOf("syncState")} · ${await textOf("statusText")}`);
    const start = maker.requests.find((request) => request.key === "POST /api/desktop/pair/start");
    assert.ok(start, "the pairing reached the service");

    await page('document.getElementById("syncBtn").click();');
    const saved = await waitFor(async () => (await textOf("syncState")) === "synchronisé", 30_000);
    assert.ok(saved, `${await textOf("syncState")} · ${await textOf("statusText")}`);
    assert.ok(maker.requests.some((request) => request.key === "POST /api/desktop/sync"), "the save reached the service");
  });
});
