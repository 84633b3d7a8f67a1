// A local Ollama model writes the game, judged end to end in the real
// window under Xvfb: after the whole chain (scan, plan, routing, sealed
// suite, experiment with the local stack, workspaces, isolation canary,
// Chromium and reference pilot in real bubblewrap) the candidate's button
// sends the page's request to the backend, the fake Ollama answers the
// reference game, real Chromium judges it visibly and on the hidden seeds,
// and the sealed result is drawn and appended to the ledger through the
// backend's own check.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { prepareChain, referenceGame, startTolvenarChainWindow } from "./support/tolvenar-chain.mjs";
import { waitFor } from "./support/webdriver.mjs";

const MODEL = "qwen3:8b";

let rig;
before(async () => {
  rig = await startTolvenarChainWindow({ installed: [MODEL], answer: JSON.stringify(referenceGame()) });
});
after(async () => {
  await rig?.stop();
});

describe("Ollama candidate in the window", () => {
  test("the chain with the local stack leaves the candidate ready on consent, the routed model chosen", async () => {
    await prepareChain(rig, { stacks: ["codex-solo", "ollama-local"] });
    await rig.becomes("tolvenarCandidateState", "prêt sur consentement");
    assert.equal(await rig.valueOf("tolvenarCandidateModel"), `local-model:ollama_native:${MODEL}`);
    assert.equal(await rig.disabled("runTolvenarCandidateBtn"), false);
    // Nothing asked the model to write anything yet.
    assert.deepEqual(rig.ollama.chatBodies, []);
  });

  test("the candidate's button runs the model once and draws the sealed result", async () => {
    const earlier = rig.ollama.requests.length;
    await rig.click("#runTolvenarCandidateBtn");
    await rig.accept(new RegExp(`^Lancer ${MODEL} comme candidat Tolvenar \\?`));
    await rig.becomes("tolvenarCandidateState", "holdout vérifié", 300_000);
    assert.equal(await rig.textOf("statusText"), `Gameplay visible et holdout de ${MODEL} vérifiés sans réseau`);
    const box = await rig.textOf("tolvenarCandidateBox");
    assert.ok(box.startsWith(`${MODEL} · visible 39/39 · holdout 5/5Ollama natif · génération `), box);
    assert.ok(box.includes("3 captures vérifiées (recette visible) · 3 seeds"), box);
    assert.ok(box.includes("5 seeds absents du prompt"), box);

    // The model's presence, then one chat: compact and deterministic. The
    // run folder is gone.
    assert.deepEqual(rig.ollama.requests.slice(earlier), ["GET /api/tags", "POST /api/chat"]);
    assert.equal(rig.ollama.chatBodies.length, 1);
    const [body] = rig.ollama.chatBodies;
    const chat = JSON.parse(body);
    assert.equal(chat.model, MODEL);
    assert.equal(chat.stream, false);
    assert.equal(chat.options.temperature, 0);
    assert.equal(body, JSON.stringify(chat));
    assert.ok(chat.messages.at(-1).content.includes("vodavo-dizu-v1"));
    assert.deepEqual(rig.runRootEntries("tolvenar-ollama-candidate-runs-v1"), []);
  });

  test("the ledger offers the candidate's result and appends it through its check", async () => {
    await rig.showPanel(".evidence-ledger-panel");
    assert.equal(await rig.valueOf("evidenceLedgerSource"), "tolvenar_ollama_candidate_verified");
    await rig.click("#appendEvidenceBtn");
    await rig.becomes("evidenceLedgerState", "1 preuve · chaîne valide");
    assert.equal(await rig.textOf("statusText"), "Candidat Ollama vérifié ajouté au Ledger");
    const ledger = await rig.textOf("evidenceLedgerBox");
    assert.ok(ledger.includes("1. Candidat Ollama vérifié"), ledger);
  });

  // The model is held a few seconds, so the other panel's button is pressed
  // while the candidate's run waits for its answer.
  async function runHeldCandidate(whileHeld) {
    const chats = rig.ollama.chatBodies.length;
    rig.ollama.hold.chatMs = 6_000;
    try {
      await rig.showPanel(".tolvenar-panel");
      await rig.click("#runTolvenarCandidateBtn");
      await rig.accept(new RegExp(`^Lancer ${MODEL} comme candidat Tolvenar \\?`));
      const asked = await waitFor(async () => rig.ollama.chatBodies.length > chats, 120_000, 100);
      assert.ok(asked, "the model was asked");
      await whileHeld();
      const ended = await waitFor(async () => /^(Gameplay visible et holdout|Candidat Tolvenar)/.test(await rig.textOf("statusText")), 300_000);
      assert.ok(ended, await rig.textOf("statusText"));
    } finally {
      rig.ollama.hold.chatMs = 0;
    }
  }

  test("a rescan while the model answers changes none of the candidate's inputs and its result stands", async () => {
    await runHeldCandidate(async () => {
      await rig.page('document.getElementById("scanBtn").click();');
      await rig.becomes("statusText", "Scan termine", 60_000);
      assert.equal(await rig.textOf("tolvenarCandidateState"), "génération puis holdout", "the run is still waiting for the model");
    });
    assert.equal(await rig.textOf("statusText"), `Gameplay visible et holdout de ${MODEL} vérifiés sans réseau`);
    assert.equal(await rig.textOf("tolvenarCandidateState"), "holdout vérifié");
    assert.ok((await rig.textOf("tolvenarCandidateBox")).startsWith(`${MODEL} · visible 39/39 · holdout 5/5`));
  });

  test("a new routing while the model answers drops the run's result, and the panel says it was dropped, not refused", async () => {
    await runHeldCandidate(async () => {
      await rig.routePlan();
    });
    assert.equal(await rig.textOf("statusText"), "Candidat Tolvenar : résultat écarté, une étape dont il dépend a changé pendant le run");
    await rig.showPanel(".tolvenar-panel");
    assert.equal(await rig.textOf("tolvenarCandidateState"), "préflight requis");
    const box = await rig.textOf("tolvenarCandidateBox");
    assert.ok(box.startsWith("Résultat du candidat écarté "), box);
    assert.ok(box.includes("Le candidat n'a pas échoué"), box);
    assert.ok(!box.includes("non conforme"), box);
  });
});
