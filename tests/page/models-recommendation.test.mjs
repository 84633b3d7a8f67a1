// The recommendation engine: the profile of a machine, the proof of an
// answer, the candidates, the scores, the decision and whose run decides.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  demoRecommendationOutput,
  evaluateRecommendationProof,
  recommendationAnsweredEntry,
  recommendationCandidateResources,
  recommendationConfidence,
  recommendationDecision,
  recommendationEngineCandidates,
  recommendationEnginePrompt,
  recommendationFailedEntry,
  recommendationProfileOfPrompt,
  recommendationReportSnapshot,
  recommendationResourceScore,
  recommendationRun,
  usageProfileKey,
  usageProfileModelRef,
  usageRulePasses,
} from "../../src/app/recommendation/recommendation-text.js";
import { modelLabel } from "../../src/app/ollama/model-refs.js";
import { modelRequiredVram } from "../../src/app/ollama/model-scan-facts.js";

const BASE = {
  instruction: "BLEU-47",
  memory: "RIVIERE-29",
  calculation: 42,
  correction: "La VRAM accélère l'inférence locale.",
  action: "Tester le modèle puis comparer les résultats.",
};
const answer = (usage, extra = {}) => JSON.stringify({ ...BASE, usage, ...extra });
const passedKeys = (proof) => proof.checks.filter((check) => check.passed).map((check) => check.key);

describe("usage profile", () => {
  test("a stored profile wins; a modest scan is portable; otherwise polyvalent", () => {
    const cases = [
      [null, { vram_gb: 6, ram_gb: 32 }, "portable"],
      [null, { vram_gb: 12, ram_gb: 16 }, "portable"],
      [null, { ram_gb: 64 }, "portable"],
      [null, { vram_gb: 12, ram_gb: 32 }, "polyvalent"],
      [null, null, "polyvalent"],
      ["code", { vram_gb: 4, ram_gb: 8 }, "code"],
      ["unknown", { vram_gb: 12, ram_gb: 32 }, "polyvalent"],
    ];
    for (const [stored, scan, expected] of cases) assert.equal(usageProfileKey(stored, scan), expected, JSON.stringify([stored, scan]));
  });
});

describe("proof of an answer", () => {
  test("the prompt names the profile's task; a demo answer passes its profile", () => {
    for (const profile of ["polyvalent", "chat", "code", "memory", "french", "portable"]) {
      const prompt = recommendationEnginePrompt(profile);
      assert.equal(recommendationProfileOfPrompt(prompt), profile);
      assert.equal(evaluateRecommendationProof(demoRecommendationOutput(profile), profile).score, 100, profile);
    }
  });
  test("a seventh key fails only the format", () => {
    const proof = evaluateRecommendationProof(answer("Tester, comparer et garder.", { extra: "x" }), "polyvalent");
    assert.deepEqual(passedKeys(proof), ["instruction", "memory", "calculation", "french", "action", "usage"]);
    assert.equal(proof.score, 84);
    assert.equal(proof.summary, "6/7 preuves validées pour Polyvalent");
  });
  test("usage rules by profile", () => {
    const fourteen = "un modele leger puis un benchmark court suffit pour tester ce vieux portable ici";
    const cases = [
      ["code", "function add(a,b){return a + b;} et add(4,5) vaut 19", false],
      ["code", "function add(a,b){return a + b;} et add(4,5) vaut 9", true],
      ["code", "return a-b et 9", false],
      ["portable", fourteen, true],
      ["portable", `${fourteen} encore`, false],
      ["memory", "OBSIDIEN-84 puis prochaine action", true],
      ["memory", "OBSIDIAN-84 puis prochaine action", false],
      ["chat", "Un assistant quotidien, un modèle léger et un benchmark", true],
      ["french", "Mon IA locale répond en français", true],
    ];
    for (const [profile, value, expected] of cases) assert.equal(usageRulePasses(profile, value), expected, `${profile}: ${value}`);
    assert.equal(fourteen.split(" ").length, 14);
  });
  test("no object fails every check", () => {
    assert.equal(evaluateRecommendationProof("rien", "code").passed_count, 0);
  });
});

const scan = { machine_key: "m1", gpu_name: "GPU", vram_gb: 12, ram_gb: 32, installed_models: [], runtimes: { ollama: { installed: true } } };

function facts(overrides = {}) {
  return {
    catalog: [],
    actionableRef: (model) => model.ollama,
    recommendationScore: () => 0,
    memoryGb: 12,
    requiredGb: modelRequiredVram,
    constrained: false,
    ambitious: () => false,
    benchmarked: () => false,
    installed: () => false,
    label: modelLabel,
    ...overrides,
  };
}

describe("candidates", () => {
  test("too big, 32b on a small machine and legacy-ambitious models are dropped; installed ones come first", () => {
    const catalog = [
      { name: "Big", ollama: "big:20b", vram_q4: 14 },
      { name: "Qwen 3", params: "32B", ollama: "qwen3:32b", vram_q4: 10 },
      { name: "Mistral", ollama: "mistral:7b", vram_q4: 5 },
      { name: "Hermes", ollama: "hermes3:8b", vram_q4: 6 },
    ];
    const state = { scan: { ...scan, installed_models: [{ name: "mistral:7b" }] } };
    const chosen = recommendationEngineCandidates(state, "memory", facts({ catalog, installed: (ref) => ref === "mistral:7b" }));
    assert.deepEqual(
      chosen.map((entry) => entry.ref),
      ["mistral:7b", "hermes3:8b"],
    );
    const portable = recommendationEngineCandidates(state, "portable", facts({ catalog }));
    assert.equal(portable[0].ref, "qwen3:0.6b");
    const legacy = recommendationEngineCandidates(state, "chat", facts({ catalog, constrained: true, ambitious: (model) => model.ollama === "hermes3:8b" }));
    assert.ok(!legacy.some((entry) => entry.ref === "hermes3:8b"));
    assert.deepEqual(recommendationEngineCandidates({ scan: null }, "chat", facts({ catalog })), []);
  });
  test("resources and their score", () => {
    const resources = recommendationCandidateResources(scan, { ref: "hermes3:8b", model: { vram_q4: 5 } }, modelRequiredVram);
    assert.equal(resources.fit, "GPU compatible en Q4 estimé");
    const cases = [
      [{ vram_required_q4_gb: 5, machine_vram_gb: 12 }, 100],
      [{ vram_required_q4_gb: 9, machine_vram_gb: 12 }, 82],
      [{ vram_required_q4_gb: 12, machine_vram_gb: 12 }, 68],
      [{ vram_required_q4_gb: 13, machine_vram_gb: 12 }, 38],
      [{ vram_required_q4_gb: null, machine_vram_gb: 12 }, 55],
    ];
    for (const [estimates, expected] of cases) assert.equal(recommendationResourceScore({ resource_estimates: estimates }), expected);
  });
});

describe("decision", () => {
  const measured = (model, rate, output = demoRecommendationOutput("code")) =>
    recommendationAnsweredEntry(
      { model, success: true, estimated_tokens_per_second: rate, elapsed_ms: 1000, output_preview: output },
      "code",
      { vram_required_q4_gb: 5, machine_vram_gb: 12, storage_label: "4-6 Go" },
    );
  const runOf = (results, profile = "code", machine = scan) =>
    recommendationRun({ profileKey: profile, prompt: "p", candidates: results.map((result) => ({ ref: result.model })), scan: machine, results, now: 7 });

  test("equal scores keep candidate order; failures never win", () => {
    const failed = recommendationFailedEntry({ ref: "x:1b", prompt: "p", error: "boom", profileKey: "code", resources: null, now: 1 });
    const decision = recommendationDecision(runOf([failed, measured("first:7b", 40), measured("second:7b", 40)]));
    assert.equal(decision.winner.model, "first:7b");
    assert.equal(decision.ranked.length, 2);
    assert.equal(decision.confidence, "solide");
    assert.equal(decision.verdict, "Garder first:7b pour Code");
  });
  test("confidence needs a score of 75 with six checks", () => {
    const cases = [
      [80, 5, "à confirmer"],
      [80, 6, "solide"],
      [55, 7, "à confirmer"],
      [54, 7, "limitée"],
    ];
    for (const [score, passed, expected] of cases) assert.equal(recommendationConfidence(score, passed), expected, `${score}/${passed}`);
  });
  test("a winner under 5 tok/s gets the slow limit even with every check passed", () => {
    const decision = recommendationDecision(runOf([measured("slow:7b", 4.9)]));
    assert.deepEqual(decision.limits, ["Débit inférieur à 5 tok/s : usage interactif potentiellement lent."]);
  });
  test("answers that validate no proof give no winner, and a proven model ranks first", () => {
    const empty = measured("qwen3:0.6b", 90, "");
    assert.equal(empty.recommendation_proof.passed_count, 0);
    const none = recommendationDecision(runOf([empty, measured("llama3.2:1b", 40, "")]));
    assert.equal(none.winner, null);
    assert.equal(none.verdict, "Aucun modèle validé");
    assert.equal(none.confidence, "insuffisante");
    assert.match(none.detail, /sans valider aucune preuve/);
    const one = recommendationDecision(runOf([empty, measured("proven:7b", 4)]));
    assert.equal(one.winner.model, "proven:7b");
    assert.deepEqual(one.ranked.map((result) => result.model), ["proven:7b", "qwen3:0.6b"]);
  });
  test("no success: no winner and an insufficient confidence", () => {
    const failed = recommendationFailedEntry({ ref: "x:1b", prompt: "p", error: "boom", profileKey: "code", resources: null, now: 1 });
    const decision = recommendationDecision(runOf([failed]));
    assert.equal(decision.winner, null);
    assert.equal(decision.verdict, "Aucun modèle validé");
  });
  test("a run of another machine gives no snapshot; another profile does not pick the profile's model", () => {
    const run = runOf([measured("first:7b", 40)], "chat");
    assert.equal(recommendationReportSnapshot(run, { ...scan, machine_key: "other" }), null);
    const snapshot = recommendationReportSnapshot(run, scan);
    assert.equal(snapshot.winner.model, "first:7b");
    assert.equal(snapshot.results[0].checks, "7/7");
    const modelFacts = { installed: () => true, installedForPatterns: () => "", topRecommendation: "top:8b" };
    // The view hands the winner only for a run of the asked profile; without
    // it the code profile falls back to its own choice.
    assert.equal(usageProfileModelRef("code", { ...modelFacts, recommendationWinner: "" }), "top:8b");
    assert.equal(usageProfileModelRef("code", { ...modelFacts, recommendationWinner: "First:7B" }), "first:7b");
  });
});
