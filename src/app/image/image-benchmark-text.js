// @ts-check
// The benchmark block's pure rules: the preflight plan's summary, the
// block's labels and its plan views.

import { frenchNumber } from "../shell/numbers.js";
import { figure, flag } from "./document-values.js";
import { isObject, textOf } from "../shell/values.js";

export const IMAGE_BENCHMARK_PLAN_SCHEMA = "kelvanor.comfyui_image_benchmark_plan.v1";

const SHA256 = /^[0-9a-f]{64}$/;

const PLAN_BOUNDARY_FLAGS = [
  "loopback_only",
  "installed_checkpoint_required",
  "model_download_started",
  "cloud_api_used",
  "api_key_sent",
  "custom_node_used",
  "personal_prompt_used",
  "existing_workflow_read",
  "existing_history_read",
  "existing_queue_details_read",
  "image_bytes_read_by_kelvanor",
  "output_path_exported",
  "raw_response_persisted",
  "preview_may_exist_in_comfyui_temp",
];

function protocolSummary(protocol) {
  const p = isObject(protocol) ? protocol : {};
  return {
    id: textOf(p.id),
    width: figure(p.width),
    height: figure(p.height),
    steps: figure(p.steps),
    cfg: figure(p.cfg),
    sampler: textOf(p.sampler),
    scheduler: textOf(p.scheduler),
    seed: figure(p.seed),
    batch_size: figure(p.batch_size),
    output_node: textOf(p.output_node),
    prompt_kind: textOf(p.prompt_kind),
    performance_scope: textOf(p.performance_scope),
    quality_scored: flag(p.quality_scored),
  };
}

export function imageBenchmarkPlanSummary(doc) {
  if (!isObject(doc) || doc.schema_version !== IMAGE_BENCHMARK_PLAN_SCHEMA) return null;
  const endpoint = isObject(doc.endpoint) ? doc.endpoint : {};
  const runtime = isObject(doc.runtime) ? doc.runtime : null;
  const queue = isObject(doc.queue) ? doc.queue : {};
  const checkpoints = isObject(doc.checkpoints) ? doc.checkpoints : {};
  const boundaries = isObject(doc.boundaries) ? doc.boundaries : {};
  const items = (Array.isArray(checkpoints.items) ? checkpoints.items.slice(0, 128) : [])
    .filter((item) => isObject(item) && textOf(item.id) && SHA256.test(String(item.id_sha256 ?? "")))
    .map((item) => ({ id: String(item.id), label: textOf(item.label, String(item.id)), id_sha256: String(item.id_sha256) }));
  const selected = isObject(doc.selected_checkpoint) ? doc.selected_checkpoint : null;
  return {
    schema_version: IMAGE_BENCHMARK_PLAN_SCHEMA,
    status: textOf(doc.status, "blocked"),
    headline: textOf(doc.headline, "Benchmark IA Image"),
    summary: textOf(doc.summary),
    action_available: flag(doc.action_available),
    endpoint: { host_class: textOf(endpoint.host_class), port: figure(endpoint.port), redirects_allowed: flag(endpoint.redirects_allowed), proxy_allowed: flag(endpoint.proxy_allowed) },
    runtime: runtime ? { comfyui_version: textOf(runtime.comfyui_version), device_name: textOf(runtime.device_name), device_type: textOf(runtime.device_type) } : null,
    queue: { remaining: Math.max(0, figure(queue.remaining) ?? 0), empty: flag(queue.empty), details_read: flag(queue.details_read) },
    checkpoints: {
      items,
      returned_count: figure(checkpoints.returned_count) ?? items.length,
      truncated: flag(checkpoints.truncated),
      raw_response_persisted: flag(checkpoints.raw_response_persisted),
    },
    selected_checkpoint: selected ? { id: textOf(selected.id), label: textOf(selected.label, textOf(selected.id)), id_sha256: textOf(selected.id_sha256) } : null,
    protocol: protocolSummary(doc.protocol),
    boundaries: Object.fromEntries(PLAN_BOUNDARY_FLAGS.map((key) => [key, flag(boundaries[key])])),
    limits: (Array.isArray(doc.limits) ? doc.limits.slice(0, 6) : []).map((limit) => textOf(limit)),
  };
}

const STATUS_LABELS = {
  ready: "prêt",
  submitting: "envoi",
  running: "en cours",
  cancel_requested: "retrait demandé",
  completed: "mesuré",
  failed: "échec borné",
  timed_out: "délai dépassé",
  queue_busy: "file occupée",
  no_checkpoint: "checkpoint requis",
  runtime_not_detected: "runtime requis",
  checkpoint_not_available: "à resélectionner",
};

export function imageBenchmarkStatusLabel(status) {
  return Object.hasOwn(STATUS_LABELS, String(status)) ? STATUS_LABELS[status] : "non préparé";
}

// 8420 reads "8,42 s", 12345 "12,3 s", 640 "640 ms".
export function imageBenchmarkDurationLabel(ms) {
  if (ms === null || ms === undefined || ms === "") return "non mesuré";
  const value = Number(ms);
  if (!Number.isFinite(value) || value < 0) return "non mesuré";
  if (value < 1000) return `${Math.round(value)} ms`;
  const seconds = value / 1000;
  return `${frenchNumber(seconds, seconds < 10 ? 2 : 1)} s`;
}

export function protocolLabel(protocol) {
  return `${protocol.width ?? 512} × ${protocol.height ?? 512} · ${protocol.steps ?? 20} étapes`;
}

// The block without a stored run: locked, waiting for its preflight, or the
// plan. `selection` is the list's current value.
export function imageBenchmarkPlanView({ probeDetected, plan, error, selection }) {
  if (error) {
    return { className: "image-benchmark-box is-error", headline: "Benchmark image interrompu", summary: error, badge: "à relancer", facts: null, options: [["", "Préflight requis"]], listDisabled: true, startDisabled: true, note: "" };
  }
  if (!probeDetected) {
    return {
      className: "image-benchmark-box is-locked",
      headline: "Benchmark standard verrouillé",
      summary: "Détectez d'abord un runtime ComfyUI local.",
      badge: "runtime requis",
      facts: null,
      options: [["", "Préflight requis"]],
      listDisabled: true,
      startDisabled: true,
      note: "",
    };
  }
  if (!plan) {
    return {
      className: "image-benchmark-box is-ready-to-prepare",
      headline: "Runtime prêt pour le préflight",
      summary: "Un clic distinct lira uniquement les noms de checkpoints installés et le compteur de file.",
      badge: "à préparer",
      facts: null,
      options: [["", "Liste non lue"]],
      listDisabled: true,
      startDisabled: true,
      note: "",
    };
  }
  const items = plan.checkpoints.items;
  const options = items.length ? items.map((item) => [item.id, item.label]) : [["", "Aucun checkpoint disponible"]];
  const selected = items.some((item) => item.id === selection) ? selection : items[0]?.id ?? "";
  return {
    className: `image-benchmark-box ${plan.status === "ready" ? "is-ready" : "is-blocked"}`,
    headline: plan.headline,
    summary: plan.summary,
    badge: imageBenchmarkStatusLabel(plan.status),
    facts: [
      ["Runtime", plan.runtime?.comfyui_version || "non confirmé"],
      ["Checkpoints", `${plan.checkpoints.returned_count}${plan.checkpoints.truncated ? "+" : ""}`],
      ["File", plan.queue.remaining === 0 ? "vide" : `${plan.queue.remaining} en attente`],
      ["Protocole", protocolLabel(plan.protocol)],
    ],
    options,
    selected,
    listDisabled: !(plan.action_available && items.length),
    startDisabled: !(plan.action_available && selected),
    note: "Prompt fixe non personnel · seed fixe · PreviewImage temporaire · qualité non notée · aucun téléchargement.",
  };
}

// The ready plan of the browser demo, with two demo checkpoints.
export function demoImageBenchmarkPlan(port, checkpoint) {
  const items = [
    { id: "sd15-demo.safetensors", label: "sd15-demo.safetensors", id_sha256: "a".repeat(64) },
    { id: "sdxl-demo.safetensors", label: "sdxl-demo.safetensors", id_sha256: "b".repeat(64) },
  ];
  return {
    schema_version: IMAGE_BENCHMARK_PLAN_SCHEMA,
    status: "ready",
    headline: "Benchmark image prêt",
    summary: "Choisissez un checkpoint installé puis lancez un rendu standard 512 × 512 mesuré localement.",
    action_available: true,
    endpoint: { host_class: "loopback_ipv4", port, redirects_allowed: false, proxy_allowed: false },
    runtime: { comfyui_version: "0.3.50", device_name: "cuda:0 NVIDIA GeForce RTX 4080 SUPER", device_type: "cuda" },
    queue: { remaining: 0, empty: true, details_read: false },
    checkpoints: { items, returned_count: 2, truncated: false, raw_response_persisted: false },
    selected_checkpoint: items.find((item) => item.id === checkpoint) ?? null,
    protocol: {
      id: "kelvanor-comfyui-txt2img-512-v1",
      width: 512,
      height: 512,
      steps: 20,
      cfg: 7.0,
      sampler: "euler",
      scheduler: "normal",
      seed: 4242424242,
      batch_size: 1,
      output_node: "PreviewImage",
      prompt_kind: "fixed_non_personal",
      performance_scope: "wall_clock_model_load_sample_decode",
      quality_scored: false,
    },
    boundaries: Object.fromEntries(PLAN_BOUNDARY_FLAGS.map((key) => [key, key === "loopback_only" || key === "installed_checkpoint_required" || key === "preview_may_exist_in_comfyui_temp"])),
    limits: [
      "Le temps total inclut le chargement du modèle, l'échantillonnage et le décodage ; il ne mesure pas la qualité visuelle.",
      "ComfyUI peut conserver un aperçu temporaire ; Kelvanor ne demande jamais ses octets ni son chemin.",
    ],
  };
}

export const IMAGE_BENCHMARK_RUN_SCHEMA = "kelvanor.comfyui_image_benchmark_run.v1";
export const BENCHMARK_CANCEL_CODE = "image_benchmark_cancelled_by_user";
const ACTIVE_STATUSES = new Set(["submitting", "running", "cancel_requested"]);

export function isActiveRunStatus(status) {
  return ACTIVE_STATUSES.has(status);
}

const RUN_EVIDENCE_FLAGS = [
  "native_confirmation_recorded",
  "fixed_workflow_sent",
  "checkpoint_catalog_read",
  "queue_count_read",
  "queue_details_read",
  "exact_prompt_history_read",
  "other_history_read",
  "image_generated",
  "image_bytes_read_by_kelvanor",
  "output_metadata_exported",
  "raw_history_persisted",
  "workflow_exported",
  "model_download_started",
  "cloud_api_used",
  "credentials_sent",
  "preview_may_exist_in_comfyui_temp",
  "may_still_be_running",
];

export function imageBenchmarkRunSummary(doc) {
  if (!isObject(doc) || doc.schema_version !== IMAGE_BENCHMARK_RUN_SCHEMA) return null;
  const checkpoint = isObject(doc.checkpoint) ? doc.checkpoint : {};
  const metrics = isObject(doc.metrics) ? doc.metrics : {};
  const evidence = isObject(doc.evidence) ? doc.evidence : {};
  return {
    schema_version: IMAGE_BENCHMARK_RUN_SCHEMA,
    run_id: textOf(doc.run_id),
    status: textOf(doc.status, "unknown"),
    headline: textOf(doc.headline, "Benchmark IA Image"),
    summary: textOf(doc.summary),
    started_at_ms: figure(doc.started_at_ms),
    completed_at_ms: figure(doc.completed_at_ms),
    checkpoint: { label: textOf(checkpoint.label, "Checkpoint non nommé"), id_sha256: textOf(checkpoint.id_sha256) },
    protocol: protocolSummary(doc.protocol),
    workflow_sha256: textOf(doc.workflow_sha256),
    prompt_id_sha256: doc.prompt_id_sha256 === null || doc.prompt_id_sha256 === undefined ? null : String(doc.prompt_id_sha256),
    metrics: {
      total_elapsed_ms: figure(metrics.total_elapsed_ms),
      history_polls: figure(metrics.history_polls) ?? 0,
      queue_was_empty: flag(metrics.queue_was_empty),
      completion_observed: flag(metrics.completion_observed),
      performance_measured: flag(metrics.performance_measured),
      quality_measured: flag(metrics.quality_measured),
    },
    evidence: {
      source: textOf(evidence.source),
      network_scope: textOf(evidence.network_scope),
      ...Object.fromEntries(RUN_EVIDENCE_FLAGS.map((key) => [key, flag(evidence[key])])),
    },
    failure_class: doc.failure_class === null || doc.failure_class === undefined ? null : String(doc.failure_class),
  };
}

// What a run proves so far: a render still under way proves nothing yet, so
// its polls (their count, the time so far, the status words) are left out
// and only its identity stays.
export function imageBenchmarkRunEvidence(doc) {
  const summary = imageBenchmarkRunSummary(doc);
  if (!summary || !isActiveRunStatus(summary.status)) return summary;
  return { schema_version: summary.schema_version, run_id: summary.run_id, under_way: true };
}

// The block with a stored run, whatever the probe says; the list offers the
// stored plan's items.
// The time a render has run so far, in whole seconds, minutes past one.
export function imageBenchmarkElapsedLabel(ms) {
  const seconds = Math.max(0, Math.floor(Number(ms) / 1000) || 0);
  if (seconds < 60) return `${seconds} s`;
  return `${Math.floor(seconds / 60)} min ${String(seconds % 60).padStart(2, "0")} s`;
}

// `nowMs` gives a render still under way its time so far.
export function imageBenchmarkRunView({ run, plan, selection, nowMs = Date.now() }) {
  const active = isActiveRunStatus(run.status);
  const items = plan?.checkpoints.items ?? [];
  const offered = (id) => items.some((item) => item.id === id);
  let selected = "";
  if (offered(selection)) selected = selection;
  else selected = items.find((item) => item.label === run.checkpoint.label)?.id ?? items[0]?.id ?? "";
  const actionAvailable = Boolean(plan?.action_available);
  // A failed or timed-out run also carries its elapsed time, but only a
  // completed render was measured; the card never shows a time as if it were.
  const duration = imageBenchmarkDurationLabel(run.metrics.performance_measured ? run.metrics.total_elapsed_ms : null);
  let boundary = "Le rendu n'a pas produit de mesure validée · aucun résultat inventé.";
  if (run.status === "completed") boundary = `Benchmark image mesuré en ${duration} · aperçu non lu · qualité non notée · aucun cloud.`;
  else if (active) boundary = "Rendu local en cours · Kelvanor attend uniquement l'historique de ce prompt · aucun octet d'image lu.";
  let state = "is-running";
  if (run.status === "completed") state = "is-completed";
  else if (run.status === "failed" || run.status === "timed_out") state = "is-error";
  return {
    className: `image-benchmark-box ${state}`,
    headline: run.headline,
    summary: run.summary,
    badge: imageBenchmarkStatusLabel(run.status),
    facts: [
      ["Checkpoint", run.checkpoint.label],
      ["Protocole", protocolLabel(run.protocol)],
      active && run.started_at_ms !== null && run.started_at_ms !== undefined
        ? ["Temps écoulé", `${imageBenchmarkElapsedLabel(nowMs - run.started_at_ms)} · rendu en cours`]
        : ["Temps total", duration],
      ["Qualité", run.metrics.quality_measured ? "mesurée" : "non notée"],
    ],
    note: `Image lue par Kelvanor : non · cloud : non · téléchargement de modèle : non${run.evidence.may_still_be_running ? " · rendu à vérifier dans ComfyUI" : ""}`,
    options: items.length ? items.map((item) => [item.id, item.label]) : [["", "Actualisez les checkpoints"]],
    selected,
    listDisabled: active || !actionAvailable || !items.length,
    startDisabled: active || !actionAvailable || !selected,
    startText: active ? "Rendu en cours..." : actionAvailable ? "Relancer un rendu standard" : "Actualiser avant de relancer",
    boundary,
  };
}

// The withdraw button, whichever view is drawn: shown for an active run that
// already has its ComfyUI id.
export function imageBenchmarkCancelState(run) {
  return {
    hidden: !run || !isActiveRunStatus(run.status) || run.status === "submitting",
    disabled: run?.status === "cancel_requested",
    text: run?.status === "cancel_requested" ? "Retrait demandé" : "Retirer si encore en file",
  };
}

// The demo's run: already measured.
export function demoImageBenchmarkRun(label, nowMs) {
  return {
    schema_version: IMAGE_BENCHMARK_RUN_SCHEMA,
    run_id: `img-demo-${nowMs}`,
    status: "completed",
    headline: "Rendu standard mesuré",
    summary: "ComfyUI a terminé le workflow fixe. Le temps total inclut le chargement du checkpoint, l'échantillonnage et le décodage.",
    started_at_ms: nowMs - 8420,
    completed_at_ms: nowMs,
    checkpoint: { label, id_sha256: "a".repeat(64) },
    protocol: demoImageBenchmarkPlan(8188, null).protocol,
    workflow_sha256: "c".repeat(64),
    prompt_id_sha256: "d".repeat(64),
    metrics: { total_elapsed_ms: 8420, history_polls: 8, queue_was_empty: true, completion_observed: true, performance_measured: true, quality_measured: false },
    evidence: {
      source: "comfyui_loopback_fixed_workflow",
      network_scope: "127.0.0.1_only",
      native_confirmation_recorded: true,
      fixed_workflow_sent: true,
      request_body_sent: true,
      checkpoint_catalog_read: true,
      queue_count_read: true,
      queue_details_read: false,
      exact_prompt_history_read: true,
      other_history_read: false,
      image_generated: true,
      image_bytes_read_by_kelvanor: false,
      output_metadata_exported: false,
      raw_history_persisted: false,
      workflow_exported: false,
      model_download_started: false,
      cloud_api_used: false,
      credentials_sent: false,
      preview_may_exist_in_comfyui_temp: true,
      may_still_be_running: false,
    },
    failure_class: null,
  };
}
