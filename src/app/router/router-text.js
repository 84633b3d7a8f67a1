// @ts-check
// The capability router panel's words: the request the page sends, the
// check it runs on the reply, the labels, the panel's cases and the Markdown
// summary. Pure functions of a result, a scan and the panel's state, so node
// tests read exactly what the panel shows.
import { modelLabel } from "../ollama/model-refs.js";
import { isObject, list, record, textOf } from "../shell/values.js";
import { environmentLabel } from "../shell/confidence-text.js";

export const CAPABILITY_ROUTER_REQUEST_SCHEMA = "kelvanor.capability_router_request.v1";
export const CAPABILITY_ROUTER_RESULT_SCHEMA = "kelvanor.capability_router_result.v1";

export const OBJECTIVE_LABELS = Object.freeze({
  general: "Générale",
  code: "Code",
  audit: "Audit",
  writing: "Rédaction",
  research: "Recherche",
});

const STATUS_LABELS = Object.freeze({
  proposal_complete: "proposition complète",
  proposal_partial: "proposition partielle",
  workstack_blocked: "Workstack bloquée",
  no_eligible_capability: "aucun exécutant éligible",
});

const ROLE_LABELS = Object.freeze({
  human_owner: "Propriétaire humain",
  planner: "Planificateur",
  worker: "Exécutant",
  independent_verifier: "Vérificateur indépendant",
});

// A value outside a table is shown as it is.
const labelFrom = (table) => (value) => (Object.prototype.hasOwnProperty.call(table, value) ? table[value] : textOf(value));
export const objectiveLabel = labelFrom(OBJECTIVE_LABELS);
export const routingStatusLabel = labelFrom(STATUS_LABELS);
export { environmentLabel };
export const roleLabel = labelFrom(ROLE_LABELS);

export const OBJECTIVE_OPTIONS = Object.freeze(Object.entries(OBJECTIVE_LABELS));

function sizeOf(value) {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value === "string" && value.trim() !== "") {
    const parsed = Number(value);
    return Number.isFinite(parsed) ? parsed : null;
  }
  return null;
}

// Every model of the last scan, in order, as the router reads it.
export function capabilityRouterInstalledModels(scan) {
  return list(record(scan).installed_models)
    .filter((model) => model !== null && model !== undefined)
    .map((model) => ({
      model_ref: modelLabel(model),
      runtime: model.source || model.runtime || "ollama",
      size_gb: sizeOf(model.size_gb),
    }))
    .filter((model) => model.model_ref);
}

// Whether a new scan changes what the routing was asked from: a rescan of
// the same models leaves the routing, and everything proved on it, standing.
export function capabilityRouterScanChanged(before, after) {
  return JSON.stringify(capabilityRouterInstalledModels(before)) !== JSON.stringify(capabilityRouterInstalledModels(after));
}

export function capabilityRouterRequest(plan, objective, scan) {
  return {
    schema: CAPABILITY_ROUTER_REQUEST_SCHEMA,
    workstack: plan,
    objective_kind: objective || "general",
    installed_models: capabilityRouterInstalledModels(scan),
    include_wsl: true,
    timeout_seconds: 4,
  };
}

// The page's own check of a reply before it keeps it.
export function acceptCapabilityRouterResult(result) {
  const r = record(result);
  const ok =
    r.schema === CAPABILITY_ROUTER_RESULT_SCHEMA &&
    Boolean(r.dry_run) &&
    !r.execution_started &&
    !r.credentials_read &&
    !r.network_called &&
    Boolean(r.routing);
  if (!ok) throw new Error("réponse native non conforme au mode simulation");
  return result;
}

function shortDigest(digest) {
  return digest ? `${digest.slice(0, 14)}…${digest.slice(-8)}` : "indisponible";
}

function digestOf(result) {
  return textOf(record(record(result).integrity).digest);
}

// The probes name native capabilities "linux_native" on Linux, where WSL
// does not exist: its default distribution's rows can only read "absent"
// there and are not shown. A WSL capability that was found means a host
// with WSL, whose absent rows are facts worth showing.
function shownCandidates(candidates) {
  const wsl = (candidate) => record(candidate).environment === "wsl_default";
  const linux = candidates.some((candidate) => record(candidate).environment === "linux_native");
  const wslFound = candidates.some((candidate) => wsl(candidate) && record(candidate).available === true);
  return linux && !wslFound ? candidates.filter((candidate) => !wsl(candidate)) : candidates;
}

function availableCount(candidates) {
  return candidates.filter((candidate) => record(candidate).available === true).length;
}

// The proposal box's content as plain data; the view turns it into nodes.
export function capabilityRouterProposal(result) {
  const r = record(result);
  const routing = record(r.routing);
  const candidates = shownCandidates(list(r.candidates));
  const unresolved = list(routing.unresolved_roles);
  return {
    summary: [
      `${objectiveLabel(textOf(r.objective_kind, "general"))} · simulation uniquement`,
      `${availableCount(candidates)}/${candidates.length} capacité(s) disponible(s) · compte et quota non vérifiés`,
      `Aucun agent lancé · aucun projet lu · SHA-256 ${shortDigest(digestOf(result))}`,
    ],
    unresolved: unresolved.length ? `Non résolu : ${unresolved.map(roleLabel).join(" · ")}` : "",
    assignments: list(routing.assignments).map((item) => {
      const a = record(item);
      return {
        role: a.role ? roleLabel(a.role) : "rôle",
        candidate: textOf(a.candidate_label) || textOf(a.candidate_id) || "non résolu",
        score: `score ${textOf(a.score, "-")} · proposition`,
      };
    }),
    candidates: candidates.map((item) => {
      const c = record(item);
      const environment = environmentLabel(c.environment);
      const available = c.available === true;
      return {
        available,
        label: textOf(c.label) || textOf(c.id) || "Capacité",
        where: c.version ? `${environment} · ${c.version}` : environment,
        state: available ? "détecté" : record(c.evidence).status === "timeout" ? "délai dépassé" : "absent",
      };
    }),
  };
}

// The state line and box of the panel: the first case that applies.
// `panel` = { plan, native, busy, error, result }.
export function capabilityRouterCase(panel) {
  const result = panel.result;
  if (!panel.plan) {
    return {
      word: "plan requis",
      text: "Compile d'abord une Workstack. Le routeur vérifiera ensuite les exécutants disponibles sans leur transmettre la mission.",
    };
  }
  if (!panel.native && !(isObject(result) && result.test_mode)) {
    return {
      word: "app native requise",
      text: "La détection des CLI et modèles locaux est disponible uniquement dans l'application Windows/Linux.",
    };
  }
  if (panel.busy) {
    return { word: "détection locale", text: "Sondes de version bornées en cours. Aucun compte, jeton, projet ou quota n'est inspecté." };
  }
  if (panel.error) return { word: "simulation refusée", error: panel.error };
  if (!result) {
    return {
      word: "prêt à détecter",
      text: "Le résultat proposera Planificateur, Exécutant et Vérificateur indépendant. Aucun agent ne sera lancé.",
    };
  }
  const status = record(record(result).routing).status;
  return { word: status ? routingStatusLabel(status) : "inconnu", proposal: capabilityRouterProposal(result) };
}

export function capabilityRouterMarkdown(result) {
  const r = record(result);
  const routing = record(r.routing);
  const candidates = list(r.candidates);
  const unresolved = list(routing.unresolved_roles);
  const assignments = list(routing.assignments);
  const digest = digestOf(result);
  const lines = [
    `# Capability Router · ${textOf(record(r.workstack_ref).workstack_id) || "Workstack"}`,
    "",
    `- Mission : ${objectiveLabel(textOf(r.objective_kind, "general"))}`,
    `- Statut : ${routing.status ? routingStatusLabel(routing.status) : "inconnu"}`,
    `- Exécutants disponibles : ${availableCount(candidates)}/${candidates.length}`,
    "- Exécution lancée : non",
    "- Jetons ou quotas inspectés : non",
    "- Projet lu ou modifié : non",
    `- Rôles non résolus : ${unresolved.length ? unresolved.map(roleLabel).join(" ; ") : "aucun"}`,
    "",
    "## Affectations proposées",
    ...(assignments.length
      ? assignments.map((item) => {
          const a = record(item);
          return `- ${roleLabel(a.role)} : ${textOf(a.candidate_label)} · score ${textOf(a.score)}`;
        })
      : ["- Aucune affectation"]),
    "",
    "## Capacités détectées",
    ...candidates.map((item) => {
      const c = record(item);
      const found = c.available === true ? `disponible${c.version ? ` · ${c.version}` : ""}` : "absent";
      return `- ${textOf(c.label)} : ${found}`;
    }),
    "",
    `SHA-256 : ${digest || "non disponible"}`,
  ];
  return lines.join("\n");
}
