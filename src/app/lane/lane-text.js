// @ts-check
// The action lane as the page describes it: the start request that freezes
// the client, the allowed models and the report; the client configuration;
// the labels and lines of a request card; what the panel shows and which
// controls work. Pure functions of their arguments: the token only ever
// lives in the lane record passed in, and the configurations name only the
// environment variable the client reads it from.
import {
  LOCAL_ACTION_APPROVAL_SCHEMA,
  LOCAL_ACTION_EXECUTION_SCHEMA,
  LOCAL_ACTION_LANE_CANCELLED_BY_USER,
  LOCAL_ACTION_LANE_SCHEMA,
  LOCAL_ACTION_LANE_START_SCHEMA,
  LOCAL_ACTION_LANE_TTL_SECONDS,
  LOCAL_ACTION_REJECTION_SCHEMA,
  LOCAL_ACTION_TOOL_NAMES,
} from "../constants.js";
import { isOllamaModelInstalled, modelLabel, normalizeOllamaRef, ollamaActionRef } from "../ollama/model-refs.js";
import { actionableOllamaRef, defaultOllamaRuntime, extractModels, modelRuntimeFromSource } from "../ollama/model-scan-facts.js";
import { benchmarkTimeoutSeconds, modelInstallSizeBudget } from "../ollama/model-budget.js";
import { localCapabilityBridgeIsRunning, remainingMinutes } from "../mcp/bridge-text.js";
import { agentClientIds, agentClientLabels, mcpClientConfigText } from "../mcp/client-config.js";
import { stringOnly } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";
import { readMeasure } from "../benchmark/benchmark-text.js";

/** @typedef {import("../page-facts.js").ModelFacts} ModelFacts */
/**
 * The report the lane may hand out: the note as last generated, and when
 * (Unix milliseconds, 0 before one).
 * @typedef {{ markdown: string, generatedAt: number }} LaneReport
 */

export const MAX_ALLOWED_MODELS = 96;
export const START_FIRST = "Démarre d'abord la Local Action Lane";
export const DESTINATION_LABELS = Object.freeze({
  app_data: "Dossier sécurisé Kelvanor",
  downloads: "Téléchargements / Kelvanor",
});

// Keyed by the client select's option values. The id and the label both
// name the system the client runs on, the scan's own.
const CLIENTS = Object.freeze({
  codex: { id: (scan) => agentClientIds(scan).codex, label: (scan) => agentClientLabels(scan).codex },
  claude: { id: (scan) => agentClientIds(scan).claude, label: (scan) => agentClientLabels(scan).claude },
  other: { id: () => "local-mcp-client", label: () => "Client MCP local" },
});
const OTHER_CLIENT_OPTION = "Autre client MCP local";

const STATE_LABELS = Object.freeze({
  awaiting_human: "En attente de votre décision",
  approved: "Autorisé pendant 2 minutes",
  executing: "Exécution en cours",
  completed: "Terminé",
  failed: "Échec borné",
  rejected: "Refusé",
  cancelled: "Annulé par le client",
  expired: "Autorisation expirée",
});

const ACTION_LABELS = Object.freeze({
  install_model: "Installer un modèle Ollama",
  benchmark_model: "Benchmarker un modèle installé",
  export_report: "Exporter le rapport figé",
});

export const IDLE_QUEUE = "Aucune file active. Le jeton, les demandes et les capacités restent uniquement en mémoire.";
export const WAITING_QUEUE = "En attente d'une demande préparée par le client local.";


function own(table, key) {
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

export function localActionLaneIsRunning(lane, nowMs) {
  return localCapabilityBridgeIsRunning(lane, nowMs);
}

// The select's value as one of the three clients; anything else is Codex.
export function localActionClientChoice(value) {
  return own(CLIENTS, value) ? value : "codex";
}

export function localActionClient(value, scan) {
  const { id, label } = CLIENTS[localActionClientChoice(value)];
  return { id: id(scan), label: label(scan) };
}

// The client select's option texts for this machine, by option value.
export function localActionClientOptionTexts(scan) {
  return { ...agentClientLabels(scan), other: OTHER_CLIENT_OPTION };
}

export function localActionExportDestination(value) {
  return value === "downloads" ? "downloads" : "app_data";
}

// The models the client may act on: installed models first, in scan order,
// then the compatibility answer's chat models; one entry per model and
// runtime, the later addition winning but keeping the first place.
/** @param {ModelFacts} facts */
export function localActionAllowedModels(facts) {
  const entries = new Map();
  const add = (ref, runtime, installed) => {
    const model = ollamaActionRef(facts, ref);
    if (!model) return;
    const where = runtime === "wsl" || runtime === "ollama-wsl" ? "wsl" : "native";
    const key = `${normalizeOllamaRef(model)}::${where}`;
    const budget = modelInstallSizeBudget(facts, model);
    entries.set(key, {
      model,
      runtime: where,
      installed: Boolean(installed) || entries.get(key)?.installed === true,
      estimated_download_gb: budget.estimated_download_gb,
      estimated_upper_gb: budget.estimated_upper_gb,
      required_free_gb: budget.required_free_gb,
      benchmark_timeout_seconds: benchmarkTimeoutSeconds(facts, model),
    });
  };
  const installed = Array.isArray(facts?.scan?.installed_models) ? facts.scan.installed_models : [];
  for (const record of installed) {
    add(modelLabel(record), modelRuntimeFromSource(record?.source !== undefined ? record.source : record?.runtime), true);
  }
  const compatibility = facts?.compatibility?.compatibility ?? facts?.compatibility ?? {};
  for (const entry of extractModels(compatibility)) {
    const ref = actionableOllamaRef(facts, entry);
    if (ref) add(ref, defaultOllamaRuntime(facts, ref), isOllamaModelInstalled(facts, ref));
  }
  return [...entries.values()].slice(0, MAX_ALLOWED_MODELS);
}

// The machine part of an export's file name: lower case, runs of other
// characters as one hyphen, no hyphen at either end, 40 characters.
export function localActionMachineSlug(machineKey) {
  const slug = String(machineKey ?? "")
    .toLowerCase()
    .replace(/[^a-z0-9_-]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 40);
  return slug || "machine";
}

// The report as the page generated it, frozen for export; null when none.
/**
 * @param {LaneReport} report
 * @param {unknown} machineKey
 * @param {unknown} destination
 * @param {number} nowMs
 */
export function localActionExportSnapshot(report, machineKey, destination, nowMs) {
  const content = String(report?.markdown ?? "").trim();
  if (!report?.generatedAt || !content) return null;
  const stamp = new Date(nowMs).toISOString().replace(/\D/g, "").slice(0, 14);
  return {
    format: "markdown",
    filename: `kelvanor-${localActionMachineSlug(machineKey || "machine")}-${stamp}.md`,
    destination: localActionExportDestination(destination),
    content,
  };
}

/**
 * @param {ModelFacts} facts
 * @param {LaneReport} report
 * @param {{ client?: unknown, destination?: unknown, nowMs: number }} choices
 */
export function localActionLaneStartPayload(facts, report, { client, destination, nowMs }) {
  return {
    schema: LOCAL_ACTION_LANE_START_SCHEMA,
    client: localActionClient(client, facts.scan),
    allowed_models: localActionAllowedModels(facts),
    export_snapshot: localActionExportSnapshot(report, facts.scan?.machine_key, destination, nowMs),
    ttl_seconds: LOCAL_ACTION_LANE_TTL_SECONDS,
  };
}

export function localActionLaneClientConfig(lane, client, nowMs) {
  if (!localActionLaneIsRunning(lane, nowMs) || !stringOnly(lane.mcp_url)) throw new Error(START_FIRST);
  return mcpClientConfigText({
    client: localActionClientChoice(client),
    server: "kelvanor_actions",
    url: lane.mcp_url,
    tokenVariable: "KELVANOR_LOCAL_ACTION_TOKEN",
  });
}

export function localActionLaneToken(lane, nowMs) {
  if (!localActionLaneIsRunning(lane, nowMs) || !stringOnly(lane.token)) throw new Error(START_FIRST);
  return lane.token;
}

export function localActionStateLabel(value) {
  return own(STATE_LABELS, value) ?? (String(value ?? "") || "Inconnu");
}

export function localActionLabel(value) {
  return own(ACTION_LABELS, value) ?? (String(value ?? "") || "Action locale");
}

function gigabytes(value, missing) {
  return value === null || value === undefined ? missing : `${frenchFigure(value)} Go`;
}

export function localActionTargetLines(request) {
  const plan = request?.plan && typeof request.plan === "object" ? request.plan : {};
  const target = plan.target ?? {};
  const preflight = plan.preflight ?? {};
  const limits = plan.limits ?? {};
  if (request?.action === "export_report") {
    return [
      `Fichier : ${target.filename || "rapport.md"}`,
      `Destination : ${target.destination === "downloads" ? DESTINATION_LABELS.downloads : DESTINATION_LABELS.app_data}`,
      `Contenu figé : SHA-256 ${String(target.content_sha256 ?? "").slice(0, 16)}…`,
    ];
  }
  const lines = [`Modèle : ${target.model || "inconnu"}`, `Runtime : ${target.runtime === "wsl" ? "Ollama WSL" : "Ollama natif"}`];
  if (request?.action === "install_model") {
    lines.push(`Téléchargement haut : ${gigabytes(preflight.estimated_upper_gb, "inconnu")}`);
    lines.push(
      preflight.native_preflight_required_before_execution === true
        ? "Runtime et espace disque : contrôlés après la confirmation système, avant tout téléchargement"
        : `Espace libre : ${gigabytes(preflight.storage_free_gb, "non mesuré")}`,
    );
  } else if (request?.action === "benchmark_model") {
    lines.push(`Délai maximal : ${limits.timeout_seconds ?? 45} s`, "Téléchargement : aucun");
  }
  return lines;
}

function figure(value) {
  return value === null || value === undefined ? "--" : frenchFigure(value);
}

function resultLine(request) {
  const result = request?.result && typeof request.result === "object" ? request.result : {};
  if (request?.state === "failed") return "Le noyau a arrêté ou refusé l'opération.";
  if (request?.state !== "completed") return "";
  if (request.action === "benchmark_model") {
    return `${figure(result.estimated_tokens_per_second)} tok/s · ${figure(result.elapsed_ms)} ms`;
  }
  if (request.action === "export_report") return `${result.bytes_written ?? 0} octets écrits`;
  if (request.action === "install_model") return `${figure(result.elapsed_ms)} ms`;
  return "";
}

const DECISIONS = Object.freeze({
  awaiting_human: {
    note: "Le bouton ouvre une boîte de dialogue du système avec la cible et le SHA-256. Aucun script de cette page ne peut fournir la décision à la place de l'utilisateur.",
    buttons: [
      ["Vérifier et autoriser", "data-local-action-approve"],
      ["Refuser", "data-local-action-reject"],
    ],
  },
  approved: {
    note: "Une seconde boîte de dialogue système est obligatoire avant de consommer la capacité.",
    buttons: [
      ["Confirmer l'exécution", "data-local-action-execute"],
      ["Révoquer", "data-local-action-reject"],
    ],
  },
});

// What one request card shows, top to bottom; every text is outside data
// and goes into the page as text.
export function localActionRequestCard(request) {
  const digest = stringOnly(request?.plan_sha256);
  const plan = digest ? `Plan SHA-256 ${digest.slice(0, 12)}…${digest.slice(-8)}` : "empreinte absente";
  const decision = own(DECISIONS, request?.state);
  const stateName = String(request?.state ?? "");
  return {
    className: /^[a-z_]+$/.test(stateName) ? `local-action-request ${stateName}` : "local-action-request",
    title: localActionLabel(request?.action),
    // The lane's client label is the page's own choice, so it cannot say
    // who asked; only the name the MCP client gave itself does.
    client: [stringOnly(request?.mcp_client_name), String(request?.request_id ?? "")].filter(Boolean).join(" · "),
    state: localActionStateLabel(request?.state),
    targets: localActionTargetLines(request),
    plan: `${plan} · aucune approbation ni exécution disponible par MCP`,
    result: resultLine(request),
    decision: decision
      ? { note: decision.note, buttons: decision.buttons.map(([label, attribute]) => ({ label, attribute, value: String(request.request_id ?? "") })) }
      : null,
  };
}

// How long the lane stays readable once an action closed it (the backend's
// grace, as long as an approval lasts).
export const LANE_CLOSING_GRACE_MS = 120_000;

// After the lane closed on its outcome, the card the user pressed stays with
// its result, and says until when the client can still read it.
export function closedLaneNote(outcome, nowMs) {
  const left = Number(outcome?.updated_at_ms || 0) + LANE_CLOSING_GRACE_MS - nowMs;
  if (left <= 0) return "Voie d'action fermée après cette action.";
  return `Voie d'action fermée après cette action · son client MCP peut encore lire ce résultat final pendant ${remainingMinutes(
    Number(outcome.updated_at_ms) + LANE_CLOSING_GRACE_MS,
    nowMs,
  )} min.`;
}

// The status line while an executed request runs: what runs and for how
// long, from the moment the lane marked it executing.
export function localActionExecutionProgress(request, nowMs) {
  if (request?.state !== "executing") return "";
  const seconds = Math.max(0, Math.floor((nowMs - Number(request.updated_at_ms || nowMs)) / 1000));
  const model = stringOnly(request?.plan?.target?.model) || "modèle inconnu";
  const what =
    request.action === "install_model"
      ? `Installation de ${model}`
      : request.action === "benchmark_model"
        ? `Benchmark de ${model}`
        : "Export du rapport figé";
  return `${what} en cours dans la Local Action Lane · ${seconds} s`;
}

// The panel's state line, box, queue and controls: the first case that
// applies decides the line and the box. `outcome` is the request the user
// last executed, shown once no lane runs.
export function localActionLanePanelView({ lane, requests, native, hasScan, passportCurrent, nowMs, outcome = null }) {
  const running = localActionLaneIsRunning(lane, nowMs);
  const buttons = {
    start: Boolean(native) && Boolean(passportCurrent) && !running,
    config: running && Boolean(stringOnly(lane.mcp_url)),
    token: running && Boolean(stringOnly(lane.token)),
    refresh: Boolean(native) && running,
    stop: Boolean(native) && running && !lane.executing_request_id,
  };
  const list = Array.isArray(requests) ? requests : [];
  const closedOn = outcome && typeof outcome === "object" && !running ? outcome : null;
  const queue = closedOn
    ? { empty: false, text: "", cards: [localActionRequestCard(closedOn)], note: closedLaneNote(closedOn, nowMs) }
    : !running
    ? { empty: true, text: IDLE_QUEUE, cards: [] }
    : list.length === 0
      ? { empty: true, text: WAITING_QUEUE, cards: [] }
      : { empty: false, text: "", cards: list.map(localActionRequestCard) };
  const view = (badge, lines, empty = true) => ({ running, badge, box: { empty, lines }, queue, buttons, selectsLocked: running });
  // A test record is drawn as the shell's would be, also in the browser.
  if (!native && lane?.test_mode !== true) return view("app native requise", ["Cette voie d'action existe uniquement dans l'application Windows/Linux."]);
  // A lane found running after a reload shows as running even before a new
  // scan: the user must see that a client can still prepare requests.
  if (!hasScan && !running) return view("scan requis", ["Scanne la machine avant de figer les modèles et runtimes autorisés."]);
  if (!passportCurrent && !running) {
    return view("instantané requis", ["Génère un instantané à jour. La voie d'action reste arrêtée par défaut."]);
  }
  if (!running) {
    return view("désactivée", [
      "Installation d'une référence validée, benchmark d'un modèle déjà installé ou export du rapport figé. L'IA prépare ; deux décisions système distinctes restent humaines.",
    ]);
  }
  const tools = Array.isArray(lane.mcp_tools) ? lane.mcp_tools.length : LOCAL_ACTION_TOOL_NAMES.length;
  return view(
    `active · ${remainingMinutes(lane.expires_at_ms, nowMs)} min`,
    [
      `${stringOnly(lane.client_label) || stringOnly(lane.client_id)} peut préparer des demandes.`,
      `${tools} outils MCP · 127.0.0.1 · file en mémoire · aucune sonde ni exécution pendant la préparation.`,
      "Une autorisation est liée au plan, au client et à cette session, valable 2 minutes et consommable une fois.",
    ],
    false,
  );
}

// The start reply the page keeps: the lane's schema, running, a token.
export function acceptLaneStartReply(reply) {
  if (reply?.schema !== LOCAL_ACTION_LANE_SCHEMA || reply.running !== true || !stringOnly(reply.token)) {
    throw new Error("réponse native incomplète");
  }
  return { ...reply, token_persisted: false, queue_persisted: false };
}

export function laneStartFailureStatus(message) {
  if (String(message).includes(LOCAL_ACTION_LANE_CANCELLED_BY_USER)) {
    return ["Ouverture de la Local Action Lane annulée. Aucun port ni jeton créé.", "warn"];
  }
  return [`Local Action Lane impossible : ${message}`, "error"];
}

// A running status laid over the kept lane, so the start's token survives;
// a lane found running without one (after a reload) is kept without token.
export function mergeLaneStatus(lane, status) {
  if (status?.running !== true) return null;
  return lane ? { ...lane, ...status } : { ...status, token: "" };
}

export function localActionDecisionRequest(kind, request) {
  const ids = { request_id: String(request?.request_id ?? ""), plan_sha256: String(request?.plan_sha256 ?? "") };
  if (kind === "approve") return { schema: LOCAL_ACTION_APPROVAL_SCHEMA, ...ids };
  if (kind === "reject") return { schema: LOCAL_ACTION_REJECTION_SCHEMA, ...ids, reason: "human_rejected" };
  return { schema: LOCAL_ACTION_EXECUTION_SCHEMA, ...ids };
}

export function ledgerRecorded(reply) {
  return reply?.ledger?.appended === true || reply?.ledger?.duplicate === true;
}

// A lane benchmark as the page's current benchmark: the runner's whole
// measure, the one the benchmark button also gets, on the target's model and
// runtime and this machine, read by the one reader of measures. A run that
// came back without a measure (the model was gone, the run was interrupted)
// is a failed run with the lane's reason.
export function laneBenchmarkRecord(reply, machineKey, nowMs) {
  const target = reply?.request?.plan?.target ?? {};
  const measured = reply?.benchmark_result;
  const base =
    measured && typeof measured === "object" && !Array.isArray(measured)
      ? measured
      : {
          success: false,
          error: stringOnly(reply?.message) || "Benchmark Local Action Lane interrompu.",
          elapsed_ms: 0,
          estimated_tokens: 0,
          estimated_tokens_per_second: 0,
          measurement_source: "unavailable",
          created_at_ms: nowMs,
          prompt: "",
          output_preview: "",
        };
  return readMeasure({
    ...base,
    model: stringOnly(target.model) || stringOnly(base.model),
    runtime: stringOnly(target.runtime) || "native",
    machine_key: String(machineKey ?? ""),
    execution_mode: stringOnly(base.execution_mode) || "auto",
  });
}

// The execution's status line: the reply's message, in ok or error when the
// receipt reached the ledger, else marked unwritten in warn.
export function executionStatus(reply) {
  const success = reply?.success === true;
  const message = stringOnly(reply?.message) || (success ? "Action locale terminée" : "Action locale terminée avec erreur");
  if (ledgerRecorded(reply)) return [message, success ? "ok" : "error"];
  return [`${message} · reçu Ledger non écrit`, "warn"];
}

