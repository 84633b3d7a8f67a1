// @ts-check
// The stack arena's results, as pure rules: the checks a scoreboard and a
// compass pass before the page keeps them, the two requests, and the words
// of the attempts box, the scoreboard box and the compass. The backend's
// validators stay the authority; these checks only refuse a reply that
// claims more than it may (a winner, a purchase advice, a tool run by us).
import {
  TOLVENAR_STACK_COMPASS_REQUEST_SCHEMA,
  TOLVENAR_STACK_COMPASS_SCHEMA,
  TOLVENAR_STACK_GREENFIELD_TASK_ID,
  TOLVENAR_STACK_REPAIR_TASK_ID,
  TOLVENAR_STACK_SCOREBOARD_REQUEST_SCHEMA,
  TOLVENAR_STACK_SCOREBOARD_SCHEMA,
} from "../constants.js";
import { isObject, list, record } from "../shell/values.js";
import { frenchFigure, frenchNumber } from "../shell/numbers.js";
import { compassCodeLabel, taskFamilyLabel } from "../shell/confidence-text.js";
import { STACK_TRACKS, shortStackDigest, stackTaskResult } from "./stack-arena-text.js";
import {
  LEGACY_STACK_TASK_ID,
  formatStackDuration,
  stackAttemptResult,
  stackAttemptTaskId,
  stackFailedCheck,
  stackFailureLabel,
  stackRunResult,
} from "./stack-runs-text.js";

export const isHex64 = (value) => typeof value === "string" && /^[0-9a-fA-F]{64}$/.test(value);
const nonBlank = (value) => typeof value === "string" && value.trim() !== "";
const finite = (value) => typeof value === "number" && Number.isFinite(value);

export const COMPASS_LENSES = Object.freeze([
  ["Engagement mensuel minimal", "minimum_declared_monthly_commitment", "fixed_commitment"],
  ["Plus rapide", "fastest_wall_clock", "speed"],
  ["Plus autonome", "highest_autonomy", "autonomy"],
  ["Plus fiable observé", "highest_observed_reliability", "reliability"],
  ["Compromis Pareto", "pareto_shortlist", "trade_off"],
]);

function trackWord(taskId) {
  return taskId === TOLVENAR_STACK_REPAIR_TASK_ID ? "de maintenance" : "de construction";
}

function pageTitle(taskId) {
  return record(STACK_TRACKS[taskId]).pageTitle ?? "";
}

// A row with recorded runs must name its own arrangement with versioned
// stages that nobody claims the program ran.
function scoreboardRowHolds(row, taskId) {
  const r = record(row);
  if (r.runs_recorded === 0 || r.runs_recorded === undefined) return true;
  const arrangement = record(r.arrangement);
  return (
    stackTaskResult(r.task, taskId) !== null &&
    arrangement.label === r.label &&
    arrangement.lane === r.lane &&
    Array.isArray(arrangement.stages) &&
    arrangement.stages.length > 0 &&
    arrangement.stages.every((stage) => {
      const s = record(stage);
      return s.execution_by_kelvanor === false && nonBlank(s.identity) && nonBlank(s.version);
    })
  );
}

export function stackScoreboardResult(doc) {
  if (!isObject(doc)) return null;
  const task = stackTaskResult(doc.task);
  const claims = record(doc.claims);
  const ok =
    doc.schema === TOLVENAR_STACK_SCOREBOARD_SCHEMA &&
    record(doc.benchmark).id === "vodavo-dizu-v1" &&
    task !== null &&
    isHex64(record(doc.integrity).digest) &&
    Array.isArray(doc.arrangements) &&
    claims.single_global_winner_declared === false &&
    claims.scientific_superiority_claimed === false &&
    claims.arrangement_attribution === "user_declared" &&
    claims.artifact_authorship_verified === false &&
    claims.valid_for_task_family === task.task_family &&
    claims.cross_task_aggregation === false &&
    doc.arrangements.every((row) => scoreboardRowHolds(row, task.id));
  return ok ? doc : null;
}

export function stackCompassResult(doc) {
  if (!isObject(doc)) return null;
  const integrity = record(doc.integrity);
  const scope = record(doc.scope);
  const claims = record(doc.claims);
  const fomo = record(doc.anti_fomo);
  const security = record(doc.security);
  const embedded = stackScoreboardResult(record(doc.evidence).scoreboard);
  const ok =
    doc.schema === TOLVENAR_STACK_COMPASS_SCHEMA &&
    (doc.status === "monthly_compass_ready" || doc.status === "needs_two_monthly_arrangements") &&
    isHex64(integrity.digest) &&
    integrity.kind === "integrity_digest_not_signature" &&
    integrity.provenance_authenticated === false &&
    embedded !== null &&
    record(doc.source_ref).scoreboard_digest === record(embedded.integrity).digest &&
    record(embedded.task).id === TOLVENAR_STACK_GREENFIELD_TASK_ID &&
    scope.task_id === TOLVENAR_STACK_GREENFIELD_TASK_ID &&
    scope.task_family === "greenfield_browser_game" &&
    claims.valid_for_task_family === "greenfield_browser_game" &&
    Array.isArray(doc.eligible_arrangements) &&
    Array.isArray(doc.excluded_arrangements) &&
    claims.single_global_winner_declared === false &&
    claims.scientific_superiority_claimed === false &&
    claims.hidden_composite_score_used === false &&
    claims.human_finish_review_used === false &&
    claims.ties_preserved === true &&
    typeof fomo.lower_declared_commitment_passed_objective_gate === "boolean" &&
    typeof fomo.more_expensive_not_proven_necessary_for_objective_pass === "boolean" &&
    fomo.subscription_purchase_recommended === false &&
    fomo.subscription_cancellation_recommended === false &&
    fomo.overall_sufficiency_claimed === false &&
    fomo.reliability_equivalence_claimed === false &&
    security.read_only_derivation === true &&
    security.execution_started === false &&
    security.network_used === false &&
    security.subscription_automation === false &&
    security.human_finish_review_read === false;
  return ok ? doc : null;
}

export function stackScoreboardRequest(attempts) {
  return { schema: TOLVENAR_STACK_SCOREBOARD_REQUEST_SCHEMA, runs: list(attempts) };
}

export function stackCompassRequest(scoreboard) {
  return { schema: TOLVENAR_STACK_COMPASS_REQUEST_SCHEMA, scoreboard };
}

// A document as the copy buttons write it.
export function stackCopyText(doc) {
  return `${JSON.stringify(doc, null, 2)}\n`;
}

export function stackCostLabel(cost) {
  const c = record(cost);
  const monthly = finite(c.monthly_subscription_eur) ? `${frenchNumber(c.monthly_subscription_eur, 2)} €/mois` : "abonnement inconnu";
  const marginal = c.median_marginal_eur !== undefined ? c.median_marginal_eur : c.known_marginal_components_eur;
  const perRun = c.marginal_cost_complete === true && finite(marginal) ? `${frenchNumber(marginal, 4)} €/run` : "coût/run incomplet";
  return `${monthly} · ${perRun}`;
}

// One entry of the attempts box per attempt, newest first; a refused one
// names its failed check (null for an accepted run and an older receipt).
export function stackAttemptEntries(attempts, taskId) {
  return list(attempts)
    .slice()
    .reverse()
    .map((doc) => {
      const run = stackRunResult(doc) !== null;
      const conclusive = record(doc.outcome).status === "conclusive_artifact_failure";
      const plan = record(doc.plan_ref);
      const status = run
        ? "Accepté · 51/51 checks"
        : `${conclusive ? "Échec attribuable" : "Inconclusif"} · ${stackFailureLabel(record(doc.outcome).reason_code)}`;
      return {
        kind: run ? "accepted" : conclusive ? "failed" : "inconclusive",
        check: run ? null : stackFailedCheck(doc),
        lines: [
          plan.label || plan.plan_id || "Arrangement",
          pageTitle(taskId),
          status,
          formatStackDuration(record(doc.timing).elapsed_ms),
          `${record(doc.autonomy).semantic_interventions ?? 0} correction(s)`,
          stackCostLabel(doc.cost),
        ],
      };
    });
}

// The attempts box's text when the track holds none.
export function stackNoAttemptsText(taskId, storedAttempts) {
  const legacy = list(storedAttempts).filter((doc) => stackAttemptResult(doc) && stackAttemptTaskId(doc) === LEGACY_STACK_TASK_ID).length;
  const base = `Aucune tentative ${trackWord(taskId)} importée. Kelvanor ne pilote aucun abonnement et n'invente ni durée, ni quota, ni coût.`;
  return legacy > 0 ? `${base} ${legacy} ancien(s) reçu(s) sans identité de piste restent archivés et exclus des tableaux RC23.` : base;
}

// The scoreboard box: { heading, cards, footer } for a scoreboard of the
// track, else { placeholder }.
export function stackScoreboardView(scoreboard, taskId) {
  if (!scoreboard) {
    return {
      placeholder:
        taskId === TOLVENAR_STACK_REPAIR_TASK_ID
          ? "Le tableau maintenance apparaîtra après validation native des reçus. Il mesure la réparation des quatre régressions sans la comparer à une construction depuis zéro."
          : "Le tableau construction apparaîtra après validation native des reçus. Trois runs ouvrent l'Arcade ; cinq runs donnent une boussole mensuelle, jamais une vérité universelle.",
    };
  }
  const track = record(STACK_TRACKS[taskId]);
  const pareto = record(scoreboard.pareto);
  const frontier = list(pareto.frontier_plan_digests);
  const cards = list(scoreboard.arrangements).map((row) => {
    const r = record(row);
    const quality = record(r.quality).objective_median_percent;
    const speed = record(r.speed).median_ms;
    const reliability = record(r.reliability);
    const rate = reliability.observed_success_rate_percent;
    return {
      heading: `${r.label || "Arrangement"}${frontier.includes(r.plan_digest) ? " · Pareto" : ""}`,
      // Each seal of one arrangement is its own plan with its own digest and
      // row, under the same label: the short digest tells the rows apart.
      lines: [
        typeof r.plan_digest === "string" && r.plan_digest ? `plan ${shortStackDigest(r.plan_digest)}` : null,
        `${r.runs_recorded}/${r.target_runs} runs acceptés · ${r.attempts_recorded} tentative(s)`,
        quality === null || quality === undefined ? "qualité non mesurée" : `${percent(quality)} objectif`,
        speed === null || speed === undefined ? "vitesse non mesurée" : formatStackDuration(speed),
        stackCostLabel(r.cost),
      ].filter((line) => line !== null),
      small: `Fiabilité observée : ${
        rate === null || rate === undefined ? "inconnue" : `${percent(rate)} sur ${reliability.conclusive_attempts} tentative(s) conclusive(s)`
      } · ${reliability.inconclusive_attempts ?? 0} inconclusive(s) exclue(s)`,
    };
  });
  return {
    heading: `${track.pageTitle} · famille ${taskFamilyLabel(track.family)} · aucune agrégation entre pistes.`,
    cards,
    footer: `Frontière exploratoire : ${pareto.eligible_arrangements ?? 0} arrangement(s) éligible(s), dimensions ${list(pareto.dimensions).map(compassCodeLabel).join(", ")}. Attribution des arrangements déclarée par l'utilisateur, non attestée. Aucun vainqueur universel. Les échecs attribuables alimentent le taux de réussite ; les pannes d'évaluation restent visibles mais hors dénominateur.`,
  };
}

// A percentage the backend computed, with the precision it kept (at most two
// decimals): 83.3 reads "83,3 %", 66.67 "66,67 %".
function percent(value) {
  return `${frenchFigure(Number(value), 2)} %`;
}

export function stackCompassValue(lens) {
  const l = record(lens);
  if (l.status !== "available") return "preuve insuffisante";
  const value = Number(l.value);
  switch (l.metric) {
    case "declared_monthly_subscription_eur":
      return `${frenchNumber(value, 2)} €/mois déclarés`;
    case "median_wall_clock_ms":
      return formatStackDuration(value);
    case "median_autonomy_index":
      return `${l.value}/100`;
    case "observed_success_rate_percent":
      // One decimal, none when it is zero: 80 reads "80 %", 66.67 "66,7 %".
      return `${frenchFigure(value, 1)} % observés`;
    default:
      return "frontière non dominée";
  }
}

export function stackCompassNames(arrangements) {
  const names = list(arrangements).map((row) => record(row).label || "Arrangement versionné");
  return names.length > 0 ? names.join(" · ") : "Arrangement versionné";
}

// A lens's texts: { heading, line, small }.
export function stackCompassLensText(title, lens) {
  const l = record(lens);
  const available = l.status === "available";
  const small = available
    ? list(l.arrangements)
        .map((row) => `${record(row).accepted_runs ?? 0} runs · ${record(row).conclusive_attempts ?? 0} conclusifs`)
        .join(" · ")
    : compassCodeLabel(l.reason) || "preuve insuffisante";
  return {
    heading: `${title} · ${stackCompassValue(l)}`,
    line: available ? stackCompassNames(l.arrangements) : "Indisponible",
    small: `${small}${l.tie === true ? " · ex æquo conservés" : ""}`,
  };
}

function antiFomoLine(compass) {
  const fomo = record(compass.anti_fomo);
  if (fomo.lower_declared_commitment_passed_objective_gate === true && fomo.more_expensive_not_proven_necessary_for_objective_pass === true) {
    return "Signal anti-FOMO : un engagement mensuel plus bas a franchi le même seuil objectif 51/51 sur cinq runs acceptés. Cela ne prouve ni une fiabilité équivalente ni une suffisance globale.";
  }
  if (record(record(compass.lenses).minimum_declared_monthly_commitment).status !== "available") {
    return "Coût incomplet : Kelvanor ne transforme aucune inconnue en zéro et ne conclut rien sur l'engagement minimal.";
  }
  return "Lecture anti-FOMO bornée : les engagements observés ne déclenchent aucun conseil d'achat ou de résiliation.";
}

function monthlyReadyRows(scoreboard) {
  return list(record(scoreboard).arrangements).filter(
    (row) => record(row).monthly_compass_ready === true && record(record(row).reliability).reliability_monthly_ready === true,
  ).length;
}

// What the compass section shows, first matching case:
// { badge, empty, heading?, lines: [], lenses?: [[title, lens, axis]] }.
export function stackCompassView({ taskId, busy, error, scoreboard, compass }) {
  if (taskId === TOLVENAR_STACK_REPAIR_TASK_ID) {
    return {
      badge: "réservée à la construction",
      empty: true,
      heading: "Piste maintenance séparée",
      lines: [
        "La Boussole V1 compare uniquement les arrangements qui construisent Vodavo Dizu depuis le même squelette. Les réparations ne sont jamais fusionnées avec ces résultats.",
      ],
    };
  }
  if (busy) {
    return { badge: "compilation locale", empty: true, lines: ["Dérivation locale des cinq lectures, sans appel réseau ni exécution d'IA."] };
  }
  if (error) return { badge: "boussole refusée", empty: true, lines: [error] };
  if (!compass) {
    const ready = monthlyReadyRows(scoreboard);
    return scoreboard
      ? {
          badge: `${ready}/2 arrangement(s) mensuel(s)`,
          empty: true,
          heading: `${ready}/2 arrangement(s) prêt(s)`,
          lines: ["Cinq runs acceptés et cinq tentatives conclusives par arrangement. Compilez pour obtenir les cinq lectures sans déclarer de vainqueur."],
        }
      : {
          badge: `${ready}/2 arrangement(s) mensuel(s)`,
          empty: true,
          heading: "Tableau requis",
          lines: ["La Boussole lit uniquement un tableau Tolvenar local valide."],
        };
  }
  const eligible = record(compass.readiness).eligible_arrangements ?? 0;
  if (compass.status !== "monthly_compass_ready") {
    const blockers = list(compass.excluded_arrangements)
      .map((row) => `${record(row).label || "Arrangement"} : ${list(record(row).blockers).map(compassCodeLabel).join(", ")}`)
      .join(" · ");
    return {
      badge: `${eligible}/2 éligible(s)`,
      empty: false,
      heading: "Comparaison mensuelle encore bornée",
      lines: [blockers || "Deux arrangements éligibles sont requis."],
    };
  }
  const versions = list(compass.eligible_arrangements)
    .map((row) => {
      const stages = list(record(record(row).arrangement).stages).map((stage) => `${record(stage).identity} ${record(stage).version}`);
      return `${record(row).label} : ${stages.join(" → ")}`;
    })
    .join(" · ");
  return {
    badge: `${eligible} arrangements · 5 lectures`,
    empty: false,
    lenses: COMPASS_LENSES.map(([title, member, axis]) => ({ axis, ...stackCompassLensText(title, record(compass.lenses)[member]) })),
    lines: [
      antiFomoLine(compass),
      `Versions évaluées : ${versions}`,
      "Vodavo Dizu v1 uniquement · qualité 51/51 comme seuil d'entrée · aucun score composite caché · aucun gagnant global · aucune recommandation d'achat ou de résiliation. La finition propriétaire n'est ni lue ni utilisée.",
    ],
  };
}

// Clearing a track: what stays stored, and the run ids whose finish
// reviews go with the removed attempts.
export function stackClearTrack(storedAttempts, taskId) {
  const removed = [];
  const kept = [];
  for (const doc of list(storedAttempts)) {
    if (stackAttemptTaskId(doc) === taskId) removed.push(doc);
    else kept.push(doc);
  }
  const runIds = new Set(removed.map((doc) => record(doc).run_id).filter((id) => typeof id === "string"));
  return { kept, runIds };
}

export function stackClearQuestion(taskId) {
  return `Effacer les reçus locaux de la piste « ${pageTitle(taskId)} » et leurs revues de finition ? Les autres pistes et les entrées déjà ajoutées à Evidence Ledger seront conservées.`;
}

export function stackClearedStatus(taskId) {
  return `Tentatives ${trackWord(taskId)} effacées`;
}
