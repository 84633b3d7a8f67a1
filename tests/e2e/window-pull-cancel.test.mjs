// A pull cancelled in the real window under Xvfb, against the fake Ollama
// program on a private PATH: the pull ends as cancelled, whichever of the
// pull's reply and the cancel's reply arrives first, and the output it returns (its progress lines, one per line) is added
// to the console line by line, each progress line folding into the line its
// layer already holds instead of all of them glued into one. The header's
// primary button names the pull it runs, and the guided first test's pull
// has its own "Annuler".
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const LAYER = "pulling 3d0b790534fe";

let rig;
before(async () => {
  rig = await startOllamaWindow({ program: { installed: [], pullDelayMs: 400 } });
});
after(async () => {
  await rig?.stop();
});

const page = (script, args) => rig.page(script, args);
const textOf = (id) => rig.textOf(id);

test("a cancelled pull leaves one readable console line per progress line", async () => {
  await page('document.getElementById("scanBtn").click();');
  assert.ok(await waitFor(async () => (await textOf("statusText")).startsWith("Scan termin"), 60_000), await textOf("statusText"));

  // The benchmark of a missing model pulls it first.
  await page(`
    window.__KELVANOR_TEST__.setWorkspaceTab("tests");
    document.getElementById("benchmarkModelInput").value = "qwen3:0.6b";
    document.getElementById("benchmarkBtn").click();`);
  const midway = await waitFor(async () => /3d0b790534fe: [3-6]0 %/.test(await textOf("operationConsole")), 30_000, 50);
  assert.ok(midway, "progress lines arrive while the pull runs");
  await page('document.getElementById("cancelOperationPanelBtn").click();');

  const cancelled = await waitFor(async () => ((await textOf("operationState")) === "annulé" ? true : null), 30_000);
  assert.ok(cancelled, await textOf("operationState"));
  assert.ok(await waitFor(async () => ((await textOf("operationConsole")).includes("Téléchargement annulé") ? true : null), 10_000));
  const lines = (await textOf("operationConsole")).split("\n");
  assert.ok(lines.includes("[erreur] Installation incomplète."), lines.join("\n"));
  // Every line holds at most one progress line, and the layer keeps one line.
  for (const line of lines) assert.ok((line.match(/pulling /g) || []).length <= 1, line);
  assert.equal(lines.filter((line) => line.includes(LAYER)).length, 1, lines.join("\n"));
  assert.equal(lines.filter((line) => line.includes("pulling manifest")).length, 1, lines.join("\n"));
});

const cancelledStatus = async () =>
  waitFor(async () => ((await textOf("statusText")) === "Téléchargement de qwen3:0.6b annulé" ? true : null), 30_000);
// The pull has started (its status line), then its progress arrives.
async function pulling() {
  const started = await waitFor(async () => ((await textOf("statusText")) === "Téléchargement de qwen3:0.6b..." ? true : null), 30_000, 50);
  return started && waitFor(async () => /3d0b790534fe: [1-6]0 %/.test(await textOf("operationConsole")), 30_000, 50);
}

test("the header's pull says it downloads, and the guided pull cancels from its own panel", async () => {
  // The header's primary button runs the test model's pull after the scan.
  assert.equal(await page('return document.getElementById("prepareBtn").dataset.primaryCommand;'), "install-test-model");
  await page('document.getElementById("prepareBtn").click();');
  assert.ok(await pulling(), "the header's pull runs");
  const header = await textOf("prepareBtn");
  assert.match(header, /^Téléchargement en cours\.\.\.\s*installation de qwen3:0\.6b$/);
  await page('document.getElementById("cancelOperationBtn").click();');
  assert.ok(await cancelledStatus(), await textOf("statusText"));
  assert.match(await textOf("prepareBtn"), /^(?!Téléchargement en cours)/);

  // The guided first test: its own button pulls, its own "Annuler" stops it.
  await page('document.querySelector("#firstTestBox [data-install-model]").click();');
  assert.ok(await pulling(), "the guided pull runs");
  assert.equal(await textOf("firstTestState"), "téléchargement en cours");
  const cancel = await page('const b = document.querySelector("#firstTestBox [data-cancel-guided-pull]"); return b ? b.textContent : null;');
  assert.equal(cancel, "Annuler");
  await page('document.querySelector("#firstTestBox [data-cancel-guided-pull]").click();');
  assert.ok(await cancelledStatus(), await textOf("statusText"));
  assert.ok(await waitFor(async () => ((await textOf("firstTestState")) === "modèle à installer" ? true : null), 10_000), await textOf("firstTestState"));
});
