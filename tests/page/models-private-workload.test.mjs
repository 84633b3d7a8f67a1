// Private workload packs: the catalog, the terms, the prompt of a run, the
// deterministic evaluation, the winner and its confidence, and the stored
// forms, which must keep no raw text.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { privateWorkloadCatalog } from "../../src/modules/private-workload-packs/catalog.js";
import {
  CUSTOM_NO_TERM,
  CUSTOM_TOO_SHORT,
  PROMPT_TOO_LONG,
  demoPrivateWorkloadPreview,
  evaluatePrivateWorkloadPack,
  persistedPrivateWorkloadRun,
  privateWorkloadConfidence,
  privateWorkloadDescriptor,
  privateWorkloadFailedResult,
  privateWorkloadMarkdown,
  privateWorkloadPack,
  privateWorkloadPackSummary,
  privateWorkloadResult,
  privateWorkloadRun,
  privateWorkloadRunsWith,
  privateWorkloadSlowModels,
  privateWorkloadTerms,
  privateWorkloadWinner,
  syncPrivateWorkloadSelection,
} from "../../src/app/private-tests/private-workload-text.js";

const catalog = privateWorkloadCatalog();
const passedKeys = (evaluation) => evaluation.checks.filter((check) => check.passed).map((check) => check.key);

describe("catalog", () => {
  test("every pack's weights sum to 100 and every pack names its task", () => {
    assert.deepEqual(
      catalog.packs.map((pack) => pack.key),
      ["code", "french", "summary", "memory", "custom"],
    );
    for (const pack of catalog.packs) {
      assert.equal(pack.checks.reduce((sum, check) => sum + check.weight, 0), 100, pack.key);
      assert.ok((pack.prompt ?? pack.prompt_template).startsWith("Test privé Kelvanor - "), pack.key);
    }
  });
  test("a lookup of an unknown key falls back to the first pack; no packs, no pack", () => {
    assert.equal(privateWorkloadPack(catalog, "absent").key, "code");
    assert.equal(privateWorkloadPack({ packs: [] }, "code"), null);
  });
});

describe("required terms and the prompt", () => {
  test("terms are split, normalised, deduplicated and capped at eight", () => {
    const cases = [
      ["Alpha, alpha; ÉTÉ", ["alpha", "ete"]],
      ["a\nb,,  ;c", ["a", "b", "c"]],
      ["t1,t2,t3,t4,t5,t6,t7,t8,t9", ["t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8"]],
      ["", []],
    ];
    for (const [input, expected] of cases) assert.deepEqual(privateWorkloadTerms(input), expected, input);
  });
  test("the custom instruction needs 20 characters and a term, and the prompt stays within 3000", () => {
    const nineteen = "x".repeat(19);
    const twenty = "y".repeat(20);
    assert.throws(() => privateWorkloadDescriptor(catalog, "custom", ` ${nineteen} `, "a"), { message: CUSTOM_TOO_SHORT });
    assert.throws(() => privateWorkloadDescriptor(catalog, "custom", twenty, " ; , "), { message: CUSTOM_NO_TERM });
    const descriptor = privateWorkloadDescriptor(catalog, "custom", twenty, "Alpha, beta");
    assert.equal(descriptor.custom, true);
    assert.deepEqual(descriptor.requiredTerms, ["alpha", "beta"]);
    assert.ok(descriptor.prompt.includes(`Demande : ${twenty} Réponds`));
    assert.ok(descriptor.prompt.endsWith("Les termes obligatoires sont : alpha, beta."));
    assert.throws(() => privateWorkloadDescriptor(catalog, "custom", "z".repeat(3000), "a"), { message: PROMPT_TOO_LONG });
  });
  test("replacement patterns in an instruction stay literal", () => {
    const instruction = "Remplace $& et $' puis $1 dans ce texte";
    assert.ok(privateWorkloadDescriptor(catalog, "custom", instruction, "a").prompt.includes(`Demande : ${instruction} Réponds`));
  });
  test("a built-in pack sends its own prompt with no terms", () => {
    const descriptor = privateWorkloadDescriptor(catalog, "french", "ignored", "ignored");
    assert.equal(descriptor.prompt, catalog.packs[1].prompt);
    assert.deepEqual(descriptor.requiredTerms, []);
  });
});

describe("evaluation", () => {
  const code = (fields) => JSON.stringify({ answer: "function add(a,b){ return a + b; }", evidence: "La somme vaut 9.", action: "Tester add(4,5).", ...fields });
  test("code pack cases", () => {
    const cases = [
      ["a full answer passes all", code({}), ["format", "correction", "result", "explanation", "action"]],
      ["the only 9 inside 19 loses the result check", code({ evidence: "La somme vaut 19." }), ["format", "correction", "explanation", "action"]],
      ["a fourth key fails only the format", code({ extra: "x" }), ["correction", "result", "explanation", "action"]],
      ["fenced with prose", `Voici :\n\`\`\`json\n${code({})}\n\`\`\``, ["format", "correction", "result", "explanation", "action"]],
      ["no object fails everything", "return a + b et 9", []],
    ];
    for (const [name, answer, expected] of cases) {
      assert.deepEqual(passedKeys(evaluatePrivateWorkloadPack(catalog, answer, "code")), expected, name);
    }
    const full = evaluatePrivateWorkloadPack(catalog, code({}), "code");
    assert.equal(full.score, 100);
    assert.equal(full.valid_json, true);
    assert.equal(full.summary, "5/5 preuves déterministes validées");
    assert.equal(full.pack_label, "Code");
  });
  test("custom terms are required, accents ignored; without terms the check fails", () => {
    const answer = JSON.stringify({ answer: "Été chaud à Alpha", evidence: "ok", action: "Valider" });
    assert.deepEqual(passedKeys(evaluatePrivateWorkloadPack(catalog, answer, "custom", ["alpha", "ete"])), ["format", "required_terms", "action"]);
    assert.deepEqual(passedKeys(evaluatePrivateWorkloadPack(catalog, answer, "custom", [])), ["format", "action"]);
  });
  test("an invalid pattern or an unknown rule never passes; no pack gives the empty evaluation", () => {
    const odd = { version: "t", response_keys: ["answer"], packs: [{ key: "odd", label: "Odd", checks: [
      { key: "bad", label: "Bad", rule: "regex", field: "answer", pattern: "(", weight: 50 },
      { key: "other", label: "Other", rule: "judge", field: "answer", weight: 50 },
    ] }] };
    assert.equal(evaluatePrivateWorkloadPack(odd, '{"answer":"("}', "odd").score, 0);
    const none = evaluatePrivateWorkloadPack({ packs: [] }, "{}", "code");
    assert.equal(none.summary, "Pack privé introuvable");
    assert.equal(none.pack, "code");
  });
  test("every demo answer passes its own pack", () => {
    for (const pack of catalog.packs) {
      const descriptor = pack.key === "custom" ? privateWorkloadDescriptor(catalog, "custom", "Rédige un court avis client", "Alpha, livraison") : privateWorkloadDescriptor(catalog, pack.key);
      const evaluation = evaluatePrivateWorkloadPack(catalog, demoPrivateWorkloadPreview(descriptor.prompt), pack.key, descriptor.requiredTerms);
      assert.equal(evaluation.score, 100, pack.key);
    }
  });
});

describe("winner and confidence", () => {
  const result = (model, score, rate = 10, extra = {}) => ({ model, success: true, score, passed_count: score > 0 ? 3 : 0, tokens_per_second: rate, valid_json: true, ...extra });
  test("confidence by the gap between the two best", () => {
    const cases = [
      [[80, 72], "moyenne"],
      [[80, 65], "élevée"],
      [[80, 78], "faible"],
    ];
    for (const [[a, b], expected] of cases) {
      const results = [result("a", a), result("b", b)];
      assert.equal(privateWorkloadConfidence(results, privateWorkloadWinner(results)), expected, `${a}/${b}`);
    }
    const invalid = [result("a", 80), result("b", 65, 10, { valid_json: false })];
    assert.equal(privateWorkloadConfidence(invalid, invalid[0]), "moyenne");
    assert.equal(privateWorkloadConfidence([result("a", 80)], result("a", 80)), "faible");
  });
  test("equal scores go to the faster model, then to run order; failures never win", () => {
    assert.equal(privateWorkloadWinner([result("slow", 80, 10), result("fast", 80, 30)]).model, "fast");
    assert.equal(privateWorkloadWinner([result("first", 80, 10), result("second", 80, 10)]).model, "first");
    assert.equal(privateWorkloadWinner([{ model: "x", success: false, score: 99 }]), null);
  });
  test("a model that passed no check wins nothing, however fast", () => {
    assert.equal(privateWorkloadWinner([result("qwen3:0.6b", 0, 90), result("llama3.2:1b", 0, 40)]), null);
    assert.equal(privateWorkloadWinner([result("fast", 0, 90), result("slow", 20, 5)]).model, "slow");
  });
});

describe("stored forms", () => {
  const MARKER = "SECRET-MARKER-4242";
  const descriptor = privateWorkloadDescriptor(catalog, "custom", `Analyse le contrat ${MARKER} en détail`, `${MARKER}, clause`);
  const evaluation = evaluatePrivateWorkloadPack(catalog, JSON.stringify({ answer: MARKER, evidence: "", action: "" }), "custom", descriptor.requiredTerms);
  const ok = privateWorkloadResult({
    model: "qwen3:0.6b",
    runtime: "native",
    answer: { success: true, elapsed_ms: 900, estimated_tokens_per_second: 40, output_preview: MARKER },
    evaluation,
    outputDigest: "a".repeat(64),
    friendlyError: "",
  });
  const failed = privateWorkloadResult({
    model: "hermes3:8b",
    runtime: "native",
    answer: { success: false, timed_out: true, output_preview: MARKER, error: MARKER },
    evaluation,
    outputDigest: "b".repeat(64),
    friendlyError: `Erreur ${MARKER}`,
  });
  const declined = privateWorkloadFailedResult({ model: "mistral:7b", runtime: "native", pack: descriptor.pack, emptyDigest: "c".repeat(64), friendlyError: MARKER });
  const run = privateWorkloadRun({ catalog, descriptor, promptDigest: "d".repeat(64), results: [ok, failed, declined], machineKey: "m1", now: 1765000000000 });

  test("a failed exchange has its checks failed and no score", () => {
    assert.equal(failed.score, 0);
    assert.ok(failed.checks.every((check) => !check.passed));
    assert.equal(declined.total_count, 3);
  });
  test("no raw text reaches storage, the summary or the proof", () => {
    const stored = persistedPrivateWorkloadRun(run);
    const summary = privateWorkloadPackSummary(stored);
    const markdown = privateWorkloadMarkdown(catalog, summary);
    for (const [name, value] of [["stored", JSON.stringify(stored)], ["summary", JSON.stringify(summary)], ["markdown", markdown]]) {
      assert.ok(!value.includes(MARKER), name);
      assert.ok(!value.toLowerCase().includes(MARKER.toLowerCase()), name);
    }
    assert.deepEqual(
      stored.results.map((item) => [item.error_code, item.error]),
      [
        ["", ""],
        ["timeout", "Délai local dépassé"],
        ["local_execution_failed", "Échec local ; détails bruts non conservés"],
      ],
    );
    assert.equal(stored.prompt_persisted, false);
    assert.equal(stored.custom, true);
    assert.deepEqual(stored.winner, { model: "qwen3:0.6b", score: ok.score, tokens_per_second: 40 });
  });
  test("the proof lists each model and its limits", () => {
    const markdown = privateWorkloadMarkdown(catalog, privateWorkloadPackSummary(persistedPrivateWorkloadRun(run)));
    const lines = markdown.split("\n");
    assert.equal(lines[0], "# Tests privés Kelvanor");
    assert.ok(lines.includes("- Pack: Métier personnalisé (personnalisé)"));
    assert.ok(lines.includes(`- Empreinte de la consigne: SHA-256 ${"d".repeat(64)}`));
    assert.ok(lines.includes(`- qwen3:0.6b: ${ok.score}/100 · ${ok.passed_count}/3 checks · 40 tok/s · sortie SHA-256 ${"a".repeat(64)}`));
    assert.ok(lines.includes(`- hermes3:8b: échec · sortie SHA-256 ${"b".repeat(64)}`));
    assert.equal(lines.at(-1), "- Le résultat décrit cette machine, ce runtime, ce pack et ce moment précis.");
    assert.equal(privateWorkloadMarkdown(catalog, null), "");
  });
  test("a thirteenth run drops the oldest; an equal id replaces", () => {
    let runs = [];
    for (let index = 1; index <= 13; index += 1) runs = privateWorkloadRunsWith(runs, { id: `r${index}` });
    assert.equal(runs.length, 12);
    assert.equal(runs[0].id, "r13");
    assert.equal(runs.at(-1).id, "r2");
    runs = privateWorkloadRunsWith(runs, { id: "r5", again: true });
    assert.equal(runs.filter((item) => item.id === "r5").length, 1);
    assert.equal(runs[0].again, true);
  });
  test("a run without results has no summary", () => {
    assert.equal(privateWorkloadPackSummary({ results: [] }), null);
    assert.equal(privateWorkloadPackSummary(null), null);
  });
});

describe("selection", () => {
  test("a model with a 90-second benchmark limit blocks the run until removed", async () => {
    const { benchmarkTimeoutSeconds } = await import("../../src/app/ollama/model-budget.js");
    const state = { scan: { vram_gb: 24, ram_gb: 64, installed_models: [{ name: "hermes3:8b" }, { name: "qwen3:32b", size_gb: 22 }] } };
    const limit = (ref) => benchmarkTimeoutSeconds(state, ref);
    assert.equal(limit("qwen3:32b"), 90);
    assert.deepEqual(privateWorkloadSlowModels(["hermes3:8b", "qwen3:32b"], limit, 60), ["qwen3:32b"]);
    assert.deepEqual(privateWorkloadSlowModels(["hermes3:8b"], limit, 60), []);
  });
  const bounds = { min: 2, max: 3 };
  test("gone models leave, the minimum is filled in offered order, the maximum drops the latest", () => {
    const cases = [
      [[], ["a", "b", "c"], ["a", "b"]],
      [["z", "c"], ["a", "b", "c"], ["c", "a"]],
      [["a", "b", "c", "d"], ["a", "b", "c", "d"], ["a", "b", "c"]],
      [["a"], ["a"], ["a"]],
    ];
    for (const [selected, offered, expected] of cases) {
      assert.deepEqual([...syncPrivateWorkloadSelection(new Set(selected), offered, bounds)], expected, JSON.stringify(selected));
    }
  });
});
