// @ts-check
// The work card composer panel's rules, without the page: the compile
// request, the acceptance of an answer, the button states, the panel's case
// with its plan summary, and the Markdown summary. The local context goes
// into the request only; nothing here keeps or prints it.
import { isObject } from "../shell/values.js";
import { labelOf, missingLabel, shortDigest, textList } from "./workstack-labels.js";

export const COMPILE_REQUEST_SCHEMA = "kelvanor.workstack_compile_request.v1";
export const COMPILE_RESULT_SCHEMA = "kelvanor.workstack_compile_result.v1";
export const INCOMPLETE_COMPILE_ANSWER = "réponse native incomplète";

export const WORKSTACK_PRIORITIES = [
  ["balanced", "Équilibrée"],
  ["quality", "Qualité"],
  ["speed", "Vitesse"],
  ["cost", "Coût"],
  ["privacy", "Confidentialité"],
];

const PRIORITY_LABELS = Object.fromEntries(WORKSTACK_PRIORITIES);

const BLOCKER_LABELS = {
  context: "contexte manquant",
  acceptance_checks: "critères d'acceptation manquants",
  permission_boundary: "limites d'autorisation manquantes",
  card_not_ready_for_agent: "carte hors de Ready for Agent",
};

const ROLE_LABELS = {
  human_owner: "Propriétaire humain",
  planner: "Planificateur",
  worker: "Exécutant",
  independent_verifier: "Vérificateur indépendant",
};

const ACTION_LABELS = {
  confirm_scope: "Confirmer le périmètre",
  produce_bounded_plan: "Produire un plan borné",
  produce_isolated_patch_or_artifact: "Produire dans un espace isolé",
  rerun_acceptance_checks: "Relancer les critères d'acceptation",
  approve_merge_or_delivery: "Approuver la fusion ou la livraison",
};

const STAGE_STATUS_LABELS = { required: "requis", not_started: "non démarré" };

export const priorityLabel = (priority) => labelOf(PRIORITY_LABELS, priority);
export const blockerLabel = (code) => labelOf(BLOCKER_LABELS, code);

// The card of `sourceKey` in the held observer result, as a deep copy; null
// when the snapshot has no such card.
export function findSnapshotCard(observerResult, sourceKey) {
  const cards = isObject(observerResult?.snapshot) && Array.isArray(observerResult.snapshot.cards) ? observerResult.snapshot.cards : [];
  const card = cards.find((entry) => isObject(entry) && entry.source_key === String(sourceKey ?? ""));
  return card ? structuredClone(card) : null;
}

export function cardPreparedStatus(card) {
  const name = typeof card.name === "string" && card.name ? card.name : card.source_key;
  return `Carte préparée : ${name}`;
}

export function compileRequest(card, localContext, priority) {
  return {
    schema: COMPILE_REQUEST_SCHEMA,
    card,
    local_context: typeof localContext === "string" ? localContext : "",
    priority: priority || "balanced",
  };
}

export function acceptCompileResult(answer) {
  if (!isObject(answer) || answer.schema !== COMPILE_RESULT_SCHEMA || answer.execution_started === true || !isObject(answer.plan)) {
    throw new Error(INCOMPLETE_COMPILE_ANSWER);
  }
  return answer;
}

export function planIsReady(result) {
  return isObject(result?.plan?.readiness) && result.plan.readiness.ready === true;
}

export function compiledStatus(result) {
  return planIsReady(result) ? ["Plan Workstack prêt pour validation humaine", "ok"] : ["Plan compilé mais bloqué", "warn"];
}

export function composerButtons({ hasInvoke, busy, card, result, error }) {
  return {
    compile: Boolean(hasInvoke) && !busy && isObject(card),
    copy: isObject(result?.plan),
    clear: !busy && (isObject(card) || isObject(result) || Boolean(error)),
  };
}

// The card slot: a hint without a card, else its name and contract line.
export function selectedCardView(card) {
  if (!isObject(card)) return { empty: true, text: "Choisis “Préparer” sur une carte Ready for Agent du Board Observer." };
  const contract = isObject(card.contract) ? card.contract : {};
  const missing = textList(contract.missing);
  const state =
    contract.status === "complete" ? "contrat complet" : `incomplet : ${missing.length ? missing.map(missingLabel).join(", ") : "à vérifier"}`;
  return {
    empty: false,
    name: typeof card.name === "string" && card.name ? card.name : "Carte sans titre",
    detail: `${typeof card.source_key === "string" ? card.source_key : ""} · ${state}`,
  };
}

const stagesOf = (plan) => (Array.isArray(plan?.stages) ? plan.stages.filter(isObject) : []);
const blockersOf = (plan) => textList(plan?.readiness?.blockers);

export function planSummary(plan) {
  const blockers = blockersOf(plan);
  return {
    id: typeof plan.workstack_id === "string" && plan.workstack_id ? plan.workstack_id : "Workstack draft",
    scope: `${priorityLabel(plan.routing?.priority ?? "balanced")} · plan uniquement · gate humaine obligatoire`,
    digest: `SHA-256 ${shortDigest(plan.integrity?.digest)}`,
    blockers: blockers.length
      ? `Bloqué : ${blockers.map(blockerLabel).join(" · ")}`
      : "Aucun blocage contractuel. Aucune exécution lancée ; une validation humaine reste obligatoire.",
    blocked: blockers.length > 0,
    stages: stagesOf(plan).map((stage, index) => ({
      role: `${index + 1}. ${labelOf(ROLE_LABELS, stage.role)}`,
      action: labelOf(ACTION_LABELS, stage.action),
      status: stage.enabled === true ? labelOf(STAGE_STATUS_LABELS, stage.status) : "après validation",
    })),
  };
}

// The first case that holds, as the state line and the plan box show it.
export function composerPanelView({ hasInvoke, busy, error, card, result }) {
  if (!isObject(card)) {
    return { kind: "empty", state: "aucune carte", text: "Le plan restera bloqué si les critères d'acceptation ou les limites d'autorisation manquent dans la carte." };
  }
  if (!hasInvoke && !(isObject(result) && result.test_mode === true)) {
    return { kind: "native", state: "app native requise", text: "La compilation signée est disponible uniquement dans l'application Windows/Linux." };
  }
  if (busy) {
    return { kind: "busy", state: "compilation", text: "Compilation du plan local. Aucun agent, worktree, appel cloud ou changement de board n'est lancé." };
  }
  if (error) return { kind: "error", state: "plan refusé", title: "Workstack non compilée", text: String(error) };
  if (!isObject(result?.plan)) {
    return { kind: "ready", state: "prêt à compiler", text: "Choisis une priorité puis compile. Le contexte optionnel sera remplacé par son empreinte SHA-256 dans le plan." };
  }
  return { kind: "plan", state: planIsReady(result) ? "prêt pour validation" : "bloqué", summary: planSummary(result.plan) };
}

export function workstackJsonText(result) {
  return `${JSON.stringify(result, null, 2)}\n`;
}

export function workstackMarkdown(result) {
  const plan = isObject(result?.plan) ? result.plan : {};
  const text = (value, fallback) => (typeof value === "string" && value ? value : fallback);
  const blockers = blockersOf(plan);
  const lines = [
    `# Workstack ${text(plan.workstack_id, "draft")}`,
    "",
    `- Objectif : ${text(plan.objective?.title, "non renseigné")}`,
    `- Source : ${text(plan.source?.source_key, "inconnue")}`,
    `- Statut : ${text(plan.status, "inconnu")}`,
    `- Priorité : ${priorityLabel(plan.routing?.priority ?? "balanced")}`,
    "- Exécution : désactivée",
    "- Contexte brut exporté : non",
    "- Gate humaine : obligatoire",
    `- Blocages : ${blockers.length ? blockers.map(blockerLabel).join(" ; ") : "aucun"}`,
    "",
    "## Étapes",
    ...stagesOf(plan).map(
      (stage, index) =>
        `${index + 1}. ${[labelOf(ROLE_LABELS, stage.role), labelOf(ACTION_LABELS, stage.action), labelOf(STAGE_STATUS_LABELS, stage.status)].join(" · ")}`,
    ),
    "",
    `SHA-256 : ${text(plan.integrity?.digest, "non disponible")}`,
  ];
  return lines.join("\n");
}
