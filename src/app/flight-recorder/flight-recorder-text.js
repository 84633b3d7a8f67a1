// @ts-check
// Flight recorder: captures of successful benchmarks of this machine, the
// metric-by-metric comparison with a local reference, the performance trend
// and its regression episode, the stored references, the export, the
// summary and the Markdown. Pure: the proof engine and page facts are
// passed in. Nothing here proves a cause or a field result.

import { normalizeOllamaRef } from "../ollama/model-refs.js";
import { isObject, textOf } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";

export const FLIGHT_RECORDER_SCHEMA = "kelvanor.flight_recorder.v1";
export const CAPTURE_SCHEMA = "kelvanor.flight_recorder.capture.v1";
export const COMPARISON_SCHEMA = "kelvanor.flight_recorder.comparison.v1";
export const EPISODE_SCHEMA = "kelvanor.performance_episode.v1";
export const ENVIRONMENT_SCHEMA = "kelvanor.benchmark_environment.v1";
export const REFERENCE_LIMIT = 40;
const DEFAULT_MACHINE_NAME = "Machine IA locale";


function number(value) {
  const parsed = Number(value);
  return typeof value !== "boolean" && value !== null && value !== "" && Number.isFinite(parsed) ? parsed : 0;
}

function nullable(value) {
  const parsed = Number(value);
  return typeof value !== "boolean" && value !== null && value !== undefined && value !== "" && Number.isFinite(parsed) ? parsed : null;
}

const round = (value, digits) => Math.round(value * 10 ** digits) / 10 ** digits;

export function recordMachineKey(record) {
  return textOf(record?.machine_key) || textOf(record?.machine?.machine_key);
}

export function bindingKey(binding) {
  return `${textOf(binding?.machine_key)}|${normalizeOllamaRef(binding?.model)}`;
}

// Where the frozen environment keeps each fact of a capture.
const ENVIRONMENT_FACT_PATHS = {
  gpu_driver: ["gpu", "driver_version"],
  cuda_driver_max: ["gpu", "cuda_driver_max"],
  rocm_version: ["gpu", "rocm_version"],
  vulkan_version: ["gpu", "vulkan_version"],
  runtime_driver_matrix: ["runtime", "driver_matrix_version"],
  recommended_gpu_backend: ["runtime", "recommended_gpu_backend"],
  performance_state: ["gpu", "performance_state"],
  rebar_status: ["gpu", "rebar_status"],
  pcie_link: ["gpu", "pcie_link"],
  ollama_version: ["runtime", "ollama_version"],
};

// `facts`: scan, protocolSchema, runtimeFor(model), activeProfile(model),
// release {app_version, build_id, source_commit}, hardwareSource, now.
export function flightRecorderCapture(record, facts) {
  const scan = facts.scan;
  const machineKey = textOf(scan?.machine_key);
  if (!machineKey || !isObject(record) || !record.model || record.success !== true || recordMachineKey(record) !== machineKey) return null;
  const model = normalizeOllamaRef(record.model);
  const snapshot = isObject(record.performance_environment_v1) && record.performance_environment_v1.schema === ENVIRONMENT_SCHEMA ? record.performance_environment_v1 : null;
  const protocol = isObject(record.benchmark_protocol_v2) && record.benchmark_protocol_v2.schema === facts.protocolSchema ? record.benchmark_protocol_v2 : null;
  const protocolBinding = isObject(protocol?.binding) ? protocol.binding : {};
  const active = facts.activeProfile(model);
  const capturedMs = number(record.created_at_ms) || facts.now;
  const producer = isObject(protocol?.producer) ? protocol.producer : facts.release || {};
  // Stamping freezes the facts under `gpu` and `runtime` with their own
  // names; a flat record (top level or `environment`) is still read so an
  // older stored result keeps its facts.
  const env = (key) => {
    const [group, name] = ENVIRONMENT_FACT_PATHS[key];
    return textOf(snapshot?.[group]?.[name] ?? snapshot?.[key] ?? snapshot?.environment?.[key]);
  };
  const allocation = isObject(snapshot?.allocation) ? snapshot.allocation : {};
  const telemetry = isObject(snapshot?.telemetry) ? snapshot.telemetry : {};
  const evidenceSource = textOf(allocation.source) || textOf(record.runtime_evidence_source);
  const frozen = snapshot?.frozen === true;
  const measurement = textOf(record.measurement_source);
  return {
    schema: CAPTURE_SCHEMA,
    captured_at: new Date(capturedMs).toISOString(),
    captured_at_ms: capturedMs,
    binding: {
      machine_key: machineKey,
      model,
      runtime: textOf(protocolBinding.runtime) || textOf(record.runtime) || facts.runtimeFor(model),
      execution_mode: textOf(record.execution_mode) || "auto",
      benchmark_protocol: textOf(record.benchmark_protocol) || textOf(record.protocol) || "standard",
      benchmark_protocol_v2: protocol,
      prompt: textOf(record.prompt),
      autopilot_profile: textOf(record.autopilot_active_profile) || textOf(active?.key) || "default",
      tuning: isObject(record.tuning) ? record.tuning : isObject(active?.tuning) ? active.tuning : null,
    },
    release: { app_version: textOf(producer.app_version), build_id: textOf(producer.build_id), source_commit: textOf(producer.source_commit) },
    machine: {
      name: textOf(scan.name) || DEFAULT_MACHINE_NAME,
      os: [textOf(scan.os_name), textOf(scan.os_version)].filter(Boolean).join(" "),
      cpu: textOf(scan.cpu_name),
      ram_gb: nullable(scan.ram_gb),
      gpu: textOf(scan.gpu_name),
      vram_gb: nullable(scan.vram_gb),
    },
    environment: {
      gpu_driver: env("gpu_driver"),
      cuda_driver_max: env("cuda_driver_max"),
      rocm_version: env("rocm_version"),
      vulkan_version: env("vulkan_version"),
      runtime_driver_matrix: env("runtime_driver_matrix"),
      recommended_gpu_backend: env("recommended_gpu_backend"),
      performance_state: env("performance_state"),
      rebar_status: env("rebar_status"),
      pcie_link: env("pcie_link"),
      ollama_version: env("ollama_version") || textOf(protocolBinding.ollama_version),
    },
    metrics: {
      generation_tokens_per_second: nullable(record.estimated_tokens_per_second),
      prompt_tokens_per_second: nullable(record.prompt_tokens_per_second),
      load_duration_ms: nullable(record.load_duration_ms),
      total_duration_ms: nullable(record.total_duration_ms) ?? nullable(record.elapsed_ms),
      eval_duration_ms: nullable(record.eval_duration_ms),
      gpu_offload_percent: nullable(allocation.gpu_offload_percent) ?? (textOf(record.runtime_evidence_source) ? nullable(record.gpu_offload_percent) : null),
      temperature_c: nullable(telemetry.temperature_c),
      power_draw_w: nullable(telemetry.power_draw_w),
    },
    provenance: {
      benchmark_source: measurement || "legacy_history",
      runtime_evidence_source: evidenceSource,
      hardware_source: textOf(facts.hardwareSource) || "legacy_unknown",
      thermal_is_instantaneous: true,
      performance_environment_schema: snapshot ? ENVIRONMENT_SCHEMA : "legacy_unfrozen",
      environment_source: textOf(snapshot?.source) || "legacy_unfrozen",
      environment_frozen: frozen,
      environment_time_bounded: frozen && snapshot?.scan_observation?.time_bounded === true,
      environment_scan_age_ms: nullable(snapshot?.scan_observation?.age_ms),
      legacy_environment_not_backfilled: !frozen,
    },
    trust: {
      level: measurement === "ollama_api" && evidenceSource ? "high" : measurement === "ollama_api" ? "mixed" : "low",
      reasons: [
        measurement === "ollama_api" ? "métriques exactes Ollama API" : `mesure ${measurement || "non documentée"}`,
        evidenceSource ? `allocation ${evidenceSource}` : "allocation CPU/GPU non prouvée",
        facts.hardwareSource ? `matériel ${facts.hardwareSource}` : "matériel issu du scan",
      ],
      physical_field_proof: false,
    },
  };
}

export const METRIC_RULES = [
  { key: "generation_tokens_per_second", label: "Génération", unit: "tok/s", direction: "lower", mode: "percent", watch: -10, regression: -20, interpretation: "Débit de génération Ollama." },
  { key: "prompt_tokens_per_second", label: "Préremplissage", unit: "tok/s", direction: "lower", mode: "percent", watch: -12, regression: -25, interpretation: "Traitement du prompt avant génération." },
  { key: "load_duration_ms", label: "Chargement", unit: "ms", direction: "higher", mode: "percent", watch: 25, regression: 50, interpretation: "Chargement du modèle ; le cache chaud ou froid peut influencer ce signal." },
  { key: "gpu_offload_percent", label: "Offload GPU", unit: "%", direction: "lower", mode: "absolute", zero: true, watch: -10, regression: -30, interpretation: "Part du modèle observée en VRAM par Ollama." },
  { key: "temperature_c", label: "Température", unit: "°C", direction: "higher", mode: "absolute", watch: 10, regression: 18, interpretation: "Instantané du scan, corrélé mais non synchronisé avec toute la charge." },
];

// The raw status of one change against its rule.
export function metricStatus(rule, change) {
  if (rule.direction === "lower") {
    if (change <= rule.regression) return "regression";
    if (change <= rule.watch) return "watch";
    if (change >= -rule.watch) return "improved";
    return "stable";
  }
  if (change >= rule.regression) return "regression";
  if (change >= rule.watch) return "watch";
  if (change <= -rule.watch) return "improved";
  return "stable";
}

const FACT_FIELDS = [
  ["gpu_driver", "Pilote GPU"],
  ["cuda_driver_max", "CUDA pilote"],
  ["rocm_version", "ROCm"],
  ["vulkan_version", "Vulkan"],
  ["ollama_version", "Ollama"],
  ["performance_state", "État GPU"],
  ["rebar_status", "ReBAR"],
  ["pcie_link", "Lien PCIe"],
];
const DRIVER_FACTS = ["gpu_driver", "cuda_driver_max", "rocm_version", "vulkan_version"];
const HEADLINES = {
  not_comparable: "Mesures affichées, conclusion suspendue",
  regression: "Régression locale détectée",
  watch: "Écart à surveiller",
  improved: "Performance locale en hausse",
  stable: "Performance locale stable",
};

const canonicalTuning = (tuning) => JSON.stringify(isObject(tuning) ? Object.keys(tuning).sort().map((key) => [key, tuning[key]]) : null);

export function compareFlightRecorderCaptures(reference, current, compareProtocols) {
  const blockers = [];
  if (reference.binding.machine_key !== current.binding.machine_key) blockers.push("machine différente");
  if (reference.binding.model !== current.binding.model) blockers.push("modèle différent");
  if (canonicalTuning(reference.binding.tuning) !== canonicalTuning(current.binding.tuning)) blockers.push("réglage Autopilot différent");
  const protocol = compareProtocols(reference.binding.benchmark_protocol_v2, current.binding.benchmark_protocol_v2);
  if (protocol?.comparable !== true) blockers.push(...(protocol?.blockers?.length ? protocol.blockers : ["protocole v2 différent"]));
  const comparable = blockers.length === 0;

  const bothEvidence = Boolean(reference.provenance.runtime_evidence_source && current.provenance.runtime_evidence_source);
  const metrics = [];
  for (const rule of METRIC_RULES) {
    const before = nullable(reference.metrics[rule.key]);
    const after = nullable(current.metrics[rule.key]);
    if (before === null || after === null) continue;
    if (rule.key === "gpu_offload_percent" && !bothEvidence) continue;
    if (rule.key === "temperature_c" && (before === 0 || after === 0)) continue;
    if (!rule.zero && (before <= 0 || after <= 0)) continue;
    const delta = after - before;
    const percent = before === 0 ? null : (delta / Math.abs(before)) * 100;
    const change = rule.mode === "percent" ? (percent ?? 0) : delta;
    const raw = metricStatus(rule, change);
    metrics.push({
      key: rule.key,
      label: rule.label,
      unit: rule.unit,
      reference: before,
      current: after,
      delta: round(delta, 2),
      delta_percent: percent === null ? null : round(percent, 1),
      status: comparable ? raw : "informational",
      raw_status: raw,
      interpretation: rule.interpretation,
    });
  }

  const refFrozen = reference.provenance.environment_frozen === true;
  const refBounded = reference.provenance.environment_time_bounded === true;
  const curFrozen = current.provenance.environment_frozen === true;
  const curBounded = current.provenance.environment_time_bounded === true;
  const complete = refFrozen && refBounded && curFrozen && curBounded;
  const evidence = complete ? "time_bounded_frozen_snapshots" : "unbounded_or_legacy_snapshot";
  const changed = [];
  for (const [key, label] of FACT_FIELDS) {
    const before = textOf(reference.environment[key]);
    const after = textOf(current.environment[key]);
    if (before && after && before !== after) changed.push({ key, label, before, after, evidence });
  }
  if (textOf(reference.release?.build_id) !== textOf(current.release?.build_id)) {
    changed.push({ key: "app_build", label: "Build Kelvanor", before: textOf(reference.release?.build_id) || "inconnu", after: textOf(current.release?.build_id) || "inconnu", evidence });
  }

  const rawOf = (key) => metrics.find((metric) => metric.key === key)?.raw_status;
  const worrying = (status) => status === "watch" || status === "regression";
  const causes = [];
  if (complete && changed.some((fact) => DRIVER_FACTS.includes(fact.key))) {
    causes.push("Le pilote ou le runtime GPU a changé ; c'est une cause possible, pas une causalité démontrée.");
  }
  if (complete && changed.some((fact) => fact.key === "ollama_version")) causes.push("La version d'Ollama a changé et peut expliquer une partie de l'écart.");
  if (worrying(rawOf("gpu_offload_percent"))) causes.push("L'offload GPU observé a diminué ; davantage de calcul peut être reparti vers le CPU ou la RAM.");
  if (complete && worrying(rawOf("temperature_c"))) {
    causes.push("La température instantanée est plus haute ; une pression thermique est possible, sans preuve de throttling continu.");
  }
  if (comparable && metrics.some((metric) => worrying(metric.raw_status)) && !causes.length) {
    causes.push("Aucun changement déterministe n'est identifié ; charge système, cache du modèle ou état thermique restent des causes possibles.");
  }

  const overall = !comparable
    ? "not_comparable"
    : (["regression", "watch", "improved"].find((status) => metrics.some((metric) => metric.status === status)) ?? "stable");
  const confidence = !comparable
    ? "low"
    : reference.trust.level === "high" && current.trust.level === "high" && !changed.some((fact) => fact.key !== "app_build")
      ? "high"
      : "mixed";
  return {
    schema: COMPARISON_SCHEMA,
    compared_at: current.captured_at,
    overall,
    headline: HEADLINES[overall],
    comparable,
    blockers,
    confidence,
    metrics,
    changed_facts: changed,
    environment_evidence: {
      reference_frozen: refFrozen,
      reference_time_bounded: refBounded,
      current_frozen: curFrozen,
      current_time_bounded: curBounded,
      complete,
    },
    possible_causes: causes,
    statement: comparable
      ? "Le verdict compare des mesures locales comparables ; les causes restent des hypothèses sauf preuve explicite."
      : `Pas de verdict de régression : ${blockers.join(", ")}.`,
    physical_field_proof: false,
  };
}

export function captureIdentity(capture) {
  return JSON.stringify([
    capture.captured_at,
    capture.binding.machine_key,
    capture.binding.model,
    capture.binding.benchmark_protocol,
    capture.metrics.generation_tokens_per_second,
  ]);
}

// The episode of a baseline: the comparable runs after it, the regressions
// in a row at the end, and whether the current run confirms them.
export function performanceEpisode({ baseline, current, series, policy, compare, investigate }) {
  const baselineId = captureIdentity(baseline);
  const after = series
    .filter((entry) => entry.capture.captured_at_ms > baseline.captured_at_ms && captureIdentity(entry.capture) !== baselineId)
    .map((entry) => ({ capture: entry.capture, comparison: compare(baseline, entry.capture) }))
    .filter((entry) => entry.comparison.comparable);
  let consecutive = 0;
  for (let index = after.length - 1; index >= 0 && after[index].comparison.overall === "regression"; index -= 1) consecutive += 1;
  const last = after.at(-1);
  const currentIsLast = Boolean(last) && captureIdentity(last.capture) === captureIdentity(current);
  const currentComparison = compare(baseline, current);
  const confirmed = currentIsLast && currentComparison.overall === "regression" && consecutive >= 2;
  const episode = {
    schema: EPISODE_SCHEMA,
    baseline_policy: policy,
    baseline_captured_at: baseline.captured_at,
    comparable_runs_after_baseline: after.length,
    regression_runs_against_baseline: after.filter((entry) => entry.comparison.overall === "regression").length,
    consecutive_regression_runs: currentIsLast ? consecutive : 0,
    confirmation_threshold: 2,
    confirmed,
    cause_proven: false,
  };
  episode.investigation = investigate({
    episode,
    comparison: currentComparison,
    baseline_environment_frozen: baseline.provenance.environment_frozen,
    baseline_environment_time_bounded: baseline.provenance.environment_time_bounded,
    comparisons: after.map((entry) => ({
      comparison: entry.comparison,
      environment_frozen: entry.capture.provenance.environment_frozen,
      environment_time_bounded: entry.capture.provenance.environment_time_bounded,
    })),
  });
  return episode;
}

// The trend of one capture: against the chosen reference when it is
// strictly earlier, else against the oldest strictly comparable earlier run.
/**
 * @param {{ current: any, activeReference?: any, series?: any[], compare?: Function, investigate?: Function }} trend
 */
export function performanceTrend({ current, activeReference, series, compare, investigate }) {
  const none = { source: "none", reference_available: false, reference: null, comparison: null, episode: null };
  if (!current) return none;
  const currentId = captureIdentity(current);
  const context = (baseline, source, policy) => ({
    source,
    reference_available: true,
    reference: baseline,
    comparison: compare(baseline, current),
    episode: performanceEpisode({ baseline, current, series, policy, compare, investigate }),
  });
  if (activeReference && activeReference.captured_at_ms < current.captured_at_ms && captureIdentity(activeReference) !== currentId) {
    return context(activeReference, "selected_local_reference", "selected_local_reference");
  }
  const earlier = series.filter((entry) => !entry.current && captureIdentity(entry.capture) !== currentId);
  let lastWalked = null;
  for (const entry of earlier) {
    lastWalked = entry.capture;
    if (compare(entry.capture, current).comparable) {
      return context(entry.capture, "previous_local_measurement_fixed_baseline", "oldest_strictly_comparable");
    }
  }
  if (lastWalked) return context(lastWalked, "previous_local_measurement_fixed_baseline", "oldest_strictly_comparable");
  return none;
}

export function readFlightRecorderStore(stored) {
  try {
    const value = JSON.parse(String(stored ?? ""));
    if (isObject(value) && value.schema === FLIGHT_RECORDER_SCHEMA && Array.isArray(value.references)) {
      return { schema: FLIGHT_RECORDER_SCHEMA, references: value.references.filter((item) => isObject(item) && isObject(item.capture)), active_by_binding: isObject(value.active_by_binding) ? value.active_by_binding : {} };
    }
  } catch {
    // Unreadable text is an empty recorder.
  }
  return { schema: FLIGHT_RECORDER_SCHEMA, references: [], active_by_binding: {} };
}

export function storeWithReference(store, capture, now) {
  const reference = { id: `flight-${now}-${store.references.length + 1}`, capture };
  return {
    schema: FLIGHT_RECORDER_SCHEMA,
    references: [reference, ...store.references].slice(0, REFERENCE_LIMIT),
    active_by_binding: { ...store.active_by_binding, [bindingKey(capture.binding)]: reference.id },
  };
}

export function bindingReferences(store, key) {
  return store.references.filter((reference) => bindingKey(reference.capture.binding) === key);
}

export function activeReference(store, key) {
  const list = bindingReferences(store, key);
  return list.find((reference) => reference.id === store.active_by_binding[key]) || list[0] || null;
}

function signed(value, suffix = "") {
  return `${value > 0 ? "+" : ""}${frenchFigure(value, 2)}${suffix}`;
}

export function metricDeltaText(metric) {
  return metric.delta_percent === null ? signed(metric.delta) : signed(metric.delta_percent, " %");
}

export function flightRecorderMarkdown({ reference, current, comparison, investigation }) {
  if (!reference) return "## Flight Recorder\n\n- Aucune référence locale définie.";
  const lines = [
    "## Flight Recorder",
    "",
    `- Référence: ${reference.capture.captured_at} · ${reference.capture.binding.model}`,
    `- Mesure actuelle: ${current?.captured_at || "indisponible"}`,
    `- Verdict: ${comparison?.headline || "comparaison indisponible"}`,
    `- Comparable: ${comparison?.comparable ? "oui" : "non"}`,
    `- Confiance: ${comparison?.confidence || "faible"}`,
    "- Portée: référence locale uniquement, aucune preuve terrain physique.",
  ];
  if (comparison) {
    lines.push("", "### Mesures", ...comparison.metrics.map((metric) => `- ${metric.label}: ${frenchFigure(metric.reference, 2)} -> ${frenchFigure(metric.current, 2)} ${metric.unit} (${metricDeltaText(metric)}, ${metric.status})`));
    if (comparison.changed_facts.length) lines.push("", "### Faits modifiés", ...comparison.changed_facts.map((fact) => `- ${fact.label}: ${fact.before} -> ${fact.after}`));
    if (comparison.possible_causes.length) lines.push("", "### Causes possibles", ...comparison.possible_causes.map((cause) => `- ${cause}`));
  }
  if (investigation && investigation.status !== "not_applicable") {
    const coverage = isObject(investigation.environment_coverage) ? investigation.environment_coverage : {};
    const control = isObject(investigation.control_test) ? investigation.control_test : {};
    lines.push(
      "",
      "### Enquête de régression",
      `- État: ${textOf(investigation.status)}`,
      `- Cause prouvée: ${investigation.cause_status === "proven" ? "oui" : "non"}`,
      `- Environnement borné: ${coverage.complete === true ? "oui" : "non"}`,
      `- Runs bornés: ${number(coverage.time_bounded_runs)}/${number(coverage.regression_runs)}`,
      "",
      "#### Changements observés",
      ...(Array.isArray(investigation.observed_changes) ? investigation.observed_changes : []).map((change) => `- ${textOf(change.label)}: ${textOf(change.before)} -> ${textOf(change.after)}`),
      "",
      "#### Hypothèses bornées",
      ...(Array.isArray(investigation.hypotheses) ? investigation.hypotheses : []).map((item) => `- ${textOf(item.label || item.key)}`),
      "",
      "#### Test de contrôle",
      ...(control.label ? [`- ${textOf(control.label)} : ${textOf(control.instruction)}`] : []),
      "- Une seule variable à la fois ; aucune modification ou dépense n'est lancée par ce rapport.",
    );
  }
  lines.push("", `- Limite: ${comparison?.statement || "les causes ne sont pas établies."}`);
  return lines.join("\n");
}
