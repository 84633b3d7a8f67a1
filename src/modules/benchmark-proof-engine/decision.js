// Bottleneck explainer and measured decision: what limits this model on this
// machine, and the one minimal next step. Neither ever advises an automatic
// purchase or changes the machine.
import { normalizeRegressionInvestigation } from "./regression.js";
import {
  boundedInteger,
  boundedList,
  clamp,
  cleanText,
  cutList,
  finiteNumber,
  givenText,
  isObject,
  isoTime,
  nonNegativeInteger,
  nowIso,
  nullableNumber,
  numberText,
  record,
  unique,
} from "./values.js";

export const BOTTLENECK_SCHEMA = "kelvanor.bottleneck_explainer.v1";
export const MEASURED_DECISION_SCHEMA = "kelvanor.measured_decision.v1";
const EPISODE_SCHEMA = "kelvanor.performance_episode.v1";
const RUNTIME_ERROR_PATTERN = /cuda|driver|gpu|runtime|ollama|vulkan|rocm/i;

const PRIMARY = {
  unknown: ["unknown", "Goulot non mesuré", "none", "Aucune cause matérielle ne peut encore être affirmée."],
  runtime_failed: [
    "runtime_backend",
    "Chaîne runtime/pilote à vérifier",
    "medium",
    "L'échec pointe vers la chaîne d'exécution, pas vers un manque de puissance prouvé.",
  ],
  allocation_unknown: [
    "allocation_unknown",
    "Placement CPU/GPU inconnu",
    "low",
    "La vitesse est réelle, mais elle ne permet pas d'attribuer le goulot sans /api/ps.",
  ],
  gpu_idle: ["runtime_backend", "GPU détecté mais non utilisé", "high", "Le modèle a tourné en CPU/RAM alors qu'un GPU dédié est détecté."],
  cpu_execution: ["cpu_execution", "Exécution CPU mesurée", "high", "Le modèle n'utilise pas de VRAM dédiée sur cette mesure."],
  no_observed_hardware_bottleneck: [
    "no_observed_hardware_bottleneck",
    "Aucun goulot matériel prouvé",
    "high",
    "Le modèle testé est entièrement ou presque entièrement placé sur le GPU.",
  ],
  thermal_throttling: ["thermal_throttling", "Throttling thermique signalé", "high", "Le signal système indique une limitation thermique explicite."],
};

function primary(key, statement) {
  const [primaryKey, label, confidence, fixedStatement] = PRIMARY[key];
  return { key: primaryKey, label, confidence, statement: statement ?? fixedStatement };
}

export function purchaseDecision(key, headline, summary) {
  return { key, headline, summary };
}

const EXPLAINER_PURCHASES = {
  measure_first: purchaseDecision(
    "measure_first",
    "Ne rien acheter avant la mesure",
    "Un benchmark exact et son placement CPU/GPU sont nécessaires.",
  ),
  conditional_storage: purchaseDecision(
    "conditional_storage",
    "Stockage utile seulement si ce modèle est nécessaire",
    "Le manque d'espace est mesuré ; aucun autre composant n'est condamné par ce signal.",
  ),
  conditional_vram: purchaseDecision(
    "conditional_vram",
    "Plus de VRAM seulement pour conserver ce modèle",
    "Teste d'abord un modèle plus petit ; l'achat n'est justifié que si ce palier de modèle est nécessaire.",
  ),
  // Once an exact measure exists, "before the measurement" no longer holds:
  // what is missing is a further test, never the measure itself.
  test_first: purchaseDecision("measure_first", "Aucun achat avant preuve supplémentaire", "La prochaine action utile est un test, pas un achat."),
  no_buy: purchaseDecision("no_buy", "Aucun achat prioritaire", "Cette mesure ne montre pas de manque de VRAM pour le modèle testé."),
  cooling_before_compute: purchaseDecision(
    "cooling_before_compute",
    "Corriger le refroidissement avant tout upgrade de calcul",
    "Le signal thermique doit être résolu et remesuré avant achat.",
  ),
};

// `lighterModelAvailable` is false only when the page knows the measured
// model is the lightest one it can offer; unknown counts as available.
function mainBranch(benchmark, scan, preflight, found, lighterModelAvailable) {
  const blockers = isObject(preflight) && Array.isArray(preflight.blockers) ? preflight.blockers : [];
  if (isObject(preflight) && preflight.verdict === "blocked" && blockers.length > 0) {
    const blocker = cleanText(blockers[0], 260);
    found.facts.push(`Préflight bloqué : ${blocker}`);
    found.next_tests.push("Libérer ou ajouter du stockage, puis relancer exactement le même préflight.");
    return { primary: { key: "storage_capacity", label: "Stockage insuffisant mesuré", confidence: "high", statement: blocker }, purchase: "conditional_storage" };
  }
  if (!isObject(benchmark)) {
    found.unknowns.push("Débit du modèle non mesuré.", "Placement CPU/GPU non mesuré.");
    found.next_tests.push("Lancer le benchmark standard sur un modèle déjà installé.");
    return { primary: primary("unknown"), purchase: "measure_first" };
  }
  if (benchmark.success !== true || benchmark.measurement_source !== "ollama_api") {
    const error = cleanText(benchmark.error, 300);
    if (benchmark.success === true) {
      found.facts.push(`La méthode ${cleanText(benchmark.measurement_source, 80) || "inconnue"} n'est pas une mesure Ollama API exacte.`);
    } else {
      found.facts.push(error ? `Le benchmark a échoué : ${error}` : "Le benchmark a échoué.");
    }
    let cause = primary("unknown");
    if (RUNTIME_ERROR_PATTERN.test(error)) {
      cause = primary("runtime_failed");
      found.hypotheses.push("Le backend GPU, le pilote ou Ollama peut empêcher l'exécution attendue.");
      found.next_tests.push("Vérifier Runtime & Driver Intelligence, puis retester le même modèle en mode automatique.");
    } else {
      found.next_tests.push("Relancer le même benchmark jusqu'à obtenir les métriques exactes Ollama API.");
    }
    found.unknowns.push("Aucun goulot matériel n'est prouvé par un test échoué ou estimé.");
    return { primary: cause, purchase: "measure_first" };
  }

  const speed = finiteNumber(benchmark.estimated_tokens_per_second);
  const promptSpeed = finiteNumber(benchmark.prompt_tokens_per_second);
  const loadMs = finiteNumber(benchmark.load_duration_ms);
  const allocation = benchmark.runtime_evidence_source === "ollama_api_ps";
  const processor = cleanText(benchmark.runtime_processor, 24).toLowerCase() || "unknown";
  const offload = allocation ? clamp(finiteNumber(benchmark.runtime_gpu_offload_percent), 0, 100) : null;
  found.facts.push(`Débit Ollama API mesuré : ${numberText(speed)} tok/s.`);
  if (promptSpeed > 0) found.facts.push(`Préremplissage mesuré : ${numberText(promptSpeed)} tok/s.`);
  if (loadMs > 0) found.facts.push(`Chargement mesuré : ${numberText(loadMs)} ms.`);
  if (!allocation || !["gpu", "hybrid", "cpu"].includes(processor)) {
    found.unknowns.push("Part du modèle réellement placée en VRAM.");
    found.next_tests.push("Relancer le benchmark avec Ollama /api/ps disponible.");
    return { primary: primary("allocation_unknown"), purchase: "test_first" };
  }
  found.facts.push(`Placement Ollama mesuré : ${processor} · ${numberText(offload)} % GPU.`);
  if (processor === "cpu" || offload === 0) {
    if (finiteNumber(scan.vram_gb) > 0) {
      found.hypotheses.push("Le backend, le pilote ou le runtime sélectionné peut empêcher l'accélération GPU.");
      found.next_tests.push("Vérifier le runtime exact et le pilote, puis comparer avec un retest CPU explicite.");
      return { primary: primary("gpu_idle"), purchase: "test_first" };
    }
    if (lighterModelAvailable) {
      found.unknowns.push("Le gain d'un autre modèle plus léger n'a pas encore été comparé.");
      found.next_tests.push("Comparer un modèle plus léger avant d'envisager du matériel.");
    } else {
      found.next_tests.push("Comparer un second modèle avec exactement le même protocole avant de changer le matériel.");
    }
    return { primary: primary("cpu_execution"), purchase: "test_first" };
  }
  if (processor === "hybrid" && offload < 70) {
    found.hypotheses.push("La capacité VRAM est une cause probable de la dépendance à la RAM pour ce modèle précis.");
    found.next_tests.push("Comparer le même protocole avec un modèle plus petit entièrement placé en VRAM.");
    return {
      primary: {
        key: "vram_capacity",
        label: "Capacité VRAM probablement limitante",
        confidence: "medium",
        statement: `Seulement ${numberText(offload)} % du modèle est placé sur le GPU ; l'offload RAM est important.`,
      },
      purchase: "conditional_vram",
    };
  }
  if (processor === "hybrid" && offload < 95) {
    found.hypotheses.push("La VRAM peut limiter la marge de contexte ou la régularité, sans prouver un achat utile.");
    found.next_tests.push("Comparer au même protocole un modèle entièrement placé en VRAM.");
    return {
      primary: {
        key: "vram_headroom",
        label: "Marge VRAM réduite",
        confidence: "medium",
        statement: `${numberText(offload)} % du modèle est placé sur le GPU ; une petite part dépend encore de la RAM.`,
      },
      purchase: "test_first",
    };
  }
  found.next_tests.push("Comparer un second modèle avec exactement le même protocole avant de changer le matériel.");
  return { primary: primary("no_observed_hardware_bottleneck"), purchase: "no_buy" };
}

export function explainBottleneck(rawInput) {
  const input = record(rawInput);
  const scan = record(input.scan);
  const doctor = record(input.doctor);
  const found = { facts: [], hypotheses: [], unknowns: [], next_tests: [] };
  const outcome = mainBranch(isObject(input.benchmark) ? input.benchmark : null, scan, input.preflight, found, input.lighter_model_available !== false);

  const rawScan = record(scan.raw_scan);
  const probe = record(rawScan.gpu_probe);
  const throttled =
    probe.thermal_throttling === true ||
    probe.throttling === true ||
    cleanText(probe.throttle_reason).toLowerCase().includes("thermal");
  if (throttled) {
    found.facts.push("Le système expose explicitement un signal de throttling thermique.");
    if (outcome.primary.key === "no_observed_hardware_bottleneck" || outcome.primary.key === "unknown") {
      outcome.primary = primary("thermal_throttling");
      outcome.purchase = "cooling_before_compute";
    }
  } else if ((finiteNumber(record(doctor.gpu).temperature_c) || finiteNumber(probe.temperature_c)) > 0) {
    found.unknowns.push("Une température instantanée seule ne prouve pas un throttling.");
  }
  if (finiteNumber(record(rawScan.memory_probe).module_count) > 1) {
    found.unknowns.push("Plusieurs modules RAM ne prouvent pas le dual channel ni un goulot de bande passante.");
  }

  return {
    schema: BOTTLENECK_SCHEMA,
    generated_at: givenText(input.generated_at) || nowIso(),
    primary: outcome.primary,
    facts: unique(found.facts),
    hypotheses: unique(found.hypotheses),
    unknowns: unique(found.unknowns),
    next_tests: unique(found.next_tests).slice(0, 4),
    purchase: { ...EXPLAINER_PURCHASES[outcome.purchase] },
    semantics: {
      facts_are_measured_or_observed: true,
      hypotheses_are_not_proof: true,
      unknown_is_not_failure: true,
      temperature_alone_is_not_throttling_proof: true,
      module_count_is_not_channel_proof: true,
    },
  };
}

function normalizedEpisode(source, comparison) {
  const episode = record(source);
  const threshold = boundedInteger(episode.confirmation_threshold, 2, 2, 5);
  const consecutive = nonNegativeInteger(episode.consecutive_regression_runs);
  return {
    schema: cleanText(episode.schema, 80) || EPISODE_SCHEMA,
    baseline_policy: cleanText(episode.baseline_policy, 64) || "none",
    baseline_captured_at: cleanText(episode.baseline_captured_at, 48),
    comparable_runs_after_baseline: nonNegativeInteger(episode.comparable_runs_after_baseline),
    regression_runs_against_baseline: nonNegativeInteger(episode.regression_runs_against_baseline),
    consecutive_regression_runs: consecutive,
    confirmation_threshold: threshold,
    confirmed:
      isObject(comparison) &&
      comparison.comparable === true &&
      comparison.overall === "regression" &&
      episode.confirmed === true &&
      consecutive >= threshold,
    cause_proven: false,
  };
}

function generationDelta(comparison) {
  const metrics = Array.isArray(comparison.metrics) ? comparison.metrics : [];
  const metric = metrics.map(record).find((item) => item.key === "generation_tokens_per_second");
  return metric ? nullableNumber(metric.delta_percent) : null;
}

export function measuredTrend(rawTrend) {
  const trend = record(rawTrend);
  const comparison = isObject(trend.comparison) ? trend.comparison : null;
  const episodeSource = record(trend.episode);
  const episode = normalizedEpisode(episodeSource, comparison);
  const investigation = normalizeRegressionInvestigation(episodeSource.investigation);
  const result = (fields) => ({ ...fields, episode, investigation });

  if (trend.reference_available !== true || !comparison) {
    return result({
      key: "baseline_missing",
      label: "Première mesure comparable",
      confirmation_required: false,
      comparable: false,
      confidence: "none",
      delta_percent: null,
      statement: "Aucune mesure antérieure strictement comparable n'est disponible.",
    });
  }
  if (comparison.comparable !== true) {
    return result({
      key: "not_comparable",
      label: "Tendance suspendue",
      confirmation_required: false,
      comparable: false,
      confidence: "low",
      delta_percent: generationDelta(comparison),
      blockers: cutList(comparison.blockers, 6, 160),
      statement: "Les conditions diffèrent ; aucun verdict de régression n'est autorisé.",
    });
  }
  let key = "stable";
  let label = "Performance locale stable";
  let confirmationRequired = false;
  if (comparison.overall === "regression" && episode.confirmed) {
    key = "regression_confirmed";
    label = `Baisse confirmée par ${episode.consecutive_regression_runs} mesures`;
  } else if (comparison.overall === "regression") {
    key = "regression_signal";
    label = "Baisse mesurée à confirmer";
    confirmationRequired = true;
  } else if (comparison.overall === "watch") {
    key = "watch";
    label = "Écart à surveiller";
    confirmationRequired = true;
  } else if (comparison.overall === "improved") {
    key = "improved";
    label = "Performance locale en hausse";
  }
  const facts = Array.isArray(comparison.changed_facts) ? comparison.changed_facts : [];
  return result({
    key,
    label,
    confirmation_required: confirmationRequired,
    comparable: true,
    confidence: cleanText(comparison.confidence, 24) || "mixed",
    delta_percent: generationDelta(comparison),
    changed_facts: cutList(
      facts
        .map(record)
        .map((fact) => `${cleanText(fact.label, 80)} : ${cleanText(fact.before, 80)} -> ${cleanText(fact.after, 80)}`),
      4,
      220,
    ),
    possible_causes: cutList(comparison.possible_causes, 3, 260),
    statement: cleanText(comparison.statement, 320) || "La comparaison mesure un écart ; elle ne démontre pas sa cause.",
  });
}

const TREND_ACTIONS = {
  regression_signal: [
    "confirm_regression",
    "Répéter une fois le même protocole",
    "Un seul écart comparable déclenche une alerte, jamais un diagnostic de cause.",
  ],
  watch: ["watch_then_repeat", "Surveiller puis répéter le même protocole", "L'écart reste sous le seuil de régression et doit être confirmé."],
  not_comparable: [
    "restore_comparable_conditions",
    "Rétablir les mêmes conditions avant de comparer",
    "Une comparaison invalide ne doit déclencher ni alerte ni achat.",
  ],
};

const PRIMARY_ACTIONS = {
  storage_capacity: [
    "free_storage_then_retest",
    "Libérer de l'espace puis refaire le même préflight",
    "Le manque de stockage est le seul blocage directement mesuré.",
  ],
  runtime_backend: [
    "verify_runtime_then_retest",
    "Vérifier pilote et runtime, puis refaire le même test",
    "Un échec de chaîne GPU ne prouve pas que la carte graphique est trop faible.",
  ],
  allocation_unknown: ["measure_gpu_allocation", "Remesurer le placement CPU/GPU", "La vitesse seule ne permet pas d'attribuer un goulot matériel."],
  cpu_execution: ["compare_lighter_model", "Comparer un modèle plus léger", "Un modèle plus petit est l'essai minimal avant tout changement matériel."],
  vram_capacity: [
    "compare_smaller_model",
    "Comparer le même protocole avec un modèle plus petit",
    "Il faut vérifier si l'usage reste satisfait sans changer de GPU.",
  ],
  vram_headroom: ["compare_smaller_model", "Comparer un modèle entièrement placé en VRAM", "Une marge réduite ne suffit pas à justifier un achat."],
  thermal_throttling: [
    "stabilize_cooling_then_retest",
    "Stabiliser le refroidissement puis refaire le test",
    "Le refroidissement doit être corrigé avant d'évaluer un upgrade.",
  ],
  no_observed_hardware_bottleneck: [
    "keep_current_machine",
    "Garder la configuration actuelle",
    "Le modèle testé ne montre aucun manque matériel prioritaire.",
  ],
  unknown: ["repeat_standard_benchmark", "Lancer le benchmark standard exact", "Une décision utile exige une mesure et un placement CPU/GPU."],
};

function action([key, label, reason]) {
  return { key, label, reason };
}

export function minimalAction(primaryKey, trend, lighterModelAvailable = true) {
  const trendRecord = record(trend);
  // The lightest model the page can offer, measured on the CPU: there is no
  // lighter one to compare, and the measure shows the model runs here.
  if (primaryKey === "cpu_execution" && lighterModelAvailable === false) return action(PRIMARY_ACTIONS.no_observed_hardware_bottleneck);
  if (primaryKey === "no_observed_hardware_bottleneck" || primaryKey === "unknown") {
    if (trendRecord.key === "regression_confirmed") {
      const test = record(record(trendRecord.investigation).control_test);
      return {
        key: "inspect_changed_facts_then_control_run",
        label: cleanText(test.label, 180) || "Examiner les changements datés puis lancer un test de contrôle",
        reason: cleanText(test.instruction, 360) || "Deux baisses comparables confirment la tendance, jamais sa cause.",
      };
    }
    if (Object.prototype.hasOwnProperty.call(TREND_ACTIONS, trendRecord.key)) return action(TREND_ACTIONS[trendRecord.key]);
  }
  const row = Object.prototype.hasOwnProperty.call(PRIMARY_ACTIONS, primaryKey) ? PRIMARY_ACTIONS[primaryKey] : PRIMARY_ACTIONS.unknown;
  return action(row);
}

export function measuredPurchase(primaryKey, trend, explainerPurchase, measured = false) {
  const trendKey = record(trend).key;
  const position = (key, headline, summary, conditional) => ({ key, headline, summary, conditional, automatic_purchase: false });
  if (trendKey === "regression_confirmed") {
    return position(
      "no_buy_confirmed_regression_without_cause",
      "Baisse confirmée, achat toujours non justifié",
      "La répétition confirme la tendance, mais pas sa cause ni l'utilité d'un upgrade.",
      false,
    );
  }
  if (trendKey === "regression_signal") {
    return position("no_buy_single_regression", "Aucun achat sur un seul écart", "Confirme d'abord la baisse avec exactement le même protocole.", false);
  }
  switch (primaryKey) {
    case "no_observed_hardware_bottleneck":
      return position("no_buy", "Aucun achat prioritaire", "Cette mesure ne montre pas de manque matériel pour le modèle testé.", false);
    case "vram_capacity":
      return position(
        "conditional_vram",
        "Aucun achat avant le test d'un modèle plus léger",
        "Plus de VRAM ne devient utile que si ce palier de modèle est réellement nécessaire.",
        true,
      );
    case "vram_headroom":
      return position("measure_before_vram", "Aucun achat sur une marge VRAM réduite", "Compare d'abord un modèle entièrement placé en VRAM.", true);
    case "storage_capacity":
      return position(
        "free_space_before_storage",
        "Libérer de l'espace avant d'acheter",
        "Un achat de stockage n'est utile que si l'espace ne peut pas être récupéré.",
        true,
      );
    case "thermal_throttling":
      return position("cooling_before_upgrade", "Corriger le refroidissement avant tout upgrade", "Une nouvelle mesure est nécessaire après stabilisation thermique.", false);
    default: {
      // An explainer stored with a result before its measure counted keeps
      // the "before the measurement" words; a measured decision never does.
      const given = measured ? EXPLAINER_PURCHASES.test_first : record(explainerPurchase);
      return position(
        "measure_first",
        cleanText(given.headline) || "Aucun achat avant preuve supplémentaire",
        cleanText(given.summary) || "La prochaine action utile est un test, pas un achat.",
        false,
      );
    }
  }
}

function decisionStatus(measured, trendKey, primaryKey) {
  if (!measured) return "measurement_required";
  if (trendKey === "regression_confirmed") return "regression_confirmed";
  if (trendKey === "regression_signal") return "regression_to_confirm";
  if (trendKey === "watch") return "watch";
  if (trendKey === "not_comparable") return "comparison_suspended";
  if (primaryKey === "no_observed_hardware_bottleneck") return "no_change";
  if (primaryKey !== "unknown") return "action_recommended";
  return "measured";
}

export function buildMeasuredDecision(rawInput) {
  const input = record(rawInput);
  const benchmark = record(input.benchmark);
  const protocol = record(input.protocol);
  const bottleneck = isObject(input.bottleneck) ? input.bottleneck : explainBottleneck(input);
  const trend = measuredTrend(input.trend);
  const measured = record(protocol.eligibility).local_measured_proof === true && benchmark.success === true;
  const cause = isObject(bottleneck.primary) ? bottleneck.primary : primary("unknown");
  const primaryKey = cleanText(cause.key, 80) || "unknown";
  const purchase = measuredPurchase(primaryKey, trend, bottleneck.purchase, measured);
  const investigation = record(trend.investigation);
  const allocation = record(protocol.measurement).allocation_measured === true;
  let thirdLimitation = "Aucune projection de performance future n'est incluse.";
  if (trend.confirmation_required) thirdLimitation = "La tendance doit être confirmée par un nouveau run comparable.";
  else if (trend.key === "regression_confirmed") {
    thirdLimitation = "La répétition confirme la baisse, mais aucune cause n'est automatiquement attribuée.";
  }
  return {
    schema: MEASURED_DECISION_SCHEMA,
    decision_version: "1.2.0",
    generated_at: cleanText(
      givenText(protocol.captured_at) ||
        givenText(input.generated_at) ||
        (Number.isFinite(benchmark.created_at_ms) ? isoTime(benchmark.created_at_ms, "") : "") ||
        nowIso(),
      48,
    ),
    status: decisionStatus(measured, trend.key, primaryKey),
    headline: purchase.headline,
    fact: measured
      ? {
          label: "Fait mesuré",
          statement: `Débit Ollama API mesuré : ${numberText(finiteNumber(record(protocol.measurement).tokens_per_second))} tok/s.`,
        }
      : { label: "Mesure requise", statement: "Aucun benchmark local exact n'est disponible." },
    diagnosis: {
      key: primaryKey,
      label: cleanText(cause.label, 160),
      confidence: cleanText(cause.confidence, 24) || "none",
      statement: cleanText(cause.statement, 320),
      hypotheses: boundedList(bottleneck.hypotheses, 3, 260),
      unknowns: boundedList(bottleneck.unknowns, 3, 260),
    },
    trend,
    action: {
      ...minimalAction(primaryKey, trend, input.lighter_model_available !== false),
      control_test: isObject(investigation.control_test) ? investigation.control_test : null,
      mutates_machine: false,
      starts_purchase: false,
    },
    purchase,
    evidence: {
      model: cleanText(record(protocol.binding).model || benchmark.model, 200),
      protocol: cleanText(protocol.schema, 80),
      measurement_source: cleanText(benchmark.measurement_source, 48),
      tokens_per_second: measured ? finiteNumber(benchmark.estimated_tokens_per_second) : null,
      runtime_processor: cleanText(benchmark.runtime_processor, 24) || "unknown",
      gpu_offload_percent: allocation ? nullableNumber(benchmark.runtime_gpu_offload_percent) : null,
    },
    limitations: [
      "La décision vaut uniquement pour ce modèle, ce protocole et cette mesure.",
      "Une variation mesurée ne démontre jamais automatiquement sa cause.",
      thirdLimitation,
    ],
    semantics: {
      measured_before_decision: measured,
      correlation_is_not_causation: true,
      single_regression_is_alert_not_cause: true,
      repeated_regression_confirms_trend_not_cause: true,
      fixed_baseline_episode: true,
      controlled_regression_investigation: true,
      no_automatic_purchase: true,
      no_machine_mutation: true,
    },
  };
}
