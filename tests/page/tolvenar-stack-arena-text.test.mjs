// The stack arena's page rules: what enables sealing, the request it sends,
// and the checks a compile or export reply passes before the page keeps it.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  parseOptionalValue,
  shortStackDigest,
  stackArenaBadge,
  stackCompileRequest,
  stackConfigProblem,
  stackConfigReady,
  stackDraftProblem,
  stackDraftReady,
  stackExportBelongs,
  stackExportResult,
  stackPlanBox,
  stackPlanResult,
  stackPreset,
  stackTaskResult,
  restoredStackArrangement,
  storedStackArrangement,
} from "../../src/app/tolvenar/stack-arena-text.js";

const HEX = "0123456789abcdef".repeat(4);
const ready = (stages) => stages.map(([role, provider]) => ({ role, provider, identity: "Grok Code", version: "4.2" }));
const TASK = {
  id: "vodavo-dizu-greenfield-v1",
  title: "Vodavo Dizu - construction v1",
  version: "1.0.0-exploratory",
  task_family: "greenfield_browser_game",
  mode: "greenfield",
  spec_sha256: HEX,
  starter_bundle_sha256: HEX.replace("0", "f"),
  issue_tickets_total: 0,
  final_benchmark_id: "vodavo-dizu-v1",
  same_final_evaluator: true,
};
const PLAN = {
  schema: "kelvanor.tolvenar_stack_plan.v1",
  plan_id: "tvsa-0123456789abcdef01234567",
  benchmark: { id: "vodavo-dizu-v1" },
  task: TASK,
  arrangement: { label: "Ma stack", lane: "subscription", stages: [{ role: "builder", identity: "Grok Code", version: "4.2" }] },
  run_policy: { target_runs: 3 },
  readiness: { artifact_evaluation_ready: false },
  security: { subscription_tool_started: false, winner_declared: false },
  integrity: { digest: HEX, kind: "integrity_digest_not_signature", provenance_authenticated: false },
};
const EXPORT = {
  schema: "kelvanor.tolvenar_stack_starter_export_result.v1",
  plan_ref: { plan_id: PLAN.plan_id, plan_digest: HEX },
  task_ref: TASK,
  folder_name: `Kelvanor-Tolvenar-${PLAN.plan_id}`,
  workspace_files_total: 3,
  starter_bundle_sha256: TASK.starter_bundle_sha256,
  paths_returned: false,
};

describe("sealing is enabled only for an arrangement the backend accepts", () => {
  test("draft rule", () => {
    const cases = [
      ["builder alone", ready([["builder", "xai_grok"]]), true],
      ["five in order", ready([["planner", "moonshot_kimi"], ["builder", "xai_grok"], ["reviewer", "anthropic_claude"], ["repairer", "xai_grok"], ["final_verifier", "ollama_local"]]), true],
      ["no stage", [], false],
      ["two builders", ready([["builder", "xai_grok"], ["builder", "openai_codex"]]), false],
      ["builder before planner", ready([["builder", "xai_grok"], ["planner", "moonshot_kimi"]]), false],
      ["no builder", ready([["planner", "moonshot_kimi"]]), false],
      ["display word provider", ready([["builder", "Grok"]]), false],
      ["one-character identity", [{ role: "builder", provider: "xai_grok", identity: " G ", version: "1" }], false],
      ["empty version", [{ role: "builder", provider: "xai_grok", identity: "Grok", version: "  " }], false],
    ];
    for (const [name, draft, expected] of cases) assert.equal(stackDraftReady(draft), expected, name);
  });

  test("configuration rule", () => {
    const base = { taskId: "vodavo-dizu-repair-v1", label: "Ma stack", targetRuns: "5", monthlyCost: "", hardwareCost: "0.0001", draft: ready([["builder", "xai_grok"]]) };
    const cases = [
      ["base", {}, true],
      ["label of one character", { label: " A " }, false],
      ["label of 97", { label: "é".repeat(97) }, false],
      ["monthly 10000", { monthlyCost: "10000" }, true],
      ["monthly 10000.01", { monthlyCost: "10000.01" }, false],
      ["monthly with a decimal comma", { monthlyCost: "19,99" }, true],
      ["monthly it cannot read", { monthlyCost: "19,99 €" }, false],
      ["negative hardware", { hardwareCost: "-1" }, false],
      ["target 4", { targetRuns: "4" }, false],
      ["target empty reads 3", { targetRuns: "" }, true],
      ["unknown track", { taskId: "vodavo-dizu-v1" }, false],
    ];
    for (const [name, edit, expected] of cases) assert.equal(stackConfigReady({ ...base, ...edit }), expected, name);
    assert.deepEqual(parseOptionalValue(" 12.5 ", 10000), { valid: true, value: 12.5 });
    assert.deepEqual(parseOptionalValue("0,35", 10000), { valid: true, value: 0.35 });
    assert.deepEqual(parseOptionalValue("abc", 10000), { valid: false, value: null });
  });

  test("the request trims texts and sends an empty cost as null", () => {
    const request = stackCompileRequest({
      taskId: "vodavo-dizu-greenfield-v1",
      label: "  Ma stack ",
      targetRuns: "3",
      monthlyCost: "",
      hardwareCost: "0,5",
      draft: [{ role: "builder", provider: "xai_grok", identity: " Grok Code ", version: " 4.2 " }],
    });
    assert.deepEqual(request, {
      schema: "kelvanor.tolvenar_stack_plan_compile_request.v1",
      task_id: "vodavo-dizu-greenfield-v1",
      label: "Ma stack",
      target_runs: 3,
      stages: [{ role: "builder", provider: "xai_grok", identity: "Grok Code", version: "4.2" }],
      cost_profile: { monthly_subscription_eur: null, local_hardware_amortization_eur_per_run: 0.5 },
    });
  });

  test("a preset is copied with empty versions and an unknown key falls back", () => {
    const preset = stackPreset("nope");
    assert.equal(preset.key, "kimi-grok-claude-grok");
    assert.deepEqual(preset.stages.map((s) => [s.role, s.provider, s.version]), [
      ["planner", "moonshot_kimi", ""],
      ["builder", "xai_grok", ""],
      ["reviewer", "anthropic_claude", ""],
      ["repairer", "xai_grok", ""],
    ]);
    preset.stages[0].identity = "edited";
    assert.equal(stackPreset("kimi-grok-claude-grok").stages[0].identity, "Kimi");
    assert.equal(stackDraftReady(preset.stages), false);
  });
});

describe("replies are checked before they are kept", () => {
  test("plan and task checks", () => {
    assert.equal(stackPlanResult(PLAN), PLAN);
    const mutations = [
      ["plan id without prefix", (p) => (p.plan_id = "tvsx-0123456789abcdef01234567")],
      ["short digest", (p) => (p.integrity = { ...p.integrity, digest: "abc" })],
      ["claimed signature", (p) => (p.integrity = { ...p.integrity, provenance_authenticated: true })],
      ["winner declared", (p) => (p.security = { ...p.security, winner_declared: true })],
      ["repair title on build task", (p) => (p.task = { ...p.task, title: "Vodavo Dizu Repair v1" })],
      ["tickets as text", (p) => (p.task = { ...p.task, issue_tickets_total: "0" })],
      ["stages missing", (p) => (p.arrangement = { label: "x" })],
    ];
    for (const [name, edit] of mutations) {
      const plan = structuredClone(PLAN);
      edit(plan);
      assert.equal(stackPlanResult(plan), null, name);
    }
    assert.equal(stackTaskResult(TASK, "vodavo-dizu-repair-v1"), null);
  });

  test("export reply", () => {
    assert.equal(stackExportResult(EXPORT, PLAN), EXPORT);
    const mutations = [
      ["paths returned", (r) => (r.paths_returned = true)],
      ["four files", (r) => (r.workspace_files_total = 4)],
      ["other plan", (r) => (r.plan_ref = { plan_digest: HEX.toUpperCase() })],
      ["other starter", (r) => (r.starter_bundle_sha256 = HEX)],
      ["other task", (r) => (r.task_ref = { ...TASK, id: "vodavo-dizu-repair-v1" })],
    ];
    for (const [name, edit] of mutations) {
      const reply = structuredClone(EXPORT);
      edit(reply);
      assert.equal(stackExportResult(reply, PLAN), null, name);
    }
    assert.equal(stackExportBelongs(EXPORT, PLAN), true);
    assert.equal(stackExportBelongs(EXPORT, { ...PLAN, integrity: { digest: HEX.toUpperCase() } }), false);
  });
});

describe("badge and plan box", () => {
  test("the first state that applies names the badge", () => {
    const cases = [
      [{ busy: true, error: "x" }, "opération native"],
      [{ error: "x", timerRunning: true }, "action refusée"],
      [{ timerRunning: true, attempts: 2 }, "chrono en cours"],
      [{ attempts: 1, taskId: "vodavo-dizu-repair-v1" }, "1 tentative · maintenance"],
      [{ attempts: 2, plan: PLAN }, "2 tentatives · construction"],
      [{ plan: PLAN, exported: true }, "kit exporté"],
      [{ plan: PLAN }, "arrangement scellé"],
      [{ native: true }, "versions requises"],
      [{ native: false }, "app native requise"],
    ];
    for (const [view, word] of cases) assert.equal(stackArenaBadge({ attempts: 0, ...view }), word, word);
  });

  test("a plan's box names its arrangement, its runs and a shortened digest", () => {
    const box = stackPlanBox({ plan: PLAN, exported: false, taskId: PLAN.task.id });
    assert.equal(box.heading, "Ma stack · abonnement");
    assert.deepEqual(box.lines, [
      "Construction depuis le squelette · juge final Vodavo Dizu 51 checks",
      "Construction : Grok Code 4.2",
      "3 runs visés · holdout à sceller · kit non exporté",
    ]);
    assert.equal(shortStackDigest(HEX), "0123456789abcd…89abcdef");
    assert.ok(box.small.startsWith("Intégrité SHA-256 0123456789abcd…89abcdef · "));
    assert.equal(stackPlanBox({ error: "Nom de la stack invalide." }).heading, "Opération non validée");
    assert.equal(stackPlanBox({ error: "Nom de la stack invalide." }).plan, null);
  });

  test("a refusal about a kept plan shows its text above the plan's summary", () => {
    const refused = "Ce kit Tolvenar existe deja dans le dossier choisi.";
    const box = stackPlanBox({ error: refused, plan: PLAN, exported: false, taskId: PLAN.task.id });
    assert.deepEqual([box.heading, box.lines], ["Opération non validée", [refused]]);
    assert.deepEqual(box.plan, stackPlanBox({ plan: PLAN, exported: false, taskId: PLAN.task.id }));
    assert.equal(stackPlanBox({ taskId: "vodavo-dizu-repair-v1" }).heading, "Maintenance de 4 régressions");
  });

  test("before a plan, the box names what keeps the arrangement from being sealed", () => {
    const base = { taskId: "vodavo-dizu-greenfield-v1", label: "Ma stack", targetRuns: "3", monthlyCost: "", hardwareCost: "", draft: ready([["planner", "moonshot_kimi"], ["builder", "xai_grok"]]) };
    const cases = [
      ["negative monthly cost", { monthlyCost: "-20" }, "Arrangement à corriger", ["Abonnements engagés / mois (€) : un nombre de 0 à 10 000, ou vide."]],
      ["duplicate role", { draft: ready([["builder", "xai_grok"], ["builder", "openai_codex"]]) }, "Arrangement à corriger", ["Étape 2 : le rôle Construction est déjà tenu par une autre étape ; chaque rôle ne sert qu'une fois."]],
      ["roles out of order", { draft: ready([["builder", "xai_grok"], ["planner", "moonshot_kimi"]]) }, "Arrangement à corriger", ["Étape 2 : le rôle Conception doit venir avant Construction ; les rôles suivent l'ordre de la liste."]],
      ["no builder", { draft: ready([["planner", "moonshot_kimi"]]) }, "Arrangement à corriger", ["Aucune étape n'a le rôle Construction : il en faut exactement une."]],
      ["label too short", { label: "A" }, "Arrangement à corriger", ["Nom de l'arrangement : de 2 à 96 caractères."]],
      [
        "a version missing",
        { draft: [...ready([["planner", "moonshot_kimi"]]), { role: "builder", provider: "xai_grok", identity: "Grok", version: "" }] },
        "Versions exactes requises",
        ["Renseigne chaque client ou modèle et sa version. Les rôles doivent rester uniques et ordonnés.", "Étape 2 : renseigne la version exacte."],
      ],
    ];
    for (const [name, edit, heading, lines] of cases) {
      const inputs = { ...base, ...edit };
      const box = stackPlanBox({ taskId: inputs.taskId, blocker: stackConfigProblem(inputs), versions: stackDraftProblem(inputs.draft).versions });
      assert.deepEqual([box.heading, box.lines], [heading, lines], name);
    }
    // Ready to seal: the hidden suite is asked for only while it is not sealed.
    assert.equal(stackConfigProblem(base), "");
    assert.deepEqual(stackPlanBox({ taskId: base.taskId, suiteSealed: false }).lines, ["Le plan ne lance aucun outil. Scelle d'abord la suite cachée pour rendre l'évaluation possible."]);
    assert.deepEqual(stackPlanBox({ taskId: base.taskId, suiteSealed: true }).lines, ["Le plan ne lance aucun outil. La suite cachée est scellée : scelle l'arrangement, puis exporte son kit."]);
  });
});

describe("the sealed arrangement kept across a restart", () => {
  const fields = {
    taskId: PLAN.task.id,
    preset: "local-solo",
    label: "Ma stack",
    targetRuns: "3",
    monthlyCost: "19,99",
    hardwareCost: "",
    stages: [{ role: "builder", provider: "xai_grok", identity: "Grok Code", version: "4.2" }],
  };
  const kept = (edit = {}) => storedStackArrangement({ fields, plan: PLAN, exported: EXPORT, ...edit });

  test("the fields, the plan and its kit come back as they were kept", () => {
    assert.deepEqual(restoredStackArrangement(kept()), { fields, plan: PLAN, exported: EXPORT });
    assert.deepEqual(restoredStackArrangement(kept({ exported: null })), { fields, plan: PLAN, exported: null });
  });

  test("anything the page did not write reads as nothing kept, or as no kit", () => {
    const nothing = [
      ["not JSON", "{"],
      ["absent", null],
      ["a plan that fails its check", kept({ plan: { ...PLAN, integrity: { ...PLAN.integrity, provenance_authenticated: true } } })],
      ["fields of another track", kept({ fields: { ...fields, taskId: "vodavo-dizu-repair-v1" } })],
      ["a stage identity longer than its field", kept({ fields: { ...fields, stages: [{ ...fields.stages[0], identity: "x".repeat(161) }] } })],
      ["six stages", kept({ fields: { ...fields, stages: Array(6).fill(fields.stages[0]) } })],
      ["a number where the page keeps text", kept({ fields: { ...fields, monthlyCost: 19.99 } })],
    ];
    for (const [name, text] of nothing) assert.equal(restoredStackArrangement(text), null, name);
    const otherKit = { ...EXPORT, plan_ref: { ...EXPORT.plan_ref, plan_digest: "f".repeat(64) } };
    assert.equal(restoredStackArrangement(kept({ exported: otherKit })).exported, null, "a kit of another plan");
  });
});

