// The "Candidat Ollama local" panel's page rules, read on documents the
// backend built: the routing (desktop/tests/fixtures/agents) and a sealed
// candidate result (desktop/tests/fixtures/tolvenar).
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import {
  acceptCandidateResult,
  candidateConfirmation,
  CANDIDATE_DROPPED_TEXT,
  candidatePanelCase,
  candidateReadiness,
  candidateRefusal,
  candidateRequest,
  chooseCandidateModel,
  experimentOllamaCandidate,
  hiddenSuiteReady,
  isTolvenarOllamaCandidateId,
  localModelCandidates,
  tolvenarCandidateModelRef,
} from "../../src/app/tolvenar/candidate-text.js";

const fixture = (path) => JSON.parse(readFileSync(new URL(`../../desktop/tests/fixtures/${path}`, import.meta.url), "utf8"));
const ROUTED = fixture("agents/capability-router-result.json");
const RESULT = fixture("tolvenar/candidate-result.json");

// The page's preflight state that the stored result was made from.
function contextFor(result) {
  return {
    compileResult: {
      experiment: {
        candidate_stacks: [
          {
            key: "ollama-local",
            available: true,
            bindings: [{ role: "worker", candidate: { candidate_id: result.candidate.candidate_id, environment: result.candidate.environment } }],
          },
        ],
        protocol: {
          hidden_suite: {
            status: "locally_sealed",
            suite_id: result.hidden_suite_ref.suite_id,
            digest: result.hidden_suite_ref.suite_digest,
            receipt_digest: result.hidden_suite_ref.receipt_digest,
          },
        },
      },
    },
    sandboxReceipt: { ...result.batch_ref },
    pilot: { pilot_id: result.reference_pilot_ref.pilot_id, integrity: { digest: result.reference_pilot_ref.integrity_digest } },
    isolation: { selected_backend: result.selected_backend },
  };
}

const sameModel = (a, b) => a.replace(/:latest$/, "") === b.replace(/:latest$/, "");
const isStarter = (ref) => ref === "qwen3:0.6b";

describe("model choice", () => {
  test("only available Ollama local models with a candidate id, in French order", () => {
    const candidates = localModelCandidates(ROUTED);
    assert.deepEqual(
      candidates.map((c) => c.id),
      ["local-model:ollama_wsl:hermes3:8b", "local-model:ollama_native:qwen2.5-coder:7b"],
    );
    const router = structuredClone(ROUTED);
    router.candidates.push(
      { id: "local-model:ollama_native:elan:1b", label: "Élan:1b", provider: "ollama", kind: "local_model", available: true },
      { id: "local-model:ollama_native:a..b", provider: "ollama", kind: "local_model", available: true },
      { id: "local-model:ollama_native:zed", provider: "ollama", kind: "local_model", available: false },
      { id: "local-model:ollama_cloud:zed", provider: "ollama", kind: "local_model", available: true },
    );
    assert.deepEqual(
      localModelCandidates(router).map((c) => c.label),
      ["Élan:1b", "hermes3:8b · Ollama WSL", "qwen2.5-coder:7b · Ollama natif"],
    );
    assert.deepEqual(localModelCandidates(null), []);
  });

  test("kept choice, then the recommended model, then the first that is not the starter", () => {
    const starterFirst = [{ id: "local-model:ollama_native:qwen3:0.6b" }, { id: "local-model:ollama_native:mistral:7b" }, { id: "local-model:ollama_wsl:hermes3:8b" }];
    const cases = [
      { name: "recommended wins over the first", current: "", recommended: "hermes3:8b", chosen: "local-model:ollama_wsl:hermes3:8b" },
      { name: "kept choice stays", current: "local-model:ollama_native:qwen3:0.6b", recommended: "hermes3:8b", chosen: "local-model:ollama_native:qwen3:0.6b" },
      { name: "a choice no longer listed is dropped", current: "local-model:ollama_native:gone", recommended: "", chosen: "local-model:ollama_native:mistral:7b" },
      { name: "starter skipped though it sorts first", current: "", recommended: "llama3:8b", chosen: "local-model:ollama_native:mistral:7b" },
    ];
    for (const c of cases) {
      assert.equal(chooseCandidateModel(starterFirst, c.current, { recommendedRef: c.recommended, sameModel, isStarter }), c.chosen, c.name);
    }
    assert.equal(chooseCandidateModel(starterFirst.slice(0, 1), "", { recommendedRef: "", sameModel, isStarter }), starterFirst[0].id);
    assert.equal(chooseCandidateModel([], "x", { recommendedRef: "qwen3:0.6b", sameModel, isStarter }), "");
  });

  test("candidate ids and the model part", () => {
    const table = [
      ["local-model:ollama_native:qwen3:8b", true],
      ["local-model:ollama_wsl:library/qwen3", true],
      ["local-model:ollama_native:", false],
      ["local-model:ollama_native:/qwen", false],
      ["local-model:ollama_native:a//b", false],
      ["local-model:ollama_native:qwen 3", false],
      [`local-model:ollama_native:${"a".repeat(181)}`, false],
      ["local-model:ollama_cloud:qwen3", false],
      [7, false],
    ];
    for (const [id, valid] of table) assert.equal(isTolvenarOllamaCandidateId(id), valid, String(id));
    assert.equal(tolvenarCandidateModelRef("local-model:ollama_wsl:hermes3:8b"), "hermes3:8b");
  });

  test("the experiment's worker is read from the first ready Ollama stack", () => {
    const { compileResult } = contextFor(RESULT);
    assert.equal(experimentOllamaCandidate(compileResult).candidate_id, RESULT.candidate.candidate_id);
    const notReady = structuredClone(compileResult);
    notReady.experiment.candidate_stacks[0].available = false;
    assert.equal(experimentOllamaCandidate(notReady), null);
  });
});

describe("acceptance", () => {
  test("the backend's sealed result is accepted against the state it was made from", () => {
    assert.equal(acceptCandidateResult(RESULT, contextFor(RESULT)), true);
  });

  test("one change of the result or of the page state refuses it", () => {
    const cases = [
      ["budget of 240 s", (r) => (r.budget.max_duration_seconds = 240)],
      ["input modes reordered", (r) => (r.browser_evaluator.input_modes = ["mouse", "keyboard", "touch"])],
      ["two screenshots", (r) => r.browser_evaluator.screenshots.pop()],
      ["static gate digest of another submission", (r) => (r.evaluator.submission_digest = "0".repeat(64))],
      ["holdout of another suite size", (r) => (r.hidden_evaluator.hidden_seeds_total = 6)],
      ["a blocker missing", (r) => r.readiness.blockers.pop()],
      ["winner declared", (r) => (r.readiness.winner_declared = true)],
      ["network asked", (r) => (r.security.external_network_requested = true)],
      ["cost as text", (r) => (r.cost.api_cost_eur = "0")],
      ["environment not the runtime's", (r) => (r.candidate.environment = "ollama_wsl")],
      ["run id without its prefix", (r) => (r.run_id = "run-1")],
      ["seal digest missing", (r) => delete r.integrity],
    ];
    for (const [name, change] of cases) {
      const result = structuredClone(RESULT);
      change(result);
      assert.equal(acceptCandidateResult(result, contextFor(RESULT)), false, name);
    }
    const stateCases = [
      ["a new isolation probe chose another backend", (c) => (c.isolation = { selected_backend: "wsl-bwrap" })],
      ["no isolation result", (c) => (c.isolation = null)],
      ["the pilot was dropped", (c) => (c.pilot = null)],
      ["another sandbox batch", (c) => (c.sandboxReceipt.batch_id = "tvsb-autre")],
      ["the experiment binds another model", (c) => (c.compileResult.experiment.candidate_stacks[0].bindings[0].candidate.candidate_id = "local-model:ollama_native:mistral:7b")],
      ["the suite was sealed again", (c) => (c.compileResult.experiment.protocol.hidden_suite.digest = "f".repeat(64))],
    ];
    for (const [name, change] of stateCases) {
      const context = contextFor(RESULT);
      change(context);
      assert.equal(acceptCandidateResult(RESULT, context), false, name);
    }
  });

  test("further blocker codes are allowed", () => {
    const result = structuredClone(RESULT);
    result.readiness.blockers.push("another_blocker");
    assert.equal(acceptCandidateResult(result, contextFor(RESULT)), true);
  });
});

describe("panel", () => {
  test("demo mode is never ready and names the native app", () => {
    const view = candidatePanelCase({ native: false, testMode: false, busy: false, error: "", accepted: RESULT, readiness: { ready: true, text: "" } });
    assert.deepEqual(view, { word: "app native requise", text: "Le candidat Ollama est disponible uniquement dans l'application Windows/Linux." });
  });

  test("busy, then the error, then an accepted result, then readiness", () => {
    const base = { native: true, testMode: false, busy: false, error: "", accepted: null, readiness: candidateReadiness({}) };
    assert.equal(candidatePanelCase({ ...base, busy: true, error: "x" }).word, "génération puis holdout");
    assert.deepEqual(candidatePanelCase({ ...base, error: "Un candidat Ollama Tolvenar est deja en cours." }), {
      word: "candidat refusé",
      error: "Un candidat Ollama Tolvenar est deja en cours.",
      code: "",
    });
    assert.deepEqual(candidatePanelCase({ ...base, accepted: RESULT }).lines, {
      title: "hermes3:8b · visible 39/39 · holdout 5/5",
      timing: "Ollama natif · génération 64,0 s · statique 850 ms · visible 5,1 s · holdout 4,2 s",
      visible: "3 captures vérifiées (recette visible) · 3 seeds · desktop + Android portrait/paysage · clavier, souris, tactile",
      hidden: "5 seeds absents du prompt · code gelé avant lecture du vault · aucune observation privée renvoyée · pas encore de score scientifique ni de vainqueur",
    });
    assert.deepEqual(candidatePanelCase(base), {
      word: "préflight requis",
      text: "Aucun modèle Ollama installé n'a été routé. Relance le scan puis Capability Router.",
    });
  });

  test("a refusal shows the failed check's sentence, its code apart, never an evaluator's raw line", () => {
    const base = { native: true, testMode: false, busy: false, error: "", accepted: null, readiness: candidateReadiness({}) };
    const sentence = "L'évaluateur navigateur Tolvenar refuse le jeu : Le plateau ne se joue pas au clavier : un chemin tracé avec les flèches et Entrée ne s'inscrit pas.";
    assert.deepEqual(candidatePanelCase({ ...base, error: `${sentence} (code keyboard_input)` }), {
      word: "candidat refusé",
      error: sentence,
      code: "keyboard_input",
    });
    for (const [raw, code] of [
      ["L'evaluateur navigateur Tolvenar a refuse le navigateur isole: browser_error=gameplay_checks_failed browser_error=keyboard_input", "keyboard_input"],
      ["L'evaluateur holdout Tolvenar a refuse la soumission: hidden_error=checks_failed_android-portrait board_not_visible", "checks_failed_android-portrait"],
      ["browser_error=", ""],
    ]) {
      const told = candidateRefusal(raw);
      assert.equal(told.code, code, raw);
      assert.equal(/_error=/.test(told.sentence), false, raw);
      assert.equal(/_error=/.test(candidatePanelCase({ ...base, error: raw }).error), false, raw);
    }
    // Parentheses of the sentence itself are not a code.
    assert.deepEqual(candidateRefusal("Durée invalide (trop longue)."), { sentence: "Durée invalide (trop longue).", code: "" });
  });

  test("a dropped result is said beside the readiness, never as a refusal", () => {
    const base = { native: true, testMode: false, busy: false, error: "", accepted: null, readiness: candidateReadiness({}), dropped: true };
    assert.deepEqual(candidatePanelCase(base), {
      word: "préflight requis",
      text: "Aucun modèle Ollama installé n'a été routé. Relance le scan puis Capability Router.",
      dropped: CANDIDATE_DROPPED_TEXT,
    });
    assert.ok(CANDIDATE_DROPPED_TEXT.includes("n'a pas échoué"));
    assert.equal(candidatePanelCase({ ...base, error: "x" }).word, "candidat refusé");
    assert.equal(candidatePanelCase({ ...base, accepted: RESULT }).word, "holdout vérifié");
  });

  test("the first unmet condition names what to do", () => {
    const all = { model: true, worker: true, sameWorker: true, pilot: true, suite: true, runtime: true, isolation: true };
    const rows = [
      ["worker", "Coche Modèle Ollama local, puis prépare à nouveau l'expérience et les workspaces."],
      ["sameWorker", "Le modèle choisi a changé. Recompile l'expérience pour signer cette identité exacte."],
      ["pilot", "Exécute d'abord le pilote technique de référence sur ce batch."],
      ["suite", "Scelle la suite cachée puis recompile l'expérience : le reçu local doit correspondre avant tout holdout."],
      ["runtime", "Vérifie Chromium dans le runtime isolé avant d'exécuter le code candidat."],
      ["isolation", "Prépare les workspaces et vérifie l'isolation avant le candidat local."],
    ];
    for (const [key, text] of rows) assert.deepEqual(candidateReadiness({ ...all, [key]: false, isolation: key === "isolation" ? false : false }), { ready: false, text }, key);
    // A ticked box whose experiment was prepared before it asks for the
    // preparation only; a later unmet step keeps its own text.
    assert.deepEqual(candidateReadiness({ ...all, worker: false, workerTicked: true }), {
      ready: false,
      text: "Modèle Ollama local est coché : prépare à nouveau l'expérience et les workspaces pour l'y inclure.",
    });
    assert.equal(candidateReadiness({ ...all, pilot: false, workerTicked: true }).text, "Exécute d'abord le pilote technique de référence sur ce batch.");
    // A change that took the experiment away is said before what to do.
    const cause = "Modèle Ollama changé : l'expérience Tolvenar préparée est retirée avec son pilote et ses runs, car elle signait le choix précédent.";
    assert.equal(
      candidateReadiness({ ...all, worker: false, workerTicked: true, droppedCause: cause }).text,
      `${cause} Modèle Ollama local est coché : prépare à nouveau l'expérience et les workspaces pour l'y inclure.`,
    );
    assert.equal(candidateReadiness({ ...all, worker: false, droppedCause: cause }).text, `${cause} Coche Modèle Ollama local, puis prépare à nouveau l'expérience et les workspaces.`);
    assert.equal(candidateReadiness({ ...all, suite: false, droppedCause: cause }).text.startsWith("Scelle la suite cachée"), true);
    assert.deepEqual(candidateReadiness(all), {
      ready: true,
      text: "Le modèle recevra uniquement le contrat public. Après gel du code, Chromium utilisera les seeds holdout sans monter le vault ni autoriser le réseau.",
    });
  });

  test("the hidden suite is ready only when the receipt matches the compiled reference", () => {
    const { compileResult } = contextFor(RESULT);
    const receipt = { suite_id: RESULT.hidden_suite_ref.suite_id, suite_digest: RESULT.hidden_suite_ref.suite_digest, integrity: { digest: RESULT.hidden_suite_ref.receipt_digest } };
    assert.equal(hiddenSuiteReady(receipt, compileResult), true);
    assert.equal(hiddenSuiteReady({ ...receipt, suite_digest: receipt.suite_digest.toUpperCase() }, compileResult), false);
    assert.equal(hiddenSuiteReady(null, compileResult), false);
  });
});

describe("request", () => {
  test("the consent and budget the backend accepts, and the question asked first", () => {
    const request = candidateRequest({ compileResult: { experiment: {} }, pilot: { pilot_id: "tvp-1" }, isolation: { selected_backend: "linux-bwrap-native" }, duration: 600 });
    assert.deepEqual(request.consent, RESULT.consent);
    assert.deepEqual(request.budget, { ...RESULT.budget, max_duration_seconds: 600 });
    assert.equal(request.schema, "kelvanor.tolvenar_ollama_candidate_request.v3");
    assert.equal(
      candidateConfirmation("hermes3:8b", 300),
      "Lancer hermes3:8b comme candidat Tolvenar ?\n\nBudget : 300 secondes, 1 tentative, coût API maximal 0 €. Le modèle reçoit seulement la tâche publique. Après gel du code, Chromium exécute le contrôle visible puis 5 familles de holdout avec les seeds locales scellées, sans monter le vault ni autoriser le réseau. Les familles de checks restent publiques et aucun score scientifique ou vainqueur ne sera déclaré.",
    );
  });
});
