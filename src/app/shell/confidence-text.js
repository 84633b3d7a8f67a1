// @ts-check
// The codes of documents and replies as the page says them: confidence,
// compatibility, probe sources, runtimes, agent states, cost lanes and the
// stack compass's reasons and dimensions. JSON documents and stored records
// keep the codes; what is drawn on screen and the summaries written for a
// reader are worded. A value with no entry (already French, or a tool's own
// name such as "nvidia-smi") is shown as it is.
import { stringOnly } from "./values.js";

const CONFIDENCE_LABELS = Object.freeze({
  high: "élevée",
  medium: "moyenne",
  mixed: "mixte",
  low: "faible",
  measured: "mesurée",
  estimated: "estimée",
  unknown: "inconnue",
});

const COMPATIBILITY_LABELS = Object.freeze({
  compatible: "compatible",
  probable: "probable",
  unknown: "à confirmer",
  blocked: "bloqué",
});

const SOURCE_LABELS = Object.freeze({
  not_detected: "non détecté",
});

// Where a model or an agent runs.
const RUNTIME_LABELS = Object.freeze({
  native: "Ollama natif",
  ollama: "Ollama natif",
  ollama_native: "Ollama natif",
  wsl: "Ollama WSL",
  "ollama-wsl": "Ollama WSL",
  ollama_wsl: "Ollama WSL",
  unknown: "runtime inconnu",
});

const ENVIRONMENT_LABELS = Object.freeze({
  windows_native: "Windows",
  linux_native: "Linux",
  wsl_default: "WSL par défaut",
  ollama_native: "Ollama natif",
  ollama_wsl: "Ollama WSL",
  native: "natif",
  wsl: "WSL",
  not_detected: "non détecté",
  unknown: "inconnu",
});

// The states the agent runtime doctor reports for a control or a setting.
const AGENT_STATE_LABELS = Object.freeze({
  ready: "prêt",
  running: "actif",
  stopped: "arrêté",
  unavailable: "indisponible",
  timeout: "délai dépassé",
  unknown: "inconnu",
  not_detected: "non détecté",
  not_inspected: "non inspecté",
  not_required: "non requis",
  not_run: "non lancé",
  not_run_network_consent_required: "non lancé, consentement réseau requis",
  clear: "aucun avis connu",
  logged_in: "connecté",
  not_logged_in: "non connecté",
  disabled_compatible: "désactivé, compatible",
  incompatible_known: "incompatible connu",
  provider_managed: "géré par le fournisseur",
  not_live_tested: "non testé en direct",
  local_loopback: "local (127.0.0.1)",
  custom_endpoint: "point d'accès personnalisé",
  subscription_oauth: "abonnement (OAuth)",
  managed_subscription: "abonnement géré",
  api_or_managed: "API ou service géré",
  attention: "à surveiller",
});

// Where Ollama placed a model, and how the page knows it.
const PLACEMENT_LABELS = Object.freeze({
  cpu: "CPU",
  gpu: "GPU",
  hybrid: "CPU et GPU",
  unknown: "placement inconnu",
});

const EVIDENCE_SOURCE_LABELS = Object.freeze({
  ollama_api_ps: "allocation lue par Ollama",
  not_measured: "non mesurée",
});

// The task family a stack track's runs are compared within.
const TASK_FAMILY_LABELS = Object.freeze({
  greenfield_browser_game: "jeu navigateur neuf",
  maintenance_browser_game: "jeu navigateur à réparer",
});

// Where a scan came from: this program's own scan is the local one.
const SCAN_SOURCE_LABELS = Object.freeze({
  "tarvelo-desktop-app": "local",
});

const COST_LANE_LABELS = Object.freeze({
  local: "local",
  hybrid: "hybride",
  subscription: "abonnement",
});

// Why the stack compass leaves an arrangement or a lens out, and the
// dimensions its frontiers weigh.
const COMPASS_LABELS = Object.freeze({
  five_accepted_runs_required: "cinq runs acceptés requis",
  five_conclusive_attempts_required: "cinq tentatives conclusives requises",
  objective_quality_gate_not_met: "seuil de qualité objective non franchi",
  wall_clock_median_missing: "durée médiane absente",
  autonomy_median_missing: "autonomie médiane absente",
  observed_reliability_missing: "fiabilité observée absente",
  exact_worker_versions_missing: "versions exactes des outils absentes",
  two_monthly_arrangements_required: "deux arrangements mensuels requis",
  unknown_declared_monthly_commitment: "engagement mensuel déclaré inconnu",
  metric_missing: "mesure absente",
  objective_quality: "qualité objective",
  wall_clock_speed: "durée réelle",
  human_help: "aide humaine",
  monthly_subscription: "abonnement mensuel",
  autonomy: "autonomie",
  observed_reliability: "fiabilité observée",
  declared_monthly_commitment: "engagement mensuel déclaré",
  observed_marginal_cost: "coût marginal observé",
});


const worded = (table, value, missing) => {
  const code = stringOnly(value).trim();
  if (!code) return missing;
  return Object.hasOwn(table, code) ? table[code] : code;
};

export const confidenceLabel = (value) => worded(CONFIDENCE_LABELS, value, "inconnue");
export const compatibilityLabel = (value) => worded(COMPATIBILITY_LABELS, value, "à confirmer");
export const probeSourceLabel = (value) => worded(SOURCE_LABELS, value, "source inconnue");
export const runtimeKindLabel = (value) => worded(RUNTIME_LABELS, value, "runtime inconnu");
export const environmentLabel = (value) => worded(ENVIRONMENT_LABELS, value, "inconnu");
export const agentStateLabel = (value) => worded(AGENT_STATE_LABELS, value, "inconnu");
export const costLaneLabel = (value) => worded(COST_LANE_LABELS, value, "coût inconnu");
export const compassCodeLabel = (value) => worded(COMPASS_LABELS, value, "");
export const placementLabel = (value) => worded(PLACEMENT_LABELS, value, "placement inconnu");
export const evidenceSourceLabel = (value) => worded(EVIDENCE_SOURCE_LABELS, value, "non mesurée");
export const taskFamilyLabel = (value) => worded(TASK_FAMILY_LABELS, value, "famille inconnue");
export const scanSourceLabel = (value) => worded(SCAN_SOURCE_LABELS, value, "local");
