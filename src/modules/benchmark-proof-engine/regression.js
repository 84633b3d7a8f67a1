// Regression investigation: what a repeated drop against a fixed baseline does
// and does not show. Hypotheses are correlations, never causes.
import { boundedInteger, boundedList, cleanText, isObject, nonNegativeInteger, nullableNumber, record, roundDecimals } from "./values.js";

export const REGRESSION_INVESTIGATION_SCHEMA = "kelvanor.regression_investigation.v1";
const PURCHASE_STATEMENT = "Une corrélation ou une baisse confirmée ne justifie aucun achat.";
const DRIVER_KEYS = ["gpu_driver", "cuda_driver_max", "rocm_version", "vulkan_version"];
const GPU_PATH_KEYS = ["performance_state", "rebar_status", "pcie_link"];
const KEY_PRIORITY = {
  gpu_driver: 1,
  cuda_driver_max: 2,
  rocm_version: 2,
  vulkan_version: 2,
  performance_state: 3,
  pcie_link: 3,
  rebar_status: 3,
  ollama_version: 4,
  app_build: 9,
};

const CONTROL_TESTS = {
  comparison_suspended: [
    "restore_exact_protocol",
    "Rétablir le protocole exact",
    "Rétablir modèle, prompt, runtime, version Ollama et réglages identiques avant toute conclusion.",
    true,
  ],
  repeat_required: [
    "repeat_exact_protocol",
    "Répéter exactement le même benchmark",
    "Ne changer aucun réglage et lancer une seconde mesure comparable avant d'enquêter sur une cause.",
    false,
  ],
  fresh_environment_required: [
    "refresh_scan_then_control_run",
    "Relancer l'analyse puis refaire le même test",
    "Créer un instantané système récent, fermer les charges évitables et refaire le protocole exact sans modifier plusieurs facteurs.",
    true,
  ],
  control_test_ready: [
    "single_variable_control_run",
    "Examiner les changements datés puis tester une seule variable",
    "Relancer l'analyse, garder le protocole exact et ne modifier qu'un seul facteur via sa source officielle avant le run de contrôle.",
    true,
  ],
};
const NO_CONTROL_TEST = ["none", "Aucun test de cause requis", "Conserver la mesure comme nouvelle observation locale.", false];

// Made on the first sort: making a collator loads the locale's collation
// data, which every page load would otherwise pay before the main script.
let collator;
function frenchCompare(left, right) {
  if (!collator) collator = new Intl.Collator("fr");
  return collator.compare(left, right);
}

function priority(key) {
  return Object.prototype.hasOwnProperty.call(KEY_PRIORITY, key) ? KEY_PRIORITY[key] : 8;
}

function persistenceOrder(a, b) {
  return (a.persistence === "persistent" ? 0 : 1) - (b.persistence === "persistent" ? 0 : 1) || b.observed_runs - a.observed_runs;
}

function controlTest(status) {
  const [key, label, instruction, freshScan] = Object.prototype.hasOwnProperty.call(CONTROL_TESTS, status)
    ? CONTROL_TESTS[status]
    : NO_CONTROL_TEST;
  return {
    key,
    label,
    instruction,
    exact_protocol_required: true,
    fresh_scan_required: freshScan,
    one_variable_at_a_time: true,
    machine_mutation_started: false,
    purchase_started: false,
  };
}

function semantics(trendConfirmed) {
  return {
    correlation_is_not_causation: true,
    repeated_signal_is_not_cause: true,
    legacy_environment_is_not_backfilled: true,
    one_variable_control_required: trendConfirmed,
    local_read_only_summary: true,
  };
}

function purchase() {
  return { justified: false, automatic_purchase: false, statement: PURCHASE_STATEMENT };
}

function observedChanges(runs, baselineBounded) {
  if (!baselineBounded) return [];
  const counted = new Map();
  for (const run of runs) {
    if (run.environment_frozen !== true || run.environment_time_bounded !== true) continue;
    const facts = record(run.comparison).changed_facts;
    for (const fact of Array.isArray(facts) ? facts : []) {
      const item = record(fact);
      const key = cleanText(item.key, 80);
      const before = cleanText(item.before, 100);
      const after = cleanText(item.after, 100);
      if (key === "" || before === "" || after === "" || before === after) continue;
      const identity = `${key}|${before}|${after}`;
      const entry = counted.get(identity);
      if (entry) entry.observed_runs += 1;
      else counted.set(identity, { key, label: cleanText(item.label || item.key, 100), before, after, observed_runs: 1 });
    }
  }
  return [...counted.values()]
    .map((change) => ({
      key: change.key,
      label: change.label,
      before: change.before,
      after: change.after,
      observed_runs: change.observed_runs,
      required_runs: runs.length,
      persistence: change.observed_runs === runs.length ? "persistent" : "partial",
      cause_proven: false,
    }))
    .sort((a, b) => persistenceOrder(a, b) || priority(a.key) - priority(b.key) || frenchCompare(a.label, b.label))
    .slice(0, 6);
}

function recurringSignals(runs) {
  const counted = new Map();
  for (const run of runs) {
    const metrics = record(run.comparison).metrics;
    for (const metric of Array.isArray(metrics) ? metrics : []) {
      const item = record(metric);
      if (item.status !== "regression" && item.status !== "watch") continue;
      const key = cleanText(item.key, 80);
      if (key === "") continue;
      let entry = counted.get(key);
      if (!entry) {
        entry = { key, label: cleanText(item.label || item.key, 100), unit: cleanText(item.unit, 24), observed_runs: 0, deltas: [] };
        counted.set(key, entry);
      }
      entry.observed_runs += 1;
      const delta = nullableNumber(item.delta_percent) ?? nullableNumber(item.delta);
      if (delta !== null) entry.deltas.push(delta);
    }
  }
  return [...counted.values()]
    .map((signal) => ({
      key: signal.key,
      label: signal.label,
      unit: signal.unit,
      observed_runs: signal.observed_runs,
      required_runs: runs.length,
      persistence: signal.observed_runs === runs.length ? "persistent" : "partial",
      latest_delta: signal.deltas.length > 0 ? roundDecimals(signal.deltas[signal.deltas.length - 1], 1) : null,
      cause_proven: false,
    }))
    .sort((a, b) => persistenceOrder(a, b) || frenchCompare(a.label, b.label))
    .slice(0, 6);
}

function hypothesis(key, label, confidence, evidence, statement) {
  return { key, label, confidence, evidence: boundedList(evidence, 4, 180), statement: cleanText(statement, 320), cause_proven: false };
}

export function buildRegressionInvestigation(rawInput) {
  const input = record(rawInput);
  const episode = record(input.episode);
  const comparison = isObject(input.comparison) ? input.comparison : null;
  const threshold = boundedInteger(episode.confirmation_threshold, 2, 2, 5);
  const consecutive = nonNegativeInteger(episode.consecutive_regression_runs);
  const regressionRuns = (Array.isArray(input.comparisons) ? input.comparisons : [])
    .map(record)
    .filter((run) => record(run.comparison).comparable === true && record(run.comparison).overall === "regression");
  const considered = consecutive === 0 ? [] : regressionRuns.slice(-consecutive);
  const confirmed = episode.confirmed === true && consecutive >= threshold && considered.length >= threshold;
  const baselineFrozen = input.baseline_environment_frozen === true;
  const baselineBounded = input.baseline_environment_time_bounded === true;
  const frozenRuns = considered.filter((run) => run.environment_frozen === true).length;
  const boundedRuns = considered.filter((run) => run.environment_time_bounded === true).length;
  const complete =
    considered.length > 0 && baselineFrozen && baselineBounded && frozenRuns === considered.length && boundedRuns === considered.length;
  const changes = observedChanges(considered, baselineFrozen && baselineBounded);
  const signals = recurringSignals(considered);

  const hypotheses = [];
  const add = (entry) => {
    if (!hypotheses.some((existing) => existing.key === entry.key)) hypotheses.push(entry);
  };
  const changeEvidence = (keys) =>
    changes.filter((change) => keys.includes(change.key)).map((change) => `${change.label} ${change.before} -> ${change.after}`);
  const persistentChange = (keys) => changes.some((change) => change.persistence === "persistent" && keys.includes(change.key));
  const persistentSignal = (key) => signals.find((signal) => signal.persistence === "persistent" && signal.key === key);
  const signalEvidence = (signal) => [`${signal.label} ${signal.observed_runs}/${signal.required_runs}`];
  if (confirmed && complete && persistentChange(DRIVER_KEYS)) {
    add(
      hypothesis(
        "driver_runtime_change",
        "Changement de chaîne GPU corrélé",
        "correlated_not_proven",
        changeEvidence(DRIVER_KEYS),
        "Le changement de pilote ou d'API GPU est présent sur chaque baisse confirmée, mais cette répétition ne démontre pas qu'il en est la cause.",
      ),
    );
  }
  if (confirmed && complete && persistentChange(GPU_PATH_KEYS)) {
    add(
      hypothesis(
        "gpu_path_change",
        "État du chemin GPU corrélé",
        "correlated_not_proven",
        changeEvidence(GPU_PATH_KEYS),
        "Un état GPU, ReBAR ou PCIe différent accompagne les baisses ; un test à variable unique reste nécessaire.",
      ),
    );
  }
  const offloadSignal = persistentSignal("gpu_offload_percent");
  if (confirmed && offloadSignal) {
    add(
      hypothesis(
        "gpu_allocation_shift",
        "Offload GPU réduit de façon répétée",
        "measured_signal_not_cause",
        signalEvidence(offloadSignal),
        "La part GPU diminue sur chaque run dégradé. C'est un signal mesuré de placement, pas l'explication finale de la baisse.",
      ),
    );
  }
  const thermalSignal = persistentSignal("temperature_c");
  if (confirmed && thermalSignal) {
    add(
      hypothesis(
        "thermal_pressure",
        "Pression thermique répétée",
        "measured_signal_not_throttling_proof",
        signalEvidence(thermalSignal),
        "La température observée augmente avec la baisse, mais un instantané ne prouve pas un throttling continu.",
      ),
    );
  }
  if (confirmed && !complete) {
    add(
      hypothesis(
        "environment_evidence_incomplete",
        "Environnement historique insuffisamment borné",
        "unknown",
        [
          `baseline figée : ${baselineFrozen ? "oui" : "non"}`,
          `baseline temporelle : ${baselineBounded ? "oui" : "non"}`,
          `runs bornés : ${boundedRuns}/${considered.length}`,
        ],
        "La baisse est confirmée, mais les versions et états système ne sont pas assez proches des mesures pour attribuer une hypothèse de changement.",
      ),
    );
  }
  if (confirmed && complete && hypotheses.length === 0) {
    add(
      hypothesis(
        "unobserved_runtime_condition",
        "Condition d'exécution non observée",
        "unknown",
        ["aucun changement persistant capturé"],
        "Charge de fond, cache, pression mémoire ou état thermique non capturé restent possibles ; aucune cause n'est choisie par défaut.",
      ),
    );
  }

  let status = "not_applicable";
  if (comparison && comparison.comparable === false) status = "comparison_suspended";
  else if (confirmed && !complete) status = "fresh_environment_required";
  else if (confirmed) status = "control_test_ready";
  else if (comparison && comparison.overall === "regression") status = "repeat_required";
  else if (comparison && (comparison.overall === "stable" || comparison.overall === "improved")) status = "episode_reset";

  return {
    schema: REGRESSION_INVESTIGATION_SCHEMA,
    investigation_version: "1.0.0",
    status,
    trend_confirmed: confirmed,
    cause_status: "not_proven",
    environment_coverage: {
      baseline_frozen: baselineFrozen,
      baseline_time_bounded: baselineBounded,
      regression_runs: considered.length,
      frozen_runs: frozenRuns,
      time_bounded_runs: boundedRuns,
      complete,
    },
    observed_changes: changes,
    recurring_signals: signals,
    hypotheses: hypotheses.slice(0, 4),
    control_test: controlTest(status),
    purchase: purchase(),
    semantics: semantics(confirmed),
  };
}

export function normalizeRegressionInvestigation(source) {
  if (!isObject(source) || source.schema !== REGRESSION_INVESTIGATION_SCHEMA) return null;
  const coverage = record(source.environment_coverage);
  const list = (value, max) => (Array.isArray(value) ? value.slice(0, max).map(record) : []);
  const persistence = (value) => cleanText(value, 24);
  const test = record(source.control_test);
  const trendConfirmed = source.trend_confirmed === true;
  return {
    schema: source.schema,
    investigation_version: cleanText(source.investigation_version, 24) || "1.0.0",
    status: cleanText(source.status, 48) || "not_applicable",
    trend_confirmed: trendConfirmed,
    cause_status: "not_proven",
    environment_coverage: {
      baseline_frozen: coverage.baseline_frozen === true,
      baseline_time_bounded: coverage.baseline_time_bounded === true,
      regression_runs: nonNegativeInteger(coverage.regression_runs),
      frozen_runs: nonNegativeInteger(coverage.frozen_runs),
      time_bounded_runs: nonNegativeInteger(coverage.time_bounded_runs),
      complete: coverage.complete === true,
    },
    observed_changes: list(source.observed_changes, 6).map((change) => ({
      key: cleanText(change.key, 80),
      label: cleanText(change.label, 100),
      before: cleanText(change.before, 100),
      after: cleanText(change.after, 100),
      observed_runs: nonNegativeInteger(change.observed_runs),
      required_runs: nonNegativeInteger(change.required_runs),
      persistence: persistence(change.persistence),
      cause_proven: false,
    })),
    recurring_signals: list(source.recurring_signals, 6).map((signal) => ({
      key: cleanText(signal.key, 80),
      label: cleanText(signal.label, 100),
      unit: cleanText(signal.unit, 24),
      observed_runs: nonNegativeInteger(signal.observed_runs),
      required_runs: nonNegativeInteger(signal.required_runs),
      persistence: persistence(signal.persistence),
      latest_delta: nullableNumber(signal.latest_delta),
      cause_proven: false,
    })),
    hypotheses: list(source.hypotheses, 4).map((entry) => ({
      key: cleanText(entry.key, 80),
      label: cleanText(entry.label, 120),
      confidence: cleanText(entry.confidence, 48),
      evidence: boundedList(entry.evidence, 4, 180),
      statement: cleanText(entry.statement, 320),
      cause_proven: false,
    })),
    control_test: {
      key: cleanText(test.key, 80) || "none",
      label: cleanText(test.label, 180),
      instruction: cleanText(test.instruction, 360),
      exact_protocol_required: test.exact_protocol_required !== false,
      fresh_scan_required: test.fresh_scan_required === true,
      one_variable_at_a_time: test.one_variable_at_a_time !== false,
      machine_mutation_started: false,
      purchase_started: false,
    },
    purchase: purchase(),
    semantics: semantics(trendConfirmed),
  };
}
