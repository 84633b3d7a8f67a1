// @ts-check
// The readiness report as text: the full Markdown (no blank line: an absent
// line leaves no trace), the one-line arena label and the short summary.
// Pure over the report record.

import { hardwareDoctorSummaryLines } from "../doctor/doctor.js";
import { benchmarkExecutionLabel, benchmarkMeasurementLabel, benchmarkPlacementVerdict } from "../benchmark/benchmark-text.js";
import { isObject, list, textOf } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";
import { compatibilityLabel, confidenceLabel } from "../shell/confidence-text.js";
import { ARENA_WITHOUT_WINNER, arenaRanWithoutWinner, vramPhrase } from "./panel-text.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("readiness/report-text", ["imageBenchmarkDurationLabel", "imageReadinessStatusLabel"]);
const above = handIns.use;
export const provideReportTextNeighbours = handIns.provide;

const yes = (value) => (value ? "oui" : "non");
const item = (value) => `- ${value}`;
const rec = (value) => (isObject(value) ? value : {});

export function trendLine(decision) {
  const trend = rec(rec(decision).trend);
  const delta = trend.delta_percent;
  const deltaText = typeof delta === "number" && Number.isFinite(delta) ? ` · ${delta > 0 ? "+" : ""}${frenchFigure(delta)} %` : "";
  return `- Tendance: ${textOf(trend.label) || "aucune référence comparable"}${deltaText}.`;
}

export function readinessArenaLabel(report) {
  const arena = rec(report?.arena);
  if (!textOf(arena.compromise)) return arenaRanWithoutWinner(report) ? ARENA_WITHOUT_WINNER : "Arena locale non lancée";
  const parts = [arena.objective ? "preuve objective v1" : "protocole estimatif"];
  for (const [role, word] of [
    ["fastest", "rapide"],
    ["assistant", "assistant"],
    ["code", "code"],
    ["memory", "mémoire"],
    ["reasoning", "raisonnement"],
  ]) {
    if (textOf(arena[role])) parts.push(`${word} ${arena[role]}`);
  }
  parts.push(`compromis ${arena.compromise} (${Number(arena.compromise_score) || 0}/100)`);
  return parts.join(" · ");
}

function headLines(report) {
  const runtime = rec(report.runtime_readiness);
  const passport = rec(report.capability_passport);
  const bridge = rec(report.local_capability_bridge);
  const preflight = isObject(report.install_safety_preflight) ? report.install_safety_preflight : null;
  const machine = rec(report.machine);
  const free = typeof preflight?.storage_free_gb === "number" ? `${frenchFigure(preflight.storage_free_gb)} Go libres` : "espace inconnu";
  return [
    `# ${report.title}`,
    `- Date: ${report.generated_at}`,
    `- Statut: ${report.status}`,
    `- Potentiel matériel: ${report.score === null || report.score === undefined ? "non calculé" : `${report.score}/100`}`,
    `- État du runtime: ${textOf(runtime.label) || "non vérifié"} - ${textOf(runtime.detail)}`,
    `- Instantané de capacités IA: ${textOf(passport.digest) ? `checksum SHA-256 ${passport.digest}` : "non généré ou à régénérer"}`,
    `- Passerelle locale: ${
      bridge.running === true ? `active en lecture seule jusqu'à ${new Date(Number(bridge.expires_at_ms) || 0).toISOString()}` : "désactivée par défaut"
    }`,
    preflight
      ? `- Préflight installation: ${textOf(preflight.model)} · ${textOf(preflight.verdict)} · ${free} · aucun chemin personnel exporté`
      : "- Préflight installation: non lancé.",
    `- Machine: ${machine.name}`,
    `- CPU: ${machine.cpu}`,
    `- RAM: ${machine.ram}`,
    `- GPU: ${machine.gpu}`,
    `- VRAM: ${machine.vram}`,
    `- OS: ${machine.os}`,
    `- Ollama: ${machine.ollama}`,
  ];
}

function doctorLines(report) {
  const doctor = isObject(report.hardware_doctor) ? report.hardware_doctor : null;
  const lines = ["## Hardware Doctor", ...hardwareDoctorSummaryLines(doctor).map(item)];
  const checks = list(doctor?.checks);
  if (checks.length) lines.push("### Signaux", ...checks.slice(0, 8).map((check) => item(`${textOf(check?.label)}: ${textOf(check?.detail)}`)));
  return lines;
}

function imageLines(report) {
  const readiness = isObject(report.image_readiness) ? report.image_readiness : null;
  const probe = isObject(report.image_runtime_probe) ? report.image_runtime_probe : null;
  const bench = isObject(report.image_benchmark) ? report.image_benchmark : null;
  const library = rec(report.image_model_library);
  const lines = ["## IA Image"];
  if (readiness) {
    const path = rec(readiness.installation_path);
    lines.push(
      `- Verdict: ${textOf(readiness.headline)} (${above.imageReadinessStatusLabel(readiness.status)}).`,
      `- Parcours conseillé: ${textOf(path.label)} · support ${textOf(path.support_level).replaceAll("_", " ")}.`,
      `- Preuve: estimation matérielle · rendu mesuré ${yes(rec(readiness.evidence).image_performance_measured === true)}.`,
      `- Actions dans l'app: installation ${readiness.installation_available ? "disponible" : "indisponible"} · benchmark image ${
        readiness.benchmark_available ? "disponible" : "indisponible"
      }.`,
      ...list(readiness.checks).map((check) => item(`${textOf(check?.label)}: ${textOf(check?.detail)} (${textOf(check?.status)}).`)),
      ...list(readiness.limits).map((limit) => `- Limite IA Image: ${textOf(limit)}`),
    );
  } else lines.push("- Diagnostic: non lancé.");
  if (probe) {
    const port = textOf(rec(probe.endpoint).port);
    const evidence = rec(probe.evidence);
    lines.push(
      probe.status === "detected"
        ? `- Runtime ComfyUI: observé en lecture seule · version ${textOf(rec(probe.runtime).comfyui_version) || "non publiée"} · port local ${port}.`
        : `- Runtime ComfyUI: non détecté sur le port local ${port} · installation non conclue.`,
      `- Frontière runtime: workflow lu ${yes(evidence.workflow_read)} · modèles lus ${yes(evidence.model_list_read)} · image générée ${yes(
        evidence.image_generated,
      )} · performance mesurée ${yes(evidence.image_performance_measured)}.`,
    );
  } else lines.push("- Runtime ComfyUI: sonde non lancée.");
  if (bench) {
    const evidence = rec(bench.evidence);
    lines.push(
      `- Benchmark image: ${textOf(bench.headline)} · ${textOf(rec(bench.checkpoint).label)} · ${above.imageBenchmarkDurationLabel(
        rec(bench.metrics).total_elapsed_ms,
      )} · qualité non notée.`,
      `- Frontière benchmark: image lue ${yes(evidence.image_bytes_read_by_kelvanor)} · autre historique lu ${yes(evidence.other_history_read)} · cloud ${yes(
        evidence.cloud_api_used,
      )} · modèle téléchargé ${yes(evidence.model_download_started)}.`,
    );
  } else lines.push("- Benchmark image: aucun rendu standard mesuré.");
  const inventory = isObject(library.inventory) ? library.inventory : null;
  if (inventory) {
    const count = list(inventory.categories).reduce((sum, category) => sum + (Number(category?.count) || 0), 0);
    lines.push(`- Bibliothèque modèles: ${textOf(inventory.status)} · ${count} fichiers bornés · noms personnalisés exclus du rapport.`);
  } else lines.push("- Bibliothèque modèles: inventaire non lancé.");
  const download = isObject(library.active_or_last_download) ? library.active_or_last_download : null;
  lines.push(
    download
      ? `- Dernière installation image: ${textOf(download.model_id)} · ${textOf(download.status)} · taille vérifiée ${yes(download.size_verified)} · SHA-256 vérifié ${yes(
          download.sha256_verified,
        )}.`
      : "- Installation de modèle image: aucune action enregistrée.",
  );
  const pack = isObject(library.last_workflow_export) ? library.last_workflow_export : null;
  lines.push(
    pack
      ? `- Workflow ComfyUI: ${textOf(pack.pack_id)} exporté · nœuds Core ${yes(pack.core_nodes_only)} · exécuté ${yes(pack.workflow_executed)}.`
      : "- Workflow ComfyUI: aucun pack exporté.",
  );
  return lines;
}

function recommendationLines(report) {
  const profile = rec(report.usage_profile);
  const model = isObject(report.recommended_model) ? report.recommended_model : null;
  const lines = [
    "## Recommandation locale",
    `- Profil d'usage: ${textOf(profile.label)}${textOf(profile.recommended_model) ? ` - ${profile.recommended_model}` : ""}`,
    `- Modèle test: ${report.test_model}`,
  ];
  if (model) lines.push(`- Deuxième modèle recommandé: ${model.ref} (${model.installed ? "installé" : "à installer"})`);
  return lines;
}

function releaseLines(report) {
  const release = rec(report.release);
  return [
    "## Build et release",
    `- App: ${textOf(release.app_version)} (${textOf(release.channel)})`,
    `- Build réellement lancé: ${textOf(release.build_id) || "non chargé"}`,
    `- Commit source: ${textOf(release.source_commit) || "non embarqué"}`,
    `- Release publique: ${textOf(release.release_label) || "non chargée"}`,
    `- Build public: ${textOf(release.public_build_id) || "non chargé"}`,
    `- Build lancé = public: ${yes(release.build_matches_public === true)}`,
    `- Installateur: ${textOf(release.file_name) || "non chargé"}`,
    `- SHA256: ${textOf(release.sha256) || "non chargé"}`,
    `- Date release: ${textOf(release.published_at) || "non chargée"}`,
  ];
}

function benchmarkLine(report) {
  const benchmark = report.benchmark;
  if (!isObject(benchmark)) return "- Aucun benchmark lancé.";
  const historical = report.benchmark_status === "historical_model_absent" ? " historique, modèle absent du scan actuel" : "";
  return `- Benchmark${historical}: ${textOf(benchmark.model)} - ${frenchFigure(benchmark.estimated_tokens_per_second)} tok/s - ${frenchFigure(
    benchmark.elapsed_ms,
  )} ms - ${benchmarkMeasurementLabel(benchmark)} - ${benchmarkExecutionLabel(benchmark)} - succès ${yes(benchmark.success === true)}`;
}

function proofLines(report, tuningLabel) {
  const benchmark = isObject(report.benchmark) ? report.benchmark : null;
  const decision = rec(report.measured_decision);
  const explainer = rec(report.bottleneck_explainer);
  const primary = rec(explainer.primary);
  const card = isObject(report.proof_card) ? report.proof_card : null;
  const autopilot = rec(report.model_autopilot);
  const flight = rec(report.flight_recorder);
  const comparison = isObject(flight.comparison) ? flight.comparison : null;
  const nivalune = isObject(report.nivalune) ? report.nivalune : null;
  const arena = rec(report.arena);
  const recommendation = isObject(report.recommendation_engine) ? report.recommendation_engine : null;
  const privatePack = isObject(report.private_workload_pack) ? report.private_workload_pack : null;
  const model = isObject(report.recommended_model) ? report.recommended_model : null;
  const lines = ["## Preuve locale", benchmarkLine(report)];
  const placement = benchmark ? benchmarkPlacementVerdict(benchmark) : "";
  if (placement) lines.push(item(placement));
  const action = rec(decision.action);
  lines.push(
    `- Décision mesurée: ${textOf(decision.headline) || "mesure requise"}.`,
    trendLine(decision),
    `- Action minimale: ${textOf(action.label) || "mesurer avant d'agir"} · ${textOf(action.reason) || "aucune action matérielle automatique"}.`,
    `- Achat: ${textOf(rec(decision.purchase).headline) || "aucun achat avant preuve supplémentaire"}.`,
    `- Goulot principal: ${textOf(primary.label) || "non mesuré"} · confiance ${textOf(primary.confidence) ? confidenceLabel(primary.confidence) : "aucune"}.`,
    `- Décision achat: ${textOf(rec(explainer.purchase).headline) || "Mesurer avant achat"} · ${
      textOf(rec(explainer.purchase).summary) || "Aucun achat déduit sans preuve."
    }`,
    ...list(explainer.facts).map((fact) => `- Fait mesuré: ${textOf(fact)}`),
    ...list(explainer.hypotheses).map((entry) => `- Hypothèse: ${textOf(entry)}`),
    ...list(explainer.unknowns).map((entry) => `- Inconnu: ${textOf(entry)}`),
    ...list(explainer.next_tests).map((entry) => `- Test suivant: ${textOf(entry)}`),
    card
      ? `- Carte de preuve: ${textOf(rec(card.badge).label)} · protocole ${textOf(rec(card.protocol).version)} · identité non attestée · ${
          rec(card.protocol).public_aggregate_eligible === true ? "éligible au contrôle serveur standard" : "hors comparaison publique standard"
        }.`
      : "- Carte de preuve: lancer une nouvelle mesure Ollama API avec le protocole v2.",
  );
  if (isObject(autopilot.active)) {
    lines.push(`- Model Autopilot: profil ${textOf(autopilot.active.label)} actif - ${textOf(tuningLabel(autopilot.active.tuning))}`);
  }
  else if (isObject(autopilot.recommended)) lines.push(`- Model Autopilot: ${textOf(autopilot.recommended.label)} recommandé, non appliqué`);
  else lines.push("- Model Autopilot: non mesuré.");
  if (comparison) {
    lines.push(`- Flight Recorder: ${textOf(comparison.headline)} · comparable ${yes(comparison.comparable === true)} · confiance ${confidenceLabel(comparison.confidence)}`);
    for (const metric of list(comparison.metrics)) {
      lines.push(
        `- Flight Recorder ${textOf(metric?.label)}: ${frenchFigure(metric?.reference)} -> ${frenchFigure(metric?.current)} ${textOf(metric?.unit)} (${textOf(metric?.status)})`,
      );
    }
    for (const cause of list(comparison.possible_causes)) lines.push(`- Cause possible Flight Recorder: ${textOf(cause)}`);
  } else lines.push("- Flight Recorder: aucune référence locale.");
  if (textOf(benchmark?.output_preview)) lines.push(`- Réponse: ${benchmark.output_preview}`);
  lines.push(`- Dialogue local: ${report.chat_ready ? "réponse reçue" : "non validé"}`);
  lines.push(
    nivalune
      ? `- Nivalune, grille heuristique locale: ${nivalune.before_score}/100 -> ${nivalune.after_score}/100 (${nivalune.model})`
      : "- Nivalune: non utilisé.",
  );
  if (textOf(arena.compromise)) {
    const role = (key) => textOf(arena[key]) || "n/a";
    lines.push(
      `- Arena locale: ${arena.objective ? "protocole objectif v1" : "ancien protocole estimatif"}, compromis ${arena.compromise} (${
        Number(arena.compromise_score) || 0
      }/100), plus rapide ${role("fastest")}, assistant ${role("assistant")}, code ${role("code")}, mémoire ${role("memory")}, français ${role(
        "french",
      )}, portable ${role("light_laptop")}, rappel de contexte ${role("long_context")}, qualité ${role("quality")}`,
    );
  } else lines.push(arenaRanWithoutWinner(report) ? `- Arena locale: ${ARENA_WITHOUT_WINNER.toLowerCase()}.` : "- Arena locale: non lancée.");
  for (const proof of list(arena.proof_results)) {
    lines.push(`- Preuve Arena ${textOf(proof?.model)}: ${textOf(proof?.checks) || "ancien protocole"}${typeof proof?.score === "number" ? `, ${proof.score}/100` : ""}`);
  }
  if (recommendation) {
    lines.push(`- Recommendation Engine v2 (${textOf(recommendation.profile_label)}): ${textOf(recommendation.verdict)} · confiance ${confidenceLabel(recommendation.confidence)}`);
    for (const result of list(recommendation.results)) {
      const resources = rec(result?.resources);
      const vram = resources.vram_required_q4_gb;
      lines.push(
        `- Candidat ${textOf(result?.model)}: score ${textOf(result?.recommendation_score)}/100 · preuves ${textOf(result?.checks) || "0/7"} · ${frenchFigure(
          result?.tokens_per_second,
        )} tok/s · ${frenchFigure(result?.elapsed_ms)} ms · ${typeof vram === "number" ? `${frenchFigure(vram)} Go VRAM Q4 estimés` : "VRAM à confirmer"} · ${
          textOf(resources.storage_label) || "stockage à confirmer"
        }`,
      );
    }
    for (const limit of list(recommendation.limits)) lines.push(`- Limite Recommendation Engine: ${textOf(limit)}`);
  } else lines.push("- Recommendation Engine v2: non lancé.");
  const winner = isObject(privatePack?.winner) ? privatePack.winner : null;
  if (winner) {
    lines.push(
      `- Tests privés (${textOf(privatePack.pack)}): gagnant ${textOf(winner.model)} · ${textOf(winner.score)}/100 · confiance ${confidenceLabel(
        privatePack.confidence,
      )} · aucun contenu brut exporté`,
    );
    for (const result of list(privatePack.results)) {
      lines.push(`- Preuve privée ${textOf(result?.model)}: ${textOf(result?.score)}/100 · ${textOf(result?.checks)} checks · sortie SHA-256 ${textOf(result?.output_digest)}`);
    }
  } else lines.push("- Tests privés: non lancés.");
  if (model) lines.push(`- Modèle sérieux suivant: ${model.title} - ${model.fit || "à comparer après le modèle test"}`);
  return lines;
}

function twinLines(report) {
  const twin = isObject(report.upgrade_digital_twin) ? report.upgrade_digital_twin : null;
  const lines = ["## Simulation d'upgrade - aucune preuve physique"];
  if (twin) {
    const cost = rec(twin.cost);
    lines.push(
      `- Upgrade Digital Twin: ${textOf(rec(twin.decision).label)} · compatibilité ${textOf(rec(twin.compatibility).status)} · confiance ${confidenceLabel(rec(twin.compatibility).confidence)} · budget ${textOf(cost.min)}-${textOf(cost.max)} EUR non temps réel`,
    );
  } else lines.push("- Upgrade Digital Twin: aucun scénario calculé.");
  lines.push("- Portée: simulation locale uniquement ; aucune preuve terrain physique et aucun achat automatique.");
  for (const model of list(twin?.newly_reachable_models)) lines.push(`- Modèle potentiellement débloqué par le Digital Twin: ${textOf(model)}`);
  return lines;
}

function tailLines(report) {
  const nivalune = isObject(report.nivalune) ? report.nivalune : null;
  const lines = ["## Prompt optimisé"];
  if (nivalune) lines.push("```text", nivalune.optimized, "```");
  else lines.push("- Aucun prompt optimisé sauvegardé dans ce rapport.");
  lines.push("## Modèles conseillés");
  const models = list(report.models);
  if (models.length) {
    for (const model of models) lines.push(item(`${textOf(model.title)}${textOf(model.command) ? `: \`${model.command}\`` : ""} - ${textOf(model.reason)}`));
  } else lines.push("- Aucun modèle conseillé exporté.");
  lines.push("## Upgrade utile");
  const upgrades = list(report.upgrades);
  if (upgrades.length) for (const upgrade of upgrades) lines.push(item(`${upgrade.title}${upgrade.reason ? `: ${upgrade.reason}` : ""}`));
  else lines.push("- Aucun achat prioritaire: mesurer davantage avant d'acheter.");
  lines.push(
    "## Partage",
    report.account_ready
      ? "- Machine synchronisée: créer ou copier le rapport partageable depuis le compte Kelvanor."
      : "- Connecter le compte Kelvanor puis cliquer sur Sauver ce PC pour générer un rapport partageable.",
    "## Prochaines actions",
    ...list(report.next).map(item),
  );
  return lines;
}

// `tuningLabel(tuning)` is the autopilot's own label of a tuning.
/**
 * @param {any} report
 * @param {{ tuningLabel?: (tuning: unknown) => string }} [options]
 */
export function readinessMarkdown(report, { tuningLabel = () => "" } = {}) {
  return [
    ...headLines(report),
    ...doctorLines(report),
    ...imageLines(report),
    ...recommendationLines(report),
    ...releaseLines(report),
    ...proofLines(report, tuningLabel),
    ...twinLines(report),
    ...tailLines(report),
  ]
    .map((line) => textOf(line))
    .filter((line) => line.trim() !== "")
    .join("\n");
}

function imageSummary(report) {
  const bench = rec(report.image_benchmark);
  if (rec(bench.metrics).performance_measured === true) {
    return `${textOf(rec(bench.checkpoint).label)} · ${above.imageBenchmarkDurationLabel(bench.metrics.total_elapsed_ms)} mesuré`;
  }
  const readiness = isObject(report.image_readiness) ? report.image_readiness : null;
  if (readiness) return `${textOf(readiness.headline)} · ${textOf(rec(readiness.installation_path).label)} · rendu non mesuré`;
  return "diagnostic non lancé";
}

// A figure in the page's number form, "--" when the report has none.
export const dashes = (value) => (value === null || value === undefined || value === "" ? "--" : typeof value === "number" ? frenchFigure(value) : textOf(value));

export function readinessSummaryText(report) {
  const machine = rec(report.machine);
  const doctor = isObject(report.hardware_doctor) ? report.hardware_doctor : null;
  const release = rec(report.release);
  const benchmark = isObject(report.benchmark) ? report.benchmark : null;
  const explainer = rec(report.bottleneck_explainer);
  const primary = rec(explainer.primary);
  const card = isObject(report.proof_card) ? report.proof_card : null;
  const model = isObject(report.recommended_model) ? report.recommended_model : null;
  const nivalune = isObject(report.nivalune) ? report.nivalune : null;
  const recommendation = rec(report.recommendation_engine);
  const winner = isObject(recommendation.winner) ? recommendation.winner : null;
  const flight = rec(report.flight_recorder);
  const comparison = isObject(flight.comparison) ? flight.comparison : null;
  const twin = isObject(report.upgrade_digital_twin) ? report.upgrade_digital_twin : null;
  const passport = rec(report.capability_passport);
  const preflight = isObject(report.install_safety_preflight) ? report.install_safety_preflight : null;
  const upgrade = list(report.upgrades)[0];
  const lines = [
    "Résumé Kelvanor Local Tarvelo",
    `Machine: ${machine.gpu} / ${vramPhrase(machine.vram)} / ${machine.ram} RAM`,
    `Score: ${report.score === null || report.score === undefined ? "non calculé" : `${report.score}/100`}`,
    `Hardware Doctor: ${doctor ? `${doctor.score}/100 - ${textOf(doctor.headline)}` : "non calculé"}`,
    `IA Image: ${imageSummary(report)}`,
    `Build: ${textOf(release.build_id) || textOf(release.app_version) || "non chargé"}`,
    `Preuve locale: ${
      benchmark
        ? `${dashes(benchmark.model)} à ${dashes(benchmark.estimated_tokens_per_second)} tok/s (${dashes(benchmark.elapsed_ms)} ms)`
        : "benchmark non lancé"
    }`,
    `Goulot expliqué: ${textOf(primary.label) || "non mesuré"} (confiance ${textOf(primary.confidence) ? confidenceLabel(primary.confidence) : "aucune"})`,
    `Décision achat: ${textOf(rec(explainer.purchase).headline) || "mesurer avant achat"}`,
    `Carte de preuve: ${card ? `${textOf(rec(card.badge).label)} · identité non attestée` : "non disponible"}`,
    `Deuxième modèle: ${model ? `${model.ref} - ${model.installed ? "installé" : "à installer"}` : "non déterminé"}`,
    `Prompt: ${nivalune ? `Nivalune, grille heuristique ${nivalune.before_score}/100 -> ${nivalune.after_score}/100` : "Nivalune non lancé"}`,
    `Arena: ${readinessArenaLabel(report)}`,
    `Recommandation mesurée: ${
      winner ? `${textOf(recommendation.verdict)} (${textOf(winner.score)}/100, confiance ${confidenceLabel(recommendation.confidence)})` : "non lancée"
    }`,
    `Flight Recorder: ${comparison ? `${textOf(comparison.headline)} (confiance ${confidenceLabel(comparison.confidence)})` : "aucune référence"}`,
    `Upgrade Digital Twin: ${
      twin
        ? `${textOf(rec(twin.decision).label)} (${compatibilityLabel(rec(twin.compatibility).status)}, confiance ${confidenceLabel(rec(twin.compatibility).confidence)})`
        : "aucun scénario"
    }`,
    `Instantané de capacités IA: ${textOf(passport.digest) ? `checksum SHA-256 ${passport.digest}` : "non généré"}`,
    `Passerelle locale: ${rec(report.local_capability_bridge).running === true ? "active · 127.0.0.1 · lecture seule" : "désactivée"}`,
    `Préflight installation: ${preflight ? `${textOf(preflight.model)} · ${textOf(preflight.verdict)}` : "non lancé"}`,
    `Upgrade utile: ${upgrade ? `${upgrade.title}${upgrade.reason ? ` (${upgrade.reason})` : ""}` : "aucun achat prioritaire"}`,
    `Prochaine action: ${list(report.next)[0] || "sauvegarder le rapport"}`,
  ];
  if (textOf(report.share_url)) lines.push(`Rapport partagé: ${report.share_url}`);
  return lines.join("\n");
}
