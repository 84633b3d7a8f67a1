// Arena scoring: reading the answer, the six objective checks, the scores
// under both rule sets, the ranking and the winners.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  arenaDisplayScore,
  arenaObjectiveFailureLabel,
  arenaProfileScore,
  arenaProfileWinner,
  arenaRankedResults,
  arenaResultProven,
  arenaScoreResult,
  arenaWinner,
  arenaWinnerLabel,
  arenaWinners,
  clampScore,
  evaluateArenaObjective,
  normalizeArenaAnswer,
  parseArenaObjectiveJson,
} from "../../src/app/arena/arena-scoring.js";

const GOOD = {
  instruction: "Code BLEU-47 confirmé",
  memory: " RIVIERE-29 ",
  calculation: 42,
  correction: "La VRAM accélère l'inférence locale.",
  action: "Tester puis comparer deux modèles.",
};
const answer = (fields = {}) => JSON.stringify({ ...GOOD, ...fields });
const passedKeys = (evaluation) => evaluation.checks.filter((check) => check.passed).map((check) => check.key);

describe("reading the answer", () => {
  test("a fenced answer with prose around the braces parses", () => {
    const text = `\`\`\`JSON\n Voici la réponse : ${answer()} merci.\n\`\`\``;
    assert.deepEqual(parseArenaObjectiveJson(text), { ...GOOD });
  });
  const none = [["no braces", "rien"], ["an array", "[1, 2]"], ["braces reversed", "} {"], ["broken JSON", "{ a: 1 }"]];
  for (const [label, text] of none) test(`${label} gives no object`, () => assert.equal(parseArenaObjectiveJson(text), null));

  test("normalisation drops accents, straightens quotes, collapses blanks", () => {
    assert.equal(normalizeArenaAnswer("  L’Inférence\n\tACCÉLÉRÉE "), "l'inference acceleree");
    assert.equal(normalizeArenaAnswer(42), "42");
    assert.equal(normalizeArenaAnswer(null), "");
  });
});

describe("objective checks", () => {
  const cases = [
    ["every check passes", answer(), 100, ["format", "instruction", "memory", "calculation", "french", "action"]],
    ["calculation as the text 42", answer({ calculation: "Résultat : 42" }), 100, null],
    ["calculation 142 fails", answer({ calculation: "142" }), 84, null],
    ["calculation 420 fails", answer({ calculation: 420 }), 84, null],
    ["memory in lower case fails", answer({ memory: "riviere-29" }), 82, null],
    ["a sixth key fails only the format", answer({ extra: "x" }), 80, ["instruction", "memory", "calculation", "french", "action"]],
    ["a number where text belongs fails the format", answer({ action: 1 }), 65, ["instruction", "memory", "calculation", "french"]],
    ["no object fails all six", "Je ne sais pas.", 0, []],
  ];
  for (const [label, text, score, keys] of cases) {
    test(label, () => {
      const evaluation = evaluateArenaObjective(text);
      assert.equal(evaluation.score, score);
      assert.equal(evaluation.total_count, 6);
      assert.equal(evaluation.summary, `${evaluation.passed_count}/6 preuves objectives validées`);
      if (keys) assert.deepEqual(passedKeys(evaluation), keys);
    });
  }

  test("failure labels", () => {
    assert.equal(arenaObjectiveFailureLabel(null), "Ancien protocole estimatif");
    assert.equal(arenaObjectiveFailureLabel(evaluateArenaObjective(answer())), "Les 6 vérifications sont validées");
    assert.equal(arenaObjectiveFailureLabel(evaluateArenaObjective(answer({ extra: 1, memory: "x" }))), "À revoir : JSON conforme, Rappel mémoire");
  });

  test("clamping", () => {
    assert.deepEqual([clampScore(2.5), clampScore(-4), clampScore(140), clampScore("x"), clampScore(99.49)], [3, 0, 100, 0, 99]);
  });
});

const run = (model, fields = {}) => ({
  model,
  success: true,
  timed_out: false,
  estimated_tokens_per_second: 40,
  elapsed_ms: 4000,
  output_preview: "",
  ...fields,
});
const objective = (text = answer()) => ({ arena_objective: evaluateArenaObjective(text) });

describe("scores", () => {
  test("objective rules: 80 tok/s at 1000 ms scores 100, 40 tok/s at 4000 ms scores 86", () => {
    assert.equal(arenaScoreResult(run("m", { estimated_tokens_per_second: 80, elapsed_ms: 1000, ...objective() })).score, 100);
    const meta = arenaScoreResult(run("m", objective()));
    assert.deepEqual([meta.score, meta.speedScore, meta.latencyScore, meta.answerScore, meta.label], [86, 10, 6, 100, "excellent"]);
    assert.equal(meta.reason, "6/6 preuves objectives, 40 tok/s, 4\u00a0000 ms.");
  });

  test("no object still earns speed and latency", () => {
    const meta = arenaScoreResult(run("m", { estimated_tokens_per_second: 80, elapsed_ms: 1000, ...objective("rien") }));
    assert.equal(meta.score, 30);
    assert.equal(meta.label, "limite");
  });

  test("estimate rules for a result of the earlier protocol", () => {
    const old = run("mistral:7b", { estimated_tokens_per_second: 40, elapsed_ms: 2000, output_preview: "x".repeat(70) });
    const meta = arenaScoreResult(old);
    // 23 + 20 + 18 + 5
    assert.deepEqual([meta.score, meta.label, meta.reason], [66, "bon compromis", "40 tok/s, 2\u00a0000 ms, réponse exploitable."]);
    const profile = arenaProfileScore(old, "assistant");
    assert.equal(profile.family, 16);
    assert.equal(profile.scale, 22);
    assert.equal(profile.tinyPenalty, 0);
    assert.ok(profile.reason.startsWith("Assistant : ") && profile.reason.endsWith(", 40 tok/s, 2\u00a0000 ms, assistant local."), profile.reason);
    const tiny = arenaProfileScore(run("qwen3:0.6b", { output_preview: "court" }), "compromise");
    assert.equal(tiny.tinyPenalty, 18);
  });

  test("a failed result scores 0 with its label", () => {
    const state = { scan: null };
    assert.deepEqual(arenaScoreResult(run("m", { success: false, timed_out: true, elapsed_ms: 45000 }), state).label, "délai dépassé");
    const error = arenaProfileScore(run("m", { success: false, error: "panne" }), "code", state);
    assert.deepEqual(error, { score: 0, label: "erreur", reason: "panne" });
  });

  test("objective profile rules", () => {
    const memoryOnly = run("m", { estimated_tokens_per_second: 0, elapsed_ms: 20000, ...objective(answer({ extra: 1, instruction: "", correction: "", action: "", calculation: "0" })) });
    // Only the memory check passes: 0.40 × 100 for the memory profile, 0.50 × 100 for recall.
    assert.equal(arenaProfileScore(memoryOnly, "memory").score, 40);
    assert.equal(arenaProfileScore(memoryOnly, "long_context").score, 50);
    const timedOut = run("m", { timed_out: true, estimated_tokens_per_second: 80, elapsed_ms: 1000, ...objective() });
    assert.equal(arenaProfileScore(timedOut, "speed").score, 90);
    assert.equal(arenaProfileScore(timedOut, "inconnu").reason, "Profil : 90/100, preuve objective 6/6.");
  });
});

describe("ranking and winners", () => {
  test("equal scores keep run order, everywhere", () => {
    const a = run("a:7b", objective());
    const b = run("b:7b", objective());
    assert.deepEqual(arenaRankedResults([a, b]).map((result) => result.model), ["a:7b", "b:7b"]);
    assert.equal(arenaProfileWinner([a, b], "compromise").model, "a:7b");
    const winners = arenaWinners([a, b]);
    assert.equal(winners.recommended.model, "a:7b");
    assert.equal(winners.fastest.model, "a:7b");
    assert.equal(winners.responsive.model, "a:7b");
  });

  test("winners by profile, responsive counting a missing time as slow", () => {
    const quick = run("qwen3:4b", { estimated_tokens_per_second: 90, elapsed_ms: 0, ...objective(answer({ memory: "x" })) });
    const recall = run("hermes3:8b", { estimated_tokens_per_second: 30, elapsed_ms: 3000, ...objective() });
    const winners = arenaWinners([quick, recall, run("broken", { success: false, error: "panne" })], { scan: null });
    assert.equal(winners.fastest.model, "qwen3:4b");
    assert.equal(winners.responsive.model, "hermes3:8b");
    assert.equal(winners.memory.model, "hermes3:8b");
    assert.equal(winners.memory.arena_profile, "memory");
    assert.deepEqual([winners.successful_count, winners.failed_count, winners.error_count, winners.incomplete_count], [2, 1, 1, 0]);
  });

  test("all failed: no winner, the counts still add up", () => {
    const winners = arenaWinners([run("a", { success: false, timed_out: true }), run("b", { success: false, error: "x" })], { scan: null });
    for (const key of ["recommended", "compromise", "fastest", "responsive", "memory", "light_laptop", "quality"]) assert.equal(winners[key], null, key);
    assert.deepEqual([winners.failed_count, winners.incomplete_count, winners.error_count], [2, 1, 1]);
  });

  // An answer that validated none of the six checks wins nothing, however fast
  // it came; the earlier protocol has no checks and keeps winning on its answer.
  const nothing = (model, fields = {}) => run(model, { ...objective("Je ne sais pas."), ...fields });
  const runs = [
    ["two answers, no proof", [nothing("qwen3:0.6b", { estimated_tokens_per_second: 90 }), nothing("llama3.2:1b")], null, [0, 2]],
    ["one answer without proof, one with", [nothing("qwen3:0.6b", { estimated_tokens_per_second: 90, elapsed_ms: 500 }), run("slow:7b", { estimated_tokens_per_second: 5, elapsed_ms: 20000, ...objective(answer({ memory: "x", action: "" })) })], "slow:7b", [1, 1]],
    ["the earlier protocol, no checks to pass", [run("mistral:7b", { output_preview: "x".repeat(70) })], "mistral:7b", [1, 0]],
    ["no proof and an error", [nothing("a"), run("b", { success: false, error: "panne" })], null, [0, 1]],
  ];
  for (const [label, results, expected, [successful, unproven]] of runs) {
    test(`winners: ${label}`, () => {
      const winners = arenaWinners(results, { scan: null });
      for (const key of ["recommended", "compromise", "fastest", "responsive", "assistant", "code", "memory", "reasoning", "french", "long_context", "light_laptop", "quality"]) {
        assert.equal(winners[key]?.model ?? null, expected, key);
      }
      assert.equal(arenaWinner(results, { scan: null })?.model ?? null, expected);
      assert.equal(arenaProfileWinner(results, "code", { scan: null })?.model ?? null, expected);
      assert.deepEqual([winners.successful_count, winners.unproven_count], [successful, unproven]);
    });
  }

  test("a proven result is an answer that passed a check, or one of the earlier protocol", () => {
    const cases = [
      [run("m", objective()), true],
      [run("m", objective(answer({ extra: 1, instruction: "", correction: "", action: "", calculation: "0" }))), true],
      [nothing("m"), false],
      [run("m", { success: false, ...objective() }), false],
      [run("m"), true],
      [null, false],
    ];
    for (const [result, proven] of cases) assert.equal(arenaResultProven(result), proven, JSON.stringify(result));
  });

  test("display score and label prefer what is stored", () => {
    const entry = { ...run("m", objective()), arena_score: 55, arena_profile: "code", arena_profile_score: 61, arena_profiles: { memory: { score: 33 } } };
    assert.deepEqual([arenaDisplayScore(entry), arenaDisplayScore(entry, "code"), arenaDisplayScore(entry, "memory"), arenaDisplayScore(entry, "quality")], [55, 61, 33, 89]);
    assert.equal(arenaWinnerLabel(entry), "m · 55/100 · 40 tok/s");
    assert.equal(arenaWinnerLabel({ model: "n", arena_score: 12, success: true }), "n · 12/100");
    assert.equal(arenaWinnerLabel(null), "aucun");
  });
});
