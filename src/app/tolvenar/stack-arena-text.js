// @ts-check
// The stack arena's rules that need no page: the tracks, roles, providers and
// presets, the draft and configuration rules that enable sealing, the two
// requests, the checks every reply passes before it is kept, and the words
// of the badge and the plan box.
import {
  TOLVENAR_STACK_EXPORT_REQUEST_SCHEMA,
  TOLVENAR_STACK_EXPORT_RESULT_SCHEMA,
  TOLVENAR_STACK_GREENFIELD_TASK_ID,
  TOLVENAR_STACK_PLAN_COMPILE_REQUEST_SCHEMA,
  TOLVENAR_STACK_PLAN_SCHEMA,
  TOLVENAR_STACK_REPAIR_TASK_ID,
} from "../constants.js";
import { isObject, list, record, typedNumber } from "../shell/values.js";
import { costLaneLabel } from "../shell/confidence-text.js";

export const STACK_TRACKS = Object.freeze({
  [TOLVENAR_STACK_GREENFIELD_TASK_ID]: Object.freeze({
    option: "Construction · partir du squelette",
    pageTitle: "Construction depuis le squelette",
    title: "Vodavo Dizu - construction v1",
    family: "greenfield_browser_game",
    mode: "greenfield",
    tickets: 0,
  }),
  [TOLVENAR_STACK_REPAIR_TASK_ID]: Object.freeze({
    option: "Maintenance · réparer 4 régressions",
    pageTitle: "Maintenance de 4 régressions",
    title: "Vodavo Dizu Repair v1",
    family: "maintenance_browser_game",
    mode: "maintenance",
    tickets: 4,
  }),
});

// In order of work; a stage's role must come later than the one before it.
export const STACK_ROLES = Object.freeze([
  ["planner", "Conception"],
  ["builder", "Construction"],
  ["reviewer", "Relecture"],
  ["repairer", "Réparation"],
  ["final_verifier", "Vérification finale"],
]);

export const STACK_PROVIDERS = Object.freeze([
  ["ollama_local", "Ollama local"],
  ["openai_codex", "OpenAI Codex"],
  ["anthropic_claude", "Claude"],
  ["moonshot_kimi", "Kimi"],
  ["xai_grok", "Grok"],
  ["zai_glm", "GLM"],
  ["google_gemini", "Gemini"],
  ["other_official", "Autre outil officiel"],
]);

export const DEFAULT_STACK_PRESET_KEY = "kimi-grok-claude-grok";

const stage = (role, provider, identity) => Object.freeze({ role, provider, identity });
export const STACK_PRESETS = Object.freeze({
  "kimi-grok-claude-grok": {
    option: "Kimi → Grok → Claude → Grok",
    label: "Kimi conçoit · Grok construit · Claude relit",
    stages: [stage("planner", "moonshot_kimi", "Kimi"), stage("builder", "xai_grok", "Grok"), stage("reviewer", "anthropic_claude", "Claude"), stage("repairer", "xai_grok", "Grok")],
  },
  "local-codex-local": {
    option: "Local → Codex → Local",
    label: "Local conçoit · Codex construit · Local vérifie",
    stages: [
      stage("planner", "ollama_local", "Modèle Ollama local"),
      stage("builder", "openai_codex", "Codex"),
      stage("final_verifier", "ollama_local", "Modèle Ollama local"),
    ],
  },
  "local-trio": {
    option: "Trois rôles en local",
    label: "Stack locale à trois rôles",
    stages: [
      stage("planner", "ollama_local", "Modèle local de conception"),
      stage("builder", "ollama_local", "Modèle local de code"),
      stage("reviewer", "ollama_local", "Modèle local de relecture"),
    ],
  },
  "local-solo": {
    option: "Modèle local seul",
    label: "Modèle local seul",
    stages: [stage("builder", "ollama_local", "Modèle Ollama local")],
  },
});

const ROLE_ORDER = new Map(STACK_ROLES.map(([key], index) => [key, index]));
const PROVIDER_KEYS = new Set(STACK_PROVIDERS.map(([key]) => key));
const MAX_COST = 10000;

const characters = (text) => [...String(text ?? "").trim()].length;

// Any value outside the two tracks reads as the build track.
export function stackTaskId(value) {
  return Object.prototype.hasOwnProperty.call(STACK_TRACKS, value) ? value : TOLVENAR_STACK_GREENFIELD_TASK_ID;
}

export function stackTaskProfile(taskId) {
  return STACK_TRACKS[stackTaskId(taskId)];
}

export function stackRoleLabel(role) {
  return STACK_ROLES.find(([key]) => key === role)?.[1] ?? String(role ?? "");
}

// The preset's key (the default for an unknown one) and a fresh copy of its
// stages with empty versions, so the preset itself is never edited.
export function stackPreset(key) {
  const known = Object.prototype.hasOwnProperty.call(STACK_PRESETS, key) ? key : DEFAULT_STACK_PRESET_KEY;
  const preset = STACK_PRESETS[known];
  return { key: known, label: preset.label, stages: preset.stages.map((s) => ({ ...s, version: "" })) };
}

// What keeps the draft from being sealed, in the page's mirror of the
// backend's stage rule: { problem, versions } where `versions` tells a
// missing identity or version (the usual case) from a wrong arrangement,
// and the problem is "" when the draft may be sealed.
export function stackDraftProblem(draft) {
  const stages = list(draft);
  const wrong = (problem) => ({ problem, versions: false });
  if (stages.length < 1 || stages.length > 5) return wrong("Un arrangement compte de 1 à 5 étapes.");
  const builders = stages.filter((s) => s?.role === "builder").length;
  if (builders === 0) return wrong("Aucune étape n'a le rôle Construction : il en faut exactement une.");
  let previous = -1;
  const seen = new Set();
  for (const [index, s] of stages.entries()) {
    const step = `Étape ${index + 1}`;
    const order = ROLE_ORDER.get(s?.role);
    if (order === undefined) return wrong(`${step} : choisis un rôle de la liste.`);
    if (seen.has(s.role)) return wrong(`${step} : le rôle ${stackRoleLabel(s.role)} est déjà tenu par une autre étape ; chaque rôle ne sert qu'une fois.`);
    if (order <= previous) return wrong(`${step} : le rôle ${stackRoleLabel(s.role)} doit venir avant ${stackRoleLabel(STACK_ROLES[previous][0])} ; les rôles suivent l'ordre de la liste.`);
    seen.add(s.role);
    previous = order;
    if (!PROVIDER_KEYS.has(s.provider)) return wrong(`${step} : choisis un outil de la liste.`);
  }
  for (const [index, s] of stages.entries()) {
    if (characters(s.identity) < 2) return { problem: `Étape ${index + 1} : renseigne le modèle ou client exact (2 caractères au moins).`, versions: true };
    if (characters(s.version) < 1) return { problem: `Étape ${index + 1} : renseigne la version exacte.`, versions: true };
  }
  return { problem: "", versions: false };
}

// The draft rule; it only enables sealing.
export function stackDraftReady(draft) {
  return stackDraftProblem(draft).problem === "";
}

// An optional cost: empty is unknown (null); otherwise finite and within
// 0..max, else the field is invalid.
export function parseOptionalValue(text, max) {
  const { valid, value } = typedNumber(text);
  if (!valid || value === null) return { valid, value: null };
  return value >= 0 && value <= max ? { valid: true, value } : { valid: false, value: null };
}

export function targetRunsValue(text) {
  const trimmed = String(text ?? "").trim();
  return trimmed === "" ? 3 : Number(trimmed);
}

export const STACK_COST_WORDS = Object.freeze({
  monthlyCost: "Abonnements engagés / mois (€) : un nombre de 0 à 10 000, ou vide.",
  hardwareCost: "Amortissement local / run (€) : un nombre de 0 à 10 000, ou vide.",
});

// The word a cost field shows under it: "" when it holds a cost it takes.
export function stackCostProblem(inputs, key) {
  return parseOptionalValue(inputs[key], MAX_COST).valid ? "" : STACK_COST_WORDS[key];
}

// Inputs: { taskId, label, targetRuns, monthlyCost, hardwareCost, draft } as
// the fields hold them. The first thing that keeps the arrangement from
// being sealed, in the words the plan box shows, "" when nothing does.
export function stackConfigProblem(inputs) {
  if (!Object.prototype.hasOwnProperty.call(STACK_TRACKS, inputs.taskId)) return "Piste évaluée : choisis une piste de la liste.";
  const label = characters(inputs.label);
  if (label < 2 || label > 96) return "Nom de l'arrangement : de 2 à 96 caractères.";
  const cost = stackCostProblem(inputs, "monthlyCost") || stackCostProblem(inputs, "hardwareCost");
  if (cost) return cost;
  const runs = targetRunsValue(inputs.targetRuns);
  if (runs !== 3 && runs !== 5) return "Répétitions visées : 3 ou 5 runs.";
  return stackDraftProblem(inputs.draft).problem;
}

export function stackConfigReady(inputs) {
  return stackConfigProblem(inputs) === "";
}

export function stackCompileRequest(inputs) {
  return {
    schema: TOLVENAR_STACK_PLAN_COMPILE_REQUEST_SCHEMA,
    task_id: inputs.taskId,
    label: String(inputs.label ?? "").trim(),
    target_runs: targetRunsValue(inputs.targetRuns),
    stages: list(inputs.draft).map((s) => ({
      role: s.role,
      provider: s.provider,
      identity: String(s.identity ?? "").trim(),
      version: String(s.version ?? "").trim(),
    })),
    cost_profile: {
      monthly_subscription_eur: parseOptionalValue(inputs.monthlyCost, MAX_COST).value,
      local_hardware_amortization_eur_per_run: parseOptionalValue(inputs.hardwareCost, MAX_COST).value,
    },
  };
}

export function stackExportRequest(plan) {
  return { schema: TOLVENAR_STACK_EXPORT_REQUEST_SCHEMA, stack_plan: plan };
}

const isHex64 = (value) => typeof value === "string" && /^[0-9a-fA-F]{64}$/.test(value);

// A task block as the backend writes it for one of the two tracks.
export function stackTaskResult(task, expectedTaskId) {
  if (!isObject(task) || !Object.prototype.hasOwnProperty.call(STACK_TRACKS, task.id)) return null;
  if (expectedTaskId !== undefined && expectedTaskId !== null && task.id !== expectedTaskId) return null;
  const track = STACK_TRACKS[task.id];
  const ok =
    task.title === track.title &&
    task.task_family === track.family &&
    task.mode === track.mode &&
    isHex64(task.spec_sha256) &&
    isHex64(task.starter_bundle_sha256) &&
    task.issue_tickets_total === track.tickets &&
    task.final_benchmark_id === "vodavo-dizu-v1" &&
    task.same_final_evaluator === true;
  return ok ? task : null;
}

export function stackPlanResult(plan) {
  if (!isObject(plan)) return null;
  const integrity = record(plan.integrity);
  const security = record(plan.security);
  const ok =
    plan.schema === TOLVENAR_STACK_PLAN_SCHEMA &&
    record(plan.benchmark).id === "vodavo-dizu-v1" &&
    stackTaskResult(plan.task) !== null &&
    typeof plan.plan_id === "string" &&
    plan.plan_id.startsWith("tvsa-") &&
    isHex64(integrity.digest) &&
    integrity.kind === "integrity_digest_not_signature" &&
    integrity.provenance_authenticated === false &&
    Array.isArray(record(plan.arrangement).stages) &&
    security.subscription_tool_started === false &&
    security.winner_declared === false;
  return ok ? plan : null;
}

// An export reply that names the plan, its task and its starter, and no path.
export function stackExportResult(reply, plan) {
  if (!isObject(reply) || !isObject(plan)) return null;
  const task = record(plan.task);
  const ok =
    reply.schema === TOLVENAR_STACK_EXPORT_RESULT_SCHEMA &&
    isObject(reply.plan_ref) &&
    reply.plan_ref.plan_digest === record(plan.integrity).digest &&
    stackTaskResult(reply.task_ref, task.id) !== null &&
    reply.workspace_files_total === 3 &&
    reply.starter_bundle_sha256 === task.starter_bundle_sha256 &&
    reply.paths_returned === false;
  return ok ? reply : null;
}

// Whether a kept export result belongs to the plan shown.
export function stackExportBelongs(exportResult, plan) {
  return (
    isObject(exportResult) &&
    isObject(plan) &&
    exportResult.schema === TOLVENAR_STACK_EXPORT_RESULT_SCHEMA &&
    record(exportResult.plan_ref).plan_digest === record(plan.integrity).digest
  );
}

export function shortStackDigest(digest) {
  const text = String(digest ?? "");
  return `${text.slice(0, 14)}…${text.slice(-8)}`;
}

// The badge: the first state that applies.
export function stackArenaBadge({ busy, error, timerRunning, attempts, taskId, plan, exported, native }) {
  if (busy) return "opération native";
  if (error) return "action refusée";
  if (timerRunning) return "chrono en cours";
  if (attempts > 0) return `${attempts} ${attempts > 1 ? "tentatives" : "tentative"} · ${stackTaskProfile(taskId).mode === "maintenance" ? "maintenance" : "construction"}`;
  if (plan) return exported ? "kit exporté" : "arrangement scellé";
  return native ? "versions requises" : "app native requise";
}

// What the plan box holds: { empty, heading, lines, small }.
// A refusal is shown above the plan it was about, so the plan's summary stays
// in view and the user sees what to do with it next.
// `blocker` is what keeps the draft from being sealed (`stackConfigProblem`),
// `versions` whether it is only a missing identity or version, and
// `suiteSealed` whether the hidden suite the evaluation needs is sealed.
export function stackPlanBox({ error, plan, exported, taskId, blocker = "", versions = false, suiteSealed = false }) {
  const view = stackPlanSummary({ plan, exported, taskId, blocker, versions, suiteSealed });
  if (!error) return view;
  return {
    empty: true,
    heading: "Opération non validée",
    lines: [error],
    small: "",
    plan: plan ? view : null,
  };
}

function stackPlanSummary({ plan, exported, taskId, blocker, versions, suiteSealed }) {
  const profile = stackTaskProfile(taskId);
  if (plan) {
    const arrangement = record(plan.arrangement);
    const stages = list(arrangement.stages)
      .map((s) => `${stackRoleLabel(record(s).role)} : ${record(s).identity ?? ""} ${record(s).version ?? ""}`)
      .join(" · ");
    const sealed = record(plan.readiness).artifact_evaluation_ready === true;
    return {
      empty: false,
      heading: `${arrangement.label} · ${costLaneLabel(arrangement.lane)}`,
      lines: [
        `${profile.pageTitle} · juge final Vodavo Dizu 51 checks`,
        stages,
        `${record(plan.run_policy).target_runs} runs visés · holdout ${sealed ? "scellé" : "à sceller"} · kit ${exported ? "exporté" : "non exporté"}`,
      ],
      small: `Intégrité SHA-256 ${shortStackDigest(record(plan.integrity).digest)} · cohérence locale, pas signature de provenance · attribution future déclarée par l'utilisateur`,
    };
  }
  if (!blocker) {
    const construction = suiteSealed
      ? "Le plan ne lance aucun outil. La suite cachée est scellée : scelle l'arrangement, puis exporte son kit."
      : "Le plan ne lance aucun outil. Scelle d'abord la suite cachée pour rendre l'évaluation possible.";
    return {
      empty: true,
      heading: profile.pageTitle,
      lines: [
        profile.mode === "maintenance"
          ? "Le kit contient quatre régressions déclarées à réparer. Il sera jugé par les mêmes 51 checks que la construction, dans un tableau séparé."
          : construction,
      ],
      small: "",
    };
  }
  if (versions) {
    return {
      empty: true,
      heading: "Versions exactes requises",
      lines: ["Renseigne chaque client ou modèle et sa version. Les rôles doivent rester uniques et ordonnés.", blocker],
      small: "",
    };
  }
  return { empty: true, heading: "Arrangement à corriger", lines: [blocker], small: "" };
}

const shortText = (value, max) => typeof value === "string" && [...value].length <= max;
const STAGE_TEXT_LIMITS = Object.freeze({ role: 32, provider: 32, identity: 160, version: 96 });

// The fields a kept arrangement puts back, as the page wrote them: null
// when any is not what the page writes.
function keptFields(fields, taskId) {
  if (!isObject(fields) || fields.taskId !== taskId) return null;
  const texts = [
    [fields.preset, 64],
    [fields.label, 96],
    [fields.targetRuns, 2],
    [fields.monthlyCost, 32],
    [fields.hardwareCost, 32],
  ];
  if (!texts.every(([value, max]) => shortText(value, max))) return null;
  const stages = list(fields.stages);
  if (stages.length < 1 || stages.length > 5) return null;
  const stagesHold = stages.every((stage) => isObject(stage) && Object.entries(STAGE_TEXT_LIMITS).every(([key, max]) => shortText(stage[key], max)));
  if (!stagesHold) return null;
  return {
    taskId,
    preset: fields.preset,
    label: fields.label,
    targetRuns: fields.targetRuns,
    monthlyCost: fields.monthlyCost,
    hardwareCost: fields.hardwareCost,
    stages: stages.map((stage) => ({ role: stage.role, provider: stage.provider, identity: stage.identity, version: stage.version })),
  };
}

// The sealed arrangement kept across a restart, so that a series of runs
// goes on with the same plan and kit: the fields as typed, the plan and its
// export (null before one). Read back, the plan and the export pass their
// checks again and the fields are the plan's track; anything else reads as
// nothing kept. The backend checks the plan again before any run.
export function storedStackArrangement({ fields, plan, exported }) {
  return JSON.stringify({ fields, plan, exported: exported ?? null });
}

export function restoredStackArrangement(text) {
  if (typeof text !== "string") return null;
  let kept;
  try {
    kept = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(kept)) return null;
  const plan = stackPlanResult(kept.plan);
  if (!plan) return null;
  const fields = keptFields(kept.fields, record(plan.task).id);
  if (!fields) return null;
  return { fields, plan, exported: kept.exported === null ? null : stackExportResult(kept.exported, plan) };
}
