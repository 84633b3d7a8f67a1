// An arena of two installed models in the real window under Xvfb, against a
// fake Ollama that gives each model its own answer: the page's confirmation
// and both native consents are answered, each model is measured once through
// the API, and the stored run names the model whose answer passes the checks.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const CONSENT_TITLE = "Autoriser le benchmark local";
const GOOD = JSON.stringify({
  instruction: "BLEU-47",
  memory: "RIVIERE-29",
  calculation: 42,
  correction: "La VRAM accélère l'inférence locale.",
  action: "Tester le modèle puis comparer les résultats.",
});

let rig;
before(async () => {
  rig = await startOllamaWindow({
    program: { installed: ["qwen3:0.6b", "mistral:7b"] },
    server: { answers: { "qwen3:0.6b": "Je ne sais pas.", "mistral:7b": GOOD } },
  });
});
after(async () => {
  await rig?.stop();
});

const page = (script, args) => rig.page(script, args);
const textOf = (id) => rig.textOf(id);

describe("arena in the window", () => {
  test("two installed models are compared, each after its own native consent", async () => {
    await page('document.getElementById("scanBtn").click();');
    assert.ok(await waitFor(async () => (await textOf("statusText")).startsWith("Scan termin"), 30_000), await textOf("statusText"));
    await page('window.__KELVANOR_TEST__.setWorkspaceTab("tests");');
    const label = await waitFor(async () => {
      const text = await textOf("runArenaBtn");
      return text.startsWith("Lancer Arena") ? text : "";
    }, 20_000);
    assert.equal(label, "Lancer Arena · ≤ 2 min");

    // The page's own confirmation blocks the script that would click, so the
    // click is queued and the prompt answered through the driver.
    await page('setTimeout(() => document.getElementById("runArenaBtn").click(), 0);');
    const prompt = await waitFor(async () => {
      try {
        return await rig.window.session.command("GET", "/alert/text");
      } catch {
        return "";
      }
    }, 20_000, 200);
    assert.ok(prompt.startsWith("Lancer la même épreuve sur 2 modèles installés ?"), prompt);
    await rig.window.session.command("POST", "/alert/accept", {});

    for (const model of ["qwen3:0.6b", "mistral:7b"]) {
      const id = await waitFor(() => nativeDialogWindow(rig.window.display, CONSENT_TITLE), 60_000, 200);
      assert.ok(id, `the consent dialog opens for ${model}`);
      pressKeysInWindow(rig.window.display, id, ["Return"]);
      // The next dialog is a new window; wait for this one to go.
      await waitFor(() => (nativeDialogWindow(rig.window.display, CONSENT_TITLE) === id ? "" : "gone"), 20_000, 200);
    }

    const status = await waitFor(async () => {
      const text = await textOf("statusText");
      return text.startsWith("Arena terminée") ? text : "";
    }, 60_000);
    assert.equal(status, "Arena terminée: mistral:7b gagne");
    const asked = rig.fake.chatBodies.map((body) => JSON.parse(body).model);
    assert.deepEqual([...new Set(asked)], ["qwen3:0.6b", "mistral:7b"]);
    const run = await page('return JSON.parse(localStorage.getItem("kelvanor.localTarvelo.lastArenaRun.v1"));');
    assert.deepEqual(
      run.results.map((result) => [result.model, result.success, result.arena_objective.score]),
      [
        ["qwen3:0.6b", true, 0],
        ["mistral:7b", true, 100],
      ],
    );
    assert.equal(run.preflight.model_count, 2);
  });
});
