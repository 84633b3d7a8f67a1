// @ts-check
// The readiness report: the page's one answer to "is this PC ready for local
// AI?". Pure: `buildReadinessReport` takes what the live page knows (gathered
// by report-sources.js) and composes the record; nothing here reads the page.
// A neighbour that has not run, or is not in this build, arrives as null and
// stays null: no summary is ever made up here.

import { verdictOf, verdictScore, verdictText } from "../verdict/verdict.js";
import { isObject, list, textOf } from "../shell/values.js";

// Numbers read as their decimal text; absent values as the empty text.
const orNull = (value) => (isObject(value) ? value : null);

export function hardwareLevel(score) {
  if (typeof score === "number" && score >= 80) return "Matériel très solide";
  if (typeof score === "number" && score >= 50) return "Matériel compatible";
  return "Matériel détecté";
}

function upgradeRecord(entry) {
  if (typeof entry === "string") return { title: entry, reason: "" };
  const item = isObject(entry) ? entry : {};
  const first = (...keys) => textOf(keys.map((key) => item[key]).find((value) => value !== undefined && value !== null && value !== ""));
  return {
    title: first("title", "label", "name") || "Upgrade",
    reason: first("reason", "price_range_eur"),
    price: first("price", "price_range_eur"),
    avoid: first("avoid", "warning"),
    url: first("guide_url", "url"),
  };
}

// The arena run as the report shows it: the protocol, the winner of each
// role with its display score, and one proof row per result. `winners` is the
// arena's own winner table and `displayScore(entry, profile)` its score rule.
export function readinessArenaRecord(run, winners, displayScore) {
  if (!isObject(run)) return null;
  const won = isObject(winners) ? winners : {};
  const modelOf = (role) => textOf(won[role]?.model);
  const scoreFor = (role, profile) => (isObject(won[role]) ? Number(displayScore(won[role], profile)) || 0 : 0);
  const protocol = textOf(run.protocol) || "legacy_estimate";
  const record = {
    protocol,
    objective: protocol === "kelvanor.arena.objective.v1",
    preflight: isObject(run.preflight) && run.preflight.schema === "kelvanor.arena.preflight.v1" ? run.preflight : null,
    recommended: modelOf("recommended"),
    recommended_score: scoreFor("recommended", "compromise"),
    compromise: modelOf("compromise"),
    compromise_score: scoreFor("compromise", "compromise"),
    fastest: modelOf("fastest"),
    fastest_tps: Number(won.fastest?.estimated_tokens_per_second) || 0,
  };
  for (const role of ["assistant", "code", "memory", "reasoning", "french", "light_laptop", "long_context", "quality"]) {
    record[role] = modelOf(role);
    record[`${role}_score`] = scoreFor(role, role);
  }
  record.responsive = modelOf("responsive");
  record.responsive_ms = Number(won.responsive?.elapsed_ms) || 0;
  record.successful_count = Number(won.successful_count) || 0;
  record.failed_count = Number(won.failed_count) || 0;
  record.proof_results = list(run.results)
    .filter(isObject)
    .map((result) => {
      const proof = isObject(result.arena_objective) ? result.arena_objective : null;
      return {
        model: textOf(result.model),
        score: typeof proof?.score === "number" ? proof.score : null,
        checks: proof ? `${Number(proof.passed_count) || 0}/${Number(proof.total_count) || 0}` : null,
        runtime: textOf(result.runtime),
        runtime_label: textOf(result.runtime_label),
        installed_size_gb: typeof result.installed_size_gb === "number" ? result.installed_size_gb : null,
        timeout_seconds: Number(result.timeout_seconds) || 0,
      };
    });
  return record;
}

function hardwareKnown(scan) {
  if (!isObject(scan)) return false;
  return textOf(scan.gpu_name).trim() !== "" || Number.isFinite(scan.vram_gb) || scan.unified_memory === true;
}

function titleOf({ ready, runtimeKey, remediation, flags, level }) {
  if (ready) return "Machine prête pour l'IA locale";
  if (runtimeKey === "cpu-only") {
    return remediation ? "IA locale validée en CPU · pilote GPU à vérifier" : "IA locale validée en CPU · backend GPU à mesurer";
  }
  if (runtimeKey === "cuda-blocked") return "Modèle prêt, accélération GPU bloquée";
  if (!flags.ollamaReady) return `${level}, Ollama à préparer`;
  if (!flags.modelReady) return `${level}, modèle test à installer`;
  if (!flags.benchmarkReady) return `${level}, benchmark à lancer`;
  return "Benchmark obtenu, runtime à confirmer";
}

function statusOf({ ready, runtimeKey, remediation, flowStatus }) {
  if (ready) return "prêt";
  if (runtimeKey === "cpu-only") return remediation ? "CPU prêt · pilote GPU à vérifier" : "CPU prêt · accélération GPU non validée";
  return textOf(flowStatus);
}

function nextActions({ flags, testModel, runtimeKey, remediation, driver, recommended, arenaCandidates, ready }) {
  const next = [];
  if (!flags.scanned) next.push("Scanner la machine.");
  if (flags.scanned && !flags.ollamaReady) next.push("Installer Ollama puis relancer le scan.");
  if (flags.ollamaReady && !flags.modelReady) next.push(`Installer ${testModel}.`);
  if (flags.modelReady && !flags.benchmarkReady) next.push(`Lancer le benchmark ${testModel}.`);
  if (runtimeKey === "cpu-only") {
    if (remediation) next.push("Ouvrir la page officielle du pilote, vérifier la version, puis relancer le benchmark automatique.");
    else {
      const backend = textOf(driver?.backend?.label) || "backend GPU";
      const tier = textOf(driver?.backend?.ollama_support_tier) || "à mesurer";
      next.push(`Consulter Runtime & Driver Intelligence : ${backend} reste ${tier}, sans défaut pilote affirmé.`);
    }
  }
  const ref = textOf(recommended?.ref);
  if (runtimeKey === "ready" && flags.benchmarkReady && ref && !recommended.installed) {
    next.push(`Installer le deuxième modèle recommandé : ${ref}.`);
  }
  if (runtimeKey === "ready" && ref && recommended.installed && !recommended.measured) {
    next.push(`Benchmarker le deuxième modèle recommandé : ${ref}.`);
  }
  if (flags.benchmarkReady && !flags.chatReady) next.push("Poser une première question au modèle local.");
  if (flags.chatReady && !flags.arenaReady && arenaCandidates >= 2) next.push("Lancer Arena locale pour comparer les modèles installés.");
  if (flags.benchmarkReady && !flags.promptReady) next.push("Optionnel : améliorer un prompt avec Nivalune.");
  if (ready) next.push("Sauvegarder dans Sarvolen, exporter Obsidian ou comparer d'autres modèles dans l'Arena.");
  return next;
}

function machineRecord(scan, labels) {
  const os = [textOf(scan?.os_name), textOf(scan?.os_version)].filter(Boolean).join(" ");
  return {
    name: textOf(scan?.name) || "Machine IA locale",
    cpu: textOf(scan?.cpu_name) || "non scanné",
    ram: labels.ram,
    gpu: labels.gpu,
    vram: labels.vram,
    os: os || "non scanné",
    ollama: labels.ollama,
  };
}

function usageProfileRecord(profile) {
  const item = isObject(profile) ? profile : {};
  return {
    key: textOf(item.key),
    label: textOf(item.label),
    detail: textOf(item.detail),
    recommended_model: textOf(item.recommended_model),
    arena_profile: textOf(item.arena_profile),
    benchmark_test: textOf(item.benchmark_test),
    context: item.context ?? null,
    quantization: textOf(item.quantization),
  };
}

function nivaluneRecord(result) {
  if (!isObject(result) || !textOf(result.optimized)) return null;
  return {
    model: textOf(result.model),
    score_method: "heuristique_locale_v1",
    before_score: Number(result.before?.score ?? result.before_score) || 0,
    after_score: Number(result.after?.score ?? result.after_score) || 0,
    optimized: textOf(result.optimized),
  };
}

// `src` holds what the live page knows; see report-sources.js for each member.
export function buildReadinessReport(src) {
  const flow = isObject(src.flow) ? src.flow : {};
  const flags = isObject(flow.flags) ? flow.flags : {};
  const testModel = textOf(flow.testModel) || "qwen3:0.6b";
  const runtime = isObject(src.runtime) ? src.runtime : { key: "unscanned", label: "", detail: "", tone: "" };
  const runtimeKey = textOf(runtime.key);
  const driver = orNull(src.doctor?.runtime?.driver_intelligence);
  const remediation = driver?.remediation?.recommended === true;
  const verdict = verdictOf(src.compatibility);
  const score = verdictScore(verdict);
  // A machine whose GPU and VRAM the scan could not tell is not called ready:
  // the runtime ran, but what it ran on is still unknown.
  const ready = Boolean(
    flags.scanned && flags.ollamaReady && flags.modelReady && flags.benchmarkReady && runtimeKey === "ready" && hardwareKnown(src.scan),
  );
  const recommendedFlow = isObject(flow.recommended) ? flow.recommended : {};
  const recRef = textOf(recommendedFlow.ref);
  const info = isObject(src.recommendedInfo) ? src.recommendedInfo : {};
  const benchmark = orNull(src.benchmark);
  const suppressed = src.purchasesSuppressed === true;
  const verdictLine = verdictText(verdict) || (src.scan ? textOf(src.fallbackVerdict) : "");
  return {
    generated_at: new Date(src.now).toISOString(),
    title: titleOf({ ready, runtimeKey, remediation, flags, level: hardwareLevel(score) }),
    status: statusOf({ ready, runtimeKey, remediation, flowStatus: flow.status }),
    ready,
    score,
    runtime_readiness: runtime,
    verdict: verdictLine,
    release: isObject(src.release) ? src.release : {},
    machine: machineRecord(src.scan, src.machineLabels),
    hardware_doctor: orNull(src.doctor),
    image_readiness: orNull(src.image?.readiness),
    image_runtime_probe: orNull(src.image?.probe),
    image_benchmark: orNull(src.image?.benchmark),
    image_model_library: isObject(src.image?.library)
      ? src.image.library
      : { inventory: null, active_or_last_download: null, last_workflow_export: null },
    bottleneck_explainer: isObject(src.explainer) ? src.explainer : {},
    measured_decision: orNull(src.decision) ?? orNull(src.card?.decision),
    proof_card: orNull(src.card),
    flight_recorder: orNull(src.flightRecorder),
    upgrade_digital_twin: orNull(src.twin),
    purchases_suppressed_by_digital_twin: suppressed,
    capability_passport: orNull(src.passportSummary),
    local_capability_bridge: isObject(src.bridge) ? src.bridge : { running: false, expires_at_ms: 0 },
    install_safety_preflight: orNull(src.preflight),
    model_autopilot: orNull(src.autopilot),
    usage_profile: usageProfileRecord(src.usageProfile),
    test_model: testModel,
    recommended_model: recRef
      ? {
          title: textOf(recommendedFlow.title) || textOf(info.title),
          ref: recRef,
          installed: recommendedFlow.installed === true,
          benchmarked: recommendedFlow.measured === true,
          strength: textOf(info.strength),
          fit: textOf(info.fit),
          limit: textOf(info.limit),
        }
      : null,
    benchmark,
    benchmark_status: !benchmark ? "missing" : src.benchmarkModelInstalled ? "current" : "historical_model_absent",
    nivalune: nivaluneRecord(src.nivalune),
    arena: orNull(src.arena),
    recommendation_engine: orNull(src.recommendation),
    private_workload_pack: orNull(src.privateWorkload),
    models: list(src.models).slice(0, 5),
    upgrades: suppressed ? [] : list(src.upgrades).slice(0, 3).map(upgradeRecord),
    buying_links: suppressed ? [] : list(src.buyingLinks),
    account_ready: Boolean(src.accountReady),
    chat_ready: Boolean(flags.chatReady),
    share_url: textOf(src.shareUrl),
    next: nextActions({
      flags,
      testModel,
      runtimeKey,
      remediation,
      driver,
      recommended: { ref: recRef, installed: recommendedFlow.installed === true, measured: recommendedFlow.measured === true },
      arenaCandidates: Number(src.arenaCandidates) || 0,
      ready,
    }),
  };
}
