// Removing a model from its benchmark card in the real window, against the
// fake Ollama: the window asks for the model's exact reference; a wrong one
// cancels and runs nothing, the right one runs the tool's "rm" and the model
// leaves the page's lists.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const MODEL = "qwen3:0.6b";
let rig;
before(async () => {
  rig = await startOllamaWindow({ program: { installed: [MODEL] } });
});
after(async () => {
  await rig?.stop();
});

const page = (script, args) => rig.page(script, args);
const textOf = (id) => rig.textOf(id);
const session = () => rig.window.session;
const calls = () => {
  const file = join(rig.home.root, "bin", "calls.txt");
  return existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean) : [];
};
const storedModels = () => readFileSync(join(rig.home.root, "bin", "models.txt"), "utf8").split("\n").filter(Boolean);
const statusBecomes = (accept, timeoutMs = 30_000) =>
  waitFor(async () => {
    const text = await textOf("statusText");
    return accept(text) ? text : "";
  }, timeoutMs);

// The click is queued so that the script returns before the page's own
// dialog blocks it; the driver then answers the dialog.
async function answerRemoval(typed) {
  await page('setTimeout(() => document.querySelector("#benchmarkResult [data-delete-model]").click(), 0);');
  const question = await waitFor(() => session().command("GET", "/alert/text").catch(() => ""), 20_000);
  assert.match(question, /Tape exactement « qwen3:0\.6b »/);
  await session().command("POST", "/alert/text", { text: typed });
  await session().command("POST", "/alert/accept", {});
}

describe("model removal from its benchmark card", () => {
  test("the installed model is measured and its card offers the removal", async () => {
    await page('document.getElementById("scanBtn").click();');
    assert.ok(await statusBecomes((text) => text.startsWith("Scan termin")), await textOf("statusText"));
    await page(`
      window.__KELVANOR_TEST__.setWorkspaceTab("tests");
      document.getElementById("benchmarkModelInput").value = arguments[0];
      document.getElementById("benchmarkBtn").click();`, [MODEL]);
    const id = await waitFor(() => nativeDialogWindow(rig.window.display, "Autoriser le benchmark local"), 60_000, 200);
    assert.ok(id, "the consent dialog opens");
    pressKeysInWindow(rig.window.display, id, ["Return"]);
    assert.equal(await statusBecomes((text) => text.startsWith("Test") || text.includes("annulé"), 60_000), "Test réussi");
    assert.equal(await page('return document.querySelector("#benchmarkResult [data-delete-model]")?.getAttribute("data-delete-model");'), MODEL);
    assert.equal(await page('return document.querySelector(`#commandList [data-run-model="${arguments[0]}"]`) !== null;', [MODEL]), true);
  });

  test("a wrong reference cancels and runs nothing", async () => {
    await answerRemoval("qwen3");
    assert.equal(await statusBecomes((text) => text.includes("annulée")), "Suppression annulée");
    assert.ok(!calls().some((line) => line.startsWith("rm")), calls().join("\n"));
    assert.deepEqual(storedModels(), [MODEL]);
  });

  test("the exact reference removes it through the tool, and it leaves the page's lists", async () => {
    await answerRemoval(MODEL);
    assert.equal(await statusBecomes((text) => text.includes("supprimé") || text.includes("rreur")), `${MODEL} supprimé`);
    assert.ok(calls().includes(`rm ${MODEL}`), calls().join("\n"));
    assert.deepEqual(storedModels(), []);
    assert.equal(await page('return document.querySelector(`#commandList [data-run-model="${arguments[0]}"]`) !== null;', [MODEL]), false);
    assert.match(await textOf("operationConsole"), /supprimé d'Ollama/);
  });
});
