// @ts-check
// The printable decision sheet: the readiness report laid out as one A4 page
// (and its upgrade dossier) that the print dialog saves as PDF. Every value
// from the report goes through the escape helper. Pure: the live page hands
// in the machine facts the sheet adds to the report.

import { escapeHtml as e } from "../escape.js";
import { dashes, readinessArenaLabel } from "./report-text.js";
import { ARENA_WITHOUT_WINNER, arenaRanWithoutWinner } from "./panel-text.js";
import { isObject, list, textOf } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";
import { confidenceLabel } from "../shell/confidence-text.js";

const rec = (value) => (isObject(value) ? value : {});
const numberOrZero = (value) => (typeof value === "number" && Number.isFinite(value) ? value : Number.isFinite(Number(value)) && value !== "" && value !== null ? Number(value) : 0);

// Whitespace runs to one blank, trimmed; longer than `max`: its first
// max - 1 characters, trimmed, and "…".
export function pdfExcerpt(value, max = 360) {
  const clean = textOf(value).replace(/\s+/g, " ").trim();
  if (clean.length <= max) return clean;
  return `${clean.slice(0, max - 1).trim()}…`;
}

// The bar's width is set from `data-percent` once the sheet is in the page:
// the content policy refuses style attributes in markup.
export function pdfMetricBar(label, value, unit, max, caption) {
  const amount = numberOrZero(value);
  const top = Math.max(1, numberOrZero(max));
  const percent = Math.min(100, Math.max(4, Math.round((amount / top) * 100)));
  return (
    `<div class="pdf-metric"><span>${e(label)}</span><strong>${amount === 0 ? "à confirmer" : `${e(frenchFigure(amount))}${e(unit)}`}</strong>` +
    `<div class="pdf-meter" role="img" aria-label="${e(`${label} ${percent}%`)}"><i data-percent="${percent}"></i></div>` +
    `<p>${e(caption)}</p></div>`
  );
}

function cell(className, label, strong, ...paragraphs) {
  const body = paragraphs.filter((paragraph) => paragraph !== null && paragraph !== undefined && paragraph !== "").join("");
  return `<div class="${className}"><span>${e(label)}</span><strong>${e(strong)}</strong>${body}</div>`;
}

const p = (value) => `<p>${e(value)}</p>`;
const li = (items) => items.map((entry) => `<li>${e(entry)}</li>`).join("");

function frenchDateTime(ms) {
  const date = new Date(ms);
  const two = (n) => String(n).padStart(2, "0");
  return `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

// The upgrade impact from the twin run when one exists, else the machine's.
function impactOf(twinRun, machineImpact) {
  if (isObject(twinRun)) {
    const decision = rec(twinRun.decision);
    const impact = rec(twinRun.impact);
    const cost = rec(impact.cost_eur);
    return {
      current: { vram_gb: twinRun.current?.gpu?.vram_gb ?? null, ram_gb: twinRun.current?.ram?.total_gb ?? null },
      next: { vram_gb: twinRun.target?.vram_gb ?? null, ram_gb: twinRun.target?.ram_gb ?? null },
      primary: { name: textOf(decision.label) || "Simulation à vérifier", reason: textOf(decision.rationale) || "Mesurer avant d'acheter." },
      price: `${numberOrZero(cost.min)}-${numberOrZero(cost.max)} EUR · estimation interne ${textOf(rec(impact.cost_metadata).price_date) || "2026-07-11"}, non temps réel`,
      avoid: textOf(rec(twinRun.compatibility).statement) || "Vérifier les inconnues physiques avant achat.",
      guide: "",
      newlyReachable: list(impact.newly_reachable_models),
    };
  }
  return rec(machineImpact);
}

const titleOf = (entry) => (typeof entry === "string" ? entry : textOf(rec(entry).title) || textOf(rec(entry).name) || textOf(rec(entry).label));

// `page`: scan, compatibility, twinRun, upgradeImpact (the machine's current
// impact), fieldProfile, fieldSummary, doctorLines, compatibilityOnly (count),
// compatibleCount, blocked (titles), now.
export function premiumReportHtml(report, page) {
  const scan = rec(page.scan);
  const model = rec(report.recommended_model);
  const upgrade = rec(list(report.upgrades)[0]);
  const twinRun = isObject(page.twinRun) ? page.twinRun : null;
  const impact = impactOf(twinRun, page.upgradeImpact);
  const primary = rec(impact.primary);
  const benchmark = isObject(report.benchmark) ? report.benchmark : null;
  const historical = report.benchmark_status === "historical_model_absent";
  const explainer = rec(report.bottleneck_explainer);
  const cause = rec(explainer.primary);
  const purchase = rec(explainer.purchase);
  const card = isObject(report.proof_card) ? report.proof_card : null;
  const machine = rec(report.machine);
  const arena = rec(report.arena);
  const recommendation = rec(report.recommendation_engine);
  const winner = isObject(recommendation.winner) ? recommendation.winner : null;
  const privatePack = rec(report.private_workload_pack);
  const privateWinner = isObject(privatePack.winner) ? privatePack.winner : null;
  const flight = rec(rec(report.flight_recorder).comparison);
  const twin = isObject(report.upgrade_digital_twin) ? report.upgrade_digital_twin : null;
  const nivalune = isObject(report.nivalune) ? report.nivalune : null;
  const doctor = isObject(report.hardware_doctor) ? report.hardware_doctor : null;
  const shareUrl = textOf(report.share_url);
  const noBuy = twinRun ? rec(twinRun.decision).key === "no_buy" : false;
  const scoreText = report.score === null || report.score === undefined ? "--" : `${report.score}/100`;
  const speedText = benchmark
    ? `${dashes(benchmark.estimated_tokens_per_second)} tok/s · ${dashes(benchmark.elapsed_ms)} ms${historical ? " · historique" : ""}`
    : "Benchmark local à lancer";
  const upgradeTitle = textOf(primary.name) || textOf(primary.label) || textOf(upgrade.title) || "Pas d'achat urgent";
  const upgradeReason = textOf(primary.reason) || textOf(upgrade.reason) || "Mesurer davantage avant d'acheter.";
  const price = textOf(impact.price) || textOf(upgrade.price);
  const avoid = textOf(impact.avoid) || textOf(upgrade.avoid);
  const guide = textOf(impact.guide) || textOf(upgrade.url);
  const next = list(report.next).slice(0, 4);
  const nextItems = next.length ? next : ["Sauvegarder ce PC.", "Tester un autre modèle local."];
  const vram = numberOrZero(scan.vram_gb);
  const ram = numberOrZero(scan.ram_gb);
  const proofLabel = benchmark ? `${textOf(benchmark.model)} · ${dashes(benchmark.estimated_tokens_per_second)} tok/s${historical ? " · historique" : ""}` : "Benchmark à lancer";
  const installNow = textOf(model.ref) || textOf(report.test_model) || "qwen3:0.6b";
  const installReason = textOf(model.fit) || textOf(model.strength) || "Valider la machine avec un modèle local actionnable avant de monter en gamme.";
  const buyOnlyIf = `${textOf(purchase.headline)}. ${textOf(purchase.summary)}`;
  const shareProof = shareUrl ? `Rapport partageable : ${shareUrl}` : "Rapport local prêt à exporter, sauvegarder ou partager depuis le compte Kelvanor.";
  const shareAddress = shareUrl || "À générer depuis le bouton Partager après sauvegarde compte.";
  const shareDecision = shareUrl
    ? "Lien public prêt pour comparer, demander un avis ou préparer un achat matériel."
    : "Génère un lien après sauvegarde compte pour conserver une preuve propre avant achat.";
  const current = rec(impact.current);
  const after = rec(impact.next);
  const currentVram = current.vram_gb ?? (vram || null);
  const currentRam = current.ram_gb ?? (ram || null);
  const nextVram = after.vram_gb ?? currentVram;
  const nextRam = after.ram_gb ?? currentRam;
  const blocked = list(page.blocked).slice(0, 4);
  const unlockedTitles = list(impact.newlyReachable).map(titleOf).filter(Boolean);
  const compatibleCount = Number(page.compatibleCount) || 0;
  const models = list(report.models);
  const limits = [
    vram ? `VRAM actuelle : ${frenchFigure(vram)} Go, suffisante pour les modèles compatibles mais limitante pour les gros paliers.` : "VRAM à confirmer par un scan matériel.",
    ram ? `RAM actuelle : ${frenchFigure(ram)} Go, utile pour RAG, multitâche et offload CPU.` : "RAM à confirmer par un scan matériel.",
    blocked.length ? `Paliers bloqués : ${blocked.join(", ")}.` : "Aucun palier proche bloqué dans le catalogue actuel.",
    benchmark ? `Preuve locale disponible : ${textOf(benchmark.model)} à ${dashes(benchmark.estimated_tokens_per_second)} tok/s.` : "Benchmark local requis avant achat matériel.",
  ];
  let buyRule;
  if (twinRun) {
    buyRule = noBuy
      ? "Ne pas acheter pour ce scénario : aucun nouveau palier utile n'est démontré."
      : "Acheter seulement après avoir levé toutes les inconnues et confirmé le besoin par benchmark.";
  } else if (list(report.upgrades).length) {
    buyRule = `Acheter si ${textOf(model.ref) || "le modèle visé"} reste trop lent, manque de VRAM ou bloque après benchmark local.`;
  } else buyRule = "Acheter seulement après un benchmark qui montre une limite claire.";
  const waitRule = benchmark
    ? "Attendre si les modèles recommandés répondent déjà vite et que l'usage reste chat, code léger, résumé ou mémoire locale."
    : "Attendre tant qu'aucune preuve locale tokens/s n'a été produite.";
  const unlockedText = unlockedTitles.length ? unlockedTitles.join(", ") : "Aucun modèle proche débloqué dans les paliers actuels : l'upgrade apporte surtout de la marge.";
  const preflight = isObject(report.install_safety_preflight) ? report.install_safety_preflight : null;
  const passport = rec(report.capability_passport);
  const proofItems = [
    benchmark
      ? `Benchmark ${historical ? "historique, modèle absent" : "réel"} : ${textOf(benchmark.model)} à ${dashes(benchmark.estimated_tokens_per_second)} tok/s`
      : "Benchmark court à lancer",
    `Goulot : ${textOf(cause.label)} · confiance ${confidenceLabel(cause.confidence)} · ${textOf(purchase.headline)}`,
    card ? `Carte de preuve : ${textOf(rec(card.badge).label)} · protocole v2 · identité non attestée` : "Carte de preuve v2 à produire",
    nivalune ? `Nivalune, grille heuristique : ${nivalune.before_score}/100 -> ${nivalune.after_score}/100` : "Nivalune non utilisé",
    textOf(arena.compromise) ? `Arena : ${readinessArenaLabel(report)}` : arenaRanWithoutWinner(report) ? ARENA_WITHOUT_WINNER : "Arena locale à comparer",
    winner ? `Recommendation Engine : ${textOf(recommendation.verdict)} (${textOf(winner.score)}/100)` : "Recommendation Engine v2 à lancer",
    privateWinner ? `Tests privés : ${textOf(privateWinner.model)} (${textOf(privateWinner.score)}/100 · ${textOf(privatePack.pack)})` : "Tests privés à lancer dans l'espace Tests",
    textOf(flight.headline) ? `Flight Recorder : ${flight.headline} · confiance ${confidenceLabel(flight.confidence)}` : "Flight Recorder : aucune référence locale",
    textOf(passport.digest) ? `Instantané IA : checksum SHA-256 ${passport.digest}` : "Instantané de capacités IA à générer dans Atelier IA",
    rec(report.local_capability_bridge).running === true ? "Passerelle locale : active sur 127.0.0.1 · lecture seule" : "Passerelle locale : désactivée par défaut",
    preflight ? `Préflight installation : ${textOf(preflight.model)} · ${textOf(preflight.verdict)}` : "Préflight installation : non lancé",
    textOf(model.ref) ? `Modèle suivant : ${model.ref}` : "Modèle suivant à déterminer",
  ];
  /** @type {Array<[string, string, () => string]>} */
  const roleRows = [
    ["Rapide", "fastest", () => (Number(arena.fastest_tps) ? ` · ${frenchFigure(arena.fastest_tps)} tok/s` : "")],
    ...[
      ["Assistant", "assistant"],
      ["Code", "code"],
      ["Mémoire", "memory"],
      ["Français", "french"],
      ["Portable", "light_laptop"],
    ].map(([label, key]) => /** @type {[string, string, () => string]} */ ([label, key, () => (Number(arena[`${key}_score`]) ? ` · ${arena[`${key}_score`]}/100` : "")])),
  ];
  const roles = roleRows.filter(([, key]) => textOf(arena[key]));
  const verdict = textOf(report.verdict);
  const doctorRam = rec(doctor?.ram);
  const doctorGpu = rec(doctor?.gpu);
  const release = rec(report.release);
  const releaseSha = textOf(release.sha256);
  const shortSha = releaseSha ? `${releaseSha.slice(0, 12)}...${releaseSha.slice(-8)}` : "non chargé";
  const twinCompat = rec(twin?.compatibility);
  const twinCost = rec(twin?.cost);
  const resources = rec(winner?.resources);
  const links = twinRun ? [] : list(report.buying_links).slice(0, 4);
  const modelState = !textOf(model.ref)
    ? "À déterminer"
    : model.installed && model.benchmarked
      ? "Installé et benchmarké"
      : model.installed
        ? "Installé, à benchmarker"
        : "À installer";

  return [
    '<article class="pdf-sheet">',
    `<header class="pdf-hero"><div><span class="pdf-eyebrow">Kelvanor Local Tarvelo</span><h1>Rapport IA locale</h1>${p(
      `${machine.gpu} · ${machine.vram} VRAM · ${machine.ram} RAM`,
    )}</div><div class="pdf-score"><strong>${e(scoreText)}</strong><span>Score IA locale</span></div></header>`,
    '<section class="pdf-decision-strip">',
    cell("pdf-cell", "Décision immédiate", verdict || "Tester avant d'acheter"),
    cell("pdf-cell", "Modèle à privilégier", textOf(winner?.model) || textOf(model.ref) || textOf(report.test_model) || "à déterminer"),
    cell("pdf-cell", "Preuve locale", proofLabel),
    cell("pdf-cell", "Goulot principal", textOf(cause.label)),
    "</section>",
    '<section class="pdf-exec-grid">',
    cell(
      "pdf-cell",
      "Ce PC peut faire",
      verdict || `${compatibleCount} modèle(s) compatibles`,
      p(`${machine.gpu} avec ${machine.vram} VRAM et ${machine.ram} RAM : privilégier les modèles compatibles puis confirmer par benchmark.`),
    ),
    cell("pdf-cell", "À installer maintenant", installNow, p(pdfExcerpt(installReason, 220))),
    cell("pdf-cell", "Achat seulement si blocage", upgradeTitle, p(pdfExcerpt(buyOnlyIf, 220))),
    cell("pdf-cell", "Preuve partageable", benchmark ? speedText : "Benchmark à produire", p(pdfExcerpt(shareProof, 220))),
    "</section>",
    `<section class="pdf-proof-band"><span>Ce rapport sépare</span><strong>Preuves locales, simulation d'upgrade et contrôles physiques</strong><ul>${li(proofItems)}</ul></section>`,
    '<section class="pdf-share-panel">',
    cell("pdf-cell", "Rapport partageable", shareUrl ? "Lien public prêt" : "Lien à générer", p(`Rapport local prêt. ${shareDecision}`), `<code>${e(shareAddress)}</code>`),
    cell(
      "pdf-cell",
      "Décision d'achat",
      noBuy ? "Aucun achat proposé" : "Achat seulement après vérification",
      p(
        noBuy
          ? "Le scénario actif ne démontre aucun nouveau palier utile."
          : "Le dossier compare VRAM, RAM, refroidissement et budget après benchmark et vérification physique, sans lien marchand.",
      ),
    ),
    "</section>",
    '<section class="pdf-field-summary">',
    `<div class="pdf-field-title"><span>Synthèse terrain</span><strong>Ce qui doit rester lisible dans le PDF</strong>${p(
      "Le lecteur doit comprendre le matériel, le modèle conseillé, la preuve locale et l'achat utile sans relire toute l'application.",
    )}</div>`,
    '<div class="pdf-field-cards">',
    cell(
      "pdf-cell",
      "Profil terrain",
      textOf(rec(page.fieldProfile).label) || textOf(rec(page.fieldSummary).machineClass) || "Machine scannée",
      p(textOf(rec(page.fieldSummary).verdict) || "Profil déterminé par le scan matériel."),
    ),
    cell(
      "pdf-cell",
      "Compatibilité modèles",
      `${compatibleCount} compatibles`,
      p(`${models.length} modèle(s) mis en avant dans le rapport, benchmark local requis avant décision finale.`),
    ),
    cell(
      "pdf-cell",
      "Garde-fou médias",
      `${Number(page.compatibilityOnly) || 0} compatibilité seulement`,
      p("Image, audio ou vidéo restent visibles pour le matériel, sans bouton Bench chat ni Dialogue."),
    ),
    cell(
      "pdf-cell",
      "Achat utile",
      upgradeTitle,
      p(noBuy ? "Aucun achat utile pour ce scénario." : "Guide interne seulement après benchmark et contrôles physiques."),
    ),
    "</div></section>",
    '<section class="pdf-grid">',
    cell(
      "pdf-card pdf-card-wide",
      "Profil technique",
      `${compatibleCount} modèle(s) compatibles détectés`,
      `<div class="pdf-metrics">${pdfMetricBar("Score", report.score, "/100", 100, "Lecture rapide du potentiel IA locale de cette machine.")}${pdfMetricBar(
        "VRAM",
        vram,
        " Go",
        24,
        "La VRAM détermine les gros modèles confortables en local.",
      )}${pdfMetricBar("RAM", ram, " Go", 128, "La RAM aide le RAG, les gros contextes et le multitâche.")}</div>`,
    ),
    cell(
      "pdf-card pdf-card-wide",
      "Machine détectée",
      textOf(scan.name) || machine.gpu,
      p(`CPU : ${machine.cpu}`),
      p(`GPU : ${machine.gpu}`),
      p(`RAM : ${machine.ram} · VRAM : ${machine.vram}`),
      p(`OS : ${machine.os} · Ollama : ${machine.ollama}`),
      p(`Build : ${textOf(release.build_id) || textOf(release.app_version) || "non chargé"} · SHA : ${shortSha}`),
    ),
    cell(
      "pdf-card pdf-card-wide",
      "Hardware Doctor",
      doctor ? `${doctor.score}/100 · ${textOf(doctor.headline)}` : "À calculer",
      p(textOf(doctor?.summary) || "Le scan affichera RAM, driver, runtime et signaux GPU disponibles."),
      p(
        doctor
          ? `RAM : ${doctorRam.module_count || "?"} module(s), ${textOf(doctorRam.channel_mode)}, ${textOf(doctorRam.effective_clock_label)}`
          : "RAM : à confirmer",
      ),
      p(doctor ? `GPU : ${textOf(doctorGpu.confidence)}${textOf(doctorGpu.cuda_version) ? ` · CUDA ${doctorGpu.cuda_version}` : ""}` : "GPU : à confirmer"),
      p(textOf(list(doctor?.actions)[0]) || "Aucune action doctor urgente détectée."),
    ),
    cell(
      "pdf-card pdf-card-wide",
      "Flight Recorder",
      textOf(flight.headline) || "Aucune référence locale",
      p(
        textOf(flight.headline)
          ? `Comparable : ${flight.comparable === true ? "oui" : "non"} · confiance ${confidenceLabel(flight.confidence)} · ${
              Number(rec(report.flight_recorder).history_count) || 0
            } référence(s)`
          : "Définissez volontairement une référence après un benchmark exact.",
      ),
      p(
        pdfExcerpt(
          textOf(list(flight.possible_causes)[0]) || "Les causes restent des hypothèses tant qu'aucun changement déterministe n'est prouvé.",
          320,
        ),
      ),
      p("Référence locale uniquement : ce signal ne valide pas une machine physique de la campagne terrain."),
    ),
    cell(
      "pdf-card pdf-card-wide",
      "Upgrade Digital Twin",
      textOf(rec(twin?.decision).label) || "Scénario à calculer",
      ...(twin
        ? [
            p(
              `Cible ${textOf(rec(twin.target).gpu)} · ${rec(twin.target).ram_gb ? `${frenchFigure(rec(twin.target).ram_gb)} Go RAM` : "inconnu"} · pré-évaluation ${textOf(
                twinCompat.status,
              )} · confiance ${confidenceLabel(twinCompat.confidence)}.`,
            ),
            p(
              `Budget indicatif non temps réel : ${numberOrZero(twinCost.min)}-${numberOrZero(twinCost.max)} ${textOf(twinCost.currency)} · estimation ${textOf(
                twinCost.as_of,
              )} · ${Number(twinCompat.unknown_count) || 0} inconnue(s) · ${Number(twinCompat.blocked_count) || 0} blocage(s).`,
            ),
          ]
        : [
            p("L'espace Machine simule GPU, RAM, stockage, alimentation et boîtier sans modifier la machine."),
            p("Aucun budget ne doit être utilisé avant vérification des inconnues physiques."),
          ]),
      p("Simulation locale uniquement : aucune preuve terrain physique et aucun achat automatique."),
    ),
    cell(
      "pdf-card",
      "Modèle conseillé",
      installNow,
      p(textOf(model.title) || "Modèle local à valider"),
      p(textOf(model.fit) || "Tester la qualité et la vitesse sur cette machine."),
      `<p><em>${e(modelState)}</em></p>`,
    ),
    cell(
      "pdf-card",
      "Preuve locale",
      benchmark ? textOf(benchmark.model) : "À benchmarker",
      p(speedText),
      p(
        card
          ? `${textOf(rec(card.badge).label)} · ${textOf(rec(card.badge).verification_label)} · protocole ${textOf(rec(card.protocol).version)}`
          : "Lance une nouvelle mesure avec Benchmark Protocol v2 pour créer la carte de preuve.",
      ),
    ),
    cell("pdf-card", "Goulot expliqué", textOf(cause.label), p(textOf(cause.statement)), p(`${textOf(purchase.headline)} · ${textOf(purchase.summary)}`)),
    cell(
      "pdf-card",
      "Nivalune",
      nivalune ? `Grille ${nivalune.before_score}/100 → ${nivalune.after_score}/100` : "Non utilisé",
      p(pdfExcerpt(nivalune?.optimized || "Optimise un prompt avant benchmark/dialogue pour mesurer le modèle dans de meilleures conditions.", 340)),
    ),
    cell(
      "pdf-card",
      "Arena locale",
      textOf(arena.compromise) || (arenaRanWithoutWinner(report) ? "Sans gagnant" : "À lancer"),
      p(pdfExcerpt(textOf(arena.compromise) || arenaRanWithoutWinner(report) ? readinessArenaLabel(report) : "Compare les modèles installés pour séparer vitesse, assistant, code, mémoire et compromis.", 300)),
    ),
    cell(
      "pdf-card",
      "Recommendation Engine v2",
      textOf(recommendation.verdict) || "Comparaison par usage à lancer",
      p(
        winner
          ? `${textOf(recommendation.profile_label)} · score ${textOf(winner.score)}/100 · confiance ${confidenceLabel(recommendation.confidence)} · ${frenchFigure(
              winner.tokens_per_second,
            )} tok/s · ${frenchFigure(winner.elapsed_ms)} ms`
          : "Deux modèles compatibles sont soumis aux mêmes preuves objectives et à un test propre à l'usage choisi.",
      ),
      p(
        isObject(winner?.resources)
          ? `Ressources estimées : ${frenchFigure(resources.vram_required_q4_gb) || "?"} Go VRAM Q4 · ${frenchFigure(resources.machine_ram_gb) || "?"} Go RAM disponibles · ${
              textOf(resources.storage_label) || "stockage à confirmer"
            }.`
          : "Les besoins VRAM, la RAM disponible et le stockage sont affichés sans inventer une mesure système absente.",
      ),
      p(
        list(recommendation.limits).map((value) => textOf(value)).join(" ") ||
          "La décision reste limitée au protocole court et doit être confirmée sur les tâches longues de l'utilisateur.",
      ),
    ),
    cell(
      "pdf-card",
      "Tests privés",
      privateWinner ? `${textOf(privateWinner.model)} · ${textOf(privateWinner.score)}/100` : "Pack local à lancer",
      p(
        privateWinner
          ? `Pack ${textOf(privatePack.pack)} · confiance ${confidenceLabel(privatePack.confidence)} · ${Number(privatePack.model_count) || 0} modèles soumis à la même tâche.`
          : "Code, Français, résumé, mémoire/Obsidian ou tâche métier personnalisée, uniquement sur des modèles déjà installés.",
      ),
      p(
        "La consigne et les réponses brutes ne sont ni placées dans ce PDF, ni envoyées au cloud. Seuls scores, checks et empreintes SHA-256 sont exportés.",
      ),
    ),
    cell(
      "pdf-card pdf-card-wide",
      "Upgrade utile",
      upgradeTitle,
      p(upgradeReason),
      `<div class="pdf-upgrade-comparison">${cell(
        "pdf-cell",
        "Avant upgrade",
        currentVram ? `${frenchFigure(currentVram)} Go VRAM` : "VRAM à confirmer",
        p(currentRam ? `${frenchFigure(currentRam)} Go RAM` : "RAM à confirmer"),
      )}${cell(
        "pdf-cell",
        "Après upgrade",
        nextVram ? `${frenchFigure(nextVram)} Go VRAM` : "Palier à confirmer",
        p(nextRam ? `${frenchFigure(nextRam)} Go RAM` : "RAM stable ou à confirmer"),
      )}${cell(
        "pdf-cell",
        "Budget indicatif",
        price || "à vérifier",
        p(unlockedTitles.length ? `${unlockedTitles.length} modèle(s) potentiellement débloqué(s)` : "Aucun modèle proche débloqué dans le catalogue actuel."),
      )}</div>`,
      avoid ? `<p class="pdf-inline-warning"><strong>À éviter</strong> ${e(avoid)}</p>` : "",
      guide ? p(`Guide Kelvanor : ${guide}`) : "",
    ),
    "</section>",
    `<section class="pdf-upgrade-dossier"><div class="pdf-dossier-head"><span>Dossier upgrade IA locale</span><strong>${e(upgradeTitle)}</strong>${p(
      pdfExcerpt(upgradeReason || buyOnlyIf, 260),
    )}</div>`,
    `<div class="pdf-upgrade-rules">${cell("pdf-cell", "Acheter si", upgradeTitle, p(buyRule))}${cell(
      "pdf-cell",
      "Attendre si",
      "les modèles actuels suffisent",
      p(waitRule),
    )}${cell(
      "pdf-cell",
      "Contrôler avant achat",
      "compatibilité à confirmer",
      p("Contrôler VRAM, alimentation, refroidissement, longueur de carte, garantie et prix réel avant achat."),
    )}</div>`,
    `<div class="pdf-dossier-columns"><div><strong>Limites actuelles</strong><ul class="pdf-limit-list">${li(limits)}</ul></div><div><strong>Modèles débloqués</strong>${p(
      unlockedText,
    )}${p(price ? `Budget indicatif : ${price}.` : "Budget indicatif à vérifier selon le marché.")}</div></div></section>`,
    '<section class="pdf-grid pdf-grid-compact">',
    `<div class="pdf-card pdf-card-wide"><span>Modèles à tester</span><div class="pdf-table">${
      models.length
        ? models
            .map(
              (entry) =>
                `<div><strong>${e(entry.title)}</strong>${p(pdfExcerpt(entry.reason, 180))}${
                  textOf(entry.command) ? `<code>${e(entry.command)}</code>` : p("Compatibilité visible, commande non pilotée ici.")
                }</div>`,
            )
            .join("")
        : p("Aucun modèle exporté dans ce rapport.")
    }</div></div>`,
    `<div class="pdf-card"><span>Gagnants par usage</span><ul class="pdf-role-list">${
      roles.length ? roles.map(([label, key, extra]) => `<li>${e(label)} : ${e(`${arena[key]}${extra()}`)}</li>`).join("") : li([arenaRanWithoutWinner(report) ? `${ARENA_WITHOUT_WINNER}.` : "Arena locale non lancée."])
    }</ul></div>`,
    `<div class="pdf-card"><span>Guides Kelvanor</span><strong>Ressources internes avant décision</strong><div class="pdf-link-list">${
      links.length
        ? links.map((link) => `<div><strong>${e(rec(link).title)}</strong>${p(rec(link).text)}<code>${e(rec(link).url)}</code></div>`).join("")
        : p(twinRun ? "La simulation exige d'abord de vérifier les inconnues physiques." : "Aucun guide prioritaire.")
    }</div><div class="pdf-buy-checklist"><strong>Checklist achat</strong>${p(
      "Comparer la VRAM, vérifier le refroidissement, contrôler l'alimentation, puis acheter seulement si le benchmark local montre un vrai blocage.",
    )}</div></div>`,
    "</section>",
    `<section class="pdf-actions"><h2>Décision Kelvanor</h2>${p(verdict || "Diagnostic prêt. Tester localement avant d'acheter.")}<ol>${li(nextItems)}</ol></section>`,
    `<footer class="pdf-footer">${p(`Généré localement le ${frenchDateTime(page.now)}`)}${p(
      shareUrl ? `Rapport partagé : ${shareUrl}` : "Scan, modèles, preuve locale, upgrade utile.",
    )}</footer>`,
    "</article>",
  ].join("");
}
