// @ts-check
// The owner's finish review, as pure rules: the acceptance rule a receipt
// passes before the page keeps or offers it, the request, the kept list,
// and the words of the panel. The grid describes how a run looks to its
// owner; nothing here feeds it into a score.
import {
  MAX_TOLVENAR_STACK_FINISH_REVIEWS,
  TOLVENAR_STACK_FINISH_REVIEW_REQUEST_SCHEMA,
  TOLVENAR_STACK_FINISH_REVIEW_SCHEMA,
  TOLVENAR_STACK_RUN_RESULT_SCHEMA,
} from "../constants.js";
import { isObject, list, record } from "../shell/values.js";
import { STACK_TRACKS } from "./stack-arena-text.js";
import { isHex64 } from "./stack-results-text.js";
import { stackRunResult } from "./stack-runs-text.js";

export const FINISH_AXES = Object.freeze([
  ["visual_coherence", "tolvenarFinishVisualCoherence"],
  ["interaction_clarity", "tolvenarFinishInteractionClarity"],
  ["desktop_finish", "tolvenarFinishDesktop"],
  ["mobile_finish", "tolvenarFinishMobile"],
  ["perceived_responsiveness", "tolvenarFinishResponsiveness"],
]);

export const FINISH_GRADES = Object.freeze([
  ["", "Non noté"],
  ["0", "0 · inutilisable"],
  ["1", "1 · très brut"],
  ["2", "2 · acceptable"],
  ["3", "3 · soigné"],
  ["4", "4 · excellent"],
]);

const MEMBERS = {
  top: ["schema", "contract_version", "review_id", "recorded_at_ms", "source_ref", "assessment", "consequences", "security", "integrity"],
  source_ref: [
    "schema",
    "run_id",
    "run_integrity_digest",
    "plan_id",
    "plan_digest",
    "artifact_digest",
    "benchmark_id",
    "task_id",
    "task_family",
    "objective_checks_passed",
    "objective_checks_total",
  ],
  assessment: [
    "scope",
    "reviewer_role",
    "method",
    "scale",
    "axes",
    "owner_finish_mean_tenths",
    "owner_finish_band",
    "artifact_visual_inspected",
    "desktop_checked",
    "mobile_checked",
    "blind_review",
    "independent_reviewer",
    "repeated_review",
  ],
  scale: ["minimum", "maximum", "meaning"],
  axes: FINISH_AXES.map(([axis]) => axis),
  consequences: [
    "objective_score_modified",
    "scoreboard_quality_modified",
    "comparison_eligible",
    "pareto_eligible",
    "scientific_eligible",
    "winner_declared",
    "delivery_authorized",
    "publish_authorized",
  ],
  security: [
    "source_result_stored",
    "raw_artifact_stored",
    "screenshot_stored",
    "code_stored",
    "free_text_stored",
    "personal_path_stored",
    "credentials_read",
    "network_used",
    "execution_started",
    "native_confirmation_recorded",
  ],
  integrity: ["algorithm", "canonicalization", "scope", "digest", "kind", "provenance_authenticated"],
};

const BAND_LABELS = Object.freeze({
  not_usable: "inutilisable",
  rough: "très brut",
  acceptable: "acceptable",
  polished: "soigné",
  excellent: "excellent",
});

const isGrade = (value) => Number.isInteger(value) && value >= 0 && value <= 4;

function exactMembers(value, names) {
  if (!isObject(value)) return false;
  const keys = Object.keys(value);
  return keys.length === names.length && names.every((name) => Object.prototype.hasOwnProperty.call(value, name));
}

export function finishBand(tenths) {
  if (tenths <= 9) return "not_usable";
  if (tenths <= 19) return "rough";
  if (tenths <= 29) return "acceptable";
  if (tenths <= 35) return "polished";
  return "excellent";
}

export function finishBandLabel(band) {
  return Object.prototype.hasOwnProperty.call(BAND_LABELS, band) ? BAND_LABELS[band] : "non classé";
}

// "2.0", "3.8": the mean on the 0..4 scale with one decimal.
export function finishMeanText(review) {
  return (record(record(review).assessment).owner_finish_mean_tenths / 10).toFixed(1);
}

export function finishReviewResult(doc) {
  if (!exactMembers(doc, MEMBERS.top)) return null;
  const source = doc.source_ref;
  const assessment = doc.assessment;
  if (!exactMembers(source, MEMBERS.source_ref) || !exactMembers(assessment, MEMBERS.assessment)) return null;
  if (!exactMembers(assessment.scale, MEMBERS.scale) || !exactMembers(assessment.axes, MEMBERS.axes)) return null;
  if (!exactMembers(doc.consequences, MEMBERS.consequences) || !exactMembers(doc.security, MEMBERS.security)) return null;
  if (!exactMembers(doc.integrity, MEMBERS.integrity)) return null;
  const axes = MEMBERS.axes.map((axis) => assessment.axes[axis]);
  const tenths = axes.every(isGrade) ? 2 * axes.reduce((sum, grade) => sum + grade, 0) : -1;
  const task = Object.prototype.hasOwnProperty.call(STACK_TRACKS, source.task_id) ? STACK_TRACKS[source.task_id] : null;
  const integrity = doc.integrity;
  const ok =
    doc.schema === TOLVENAR_STACK_FINISH_REVIEW_SCHEMA &&
    doc.contract_version === "2026-07-29" &&
    typeof doc.review_id === "string" &&
    /^tvsfr-[0-9a-fA-F]{24}$/.test(doc.review_id) &&
    Number.isInteger(doc.recorded_at_ms) &&
    doc.recorded_at_ms > 0 &&
    source.schema === TOLVENAR_STACK_RUN_RESULT_SCHEMA &&
    typeof source.run_id === "string" &&
    source.run_id.startsWith("tvsr-") &&
    typeof source.plan_id === "string" &&
    source.plan_id.startsWith("tvsa-") &&
    isHex64(source.run_integrity_digest) &&
    isHex64(source.plan_digest) &&
    isHex64(source.artifact_digest) &&
    source.benchmark_id === "vodavo-dizu-v1" &&
    task !== null &&
    source.task_family === task.family &&
    source.objective_checks_passed === 51 &&
    source.objective_checks_total === 51 &&
    assessment.scope === "owner_observed_artifact_finish_v1" &&
    assessment.reviewer_role === "local_owner" &&
    assessment.method === "structured_non_blind_owner_review" &&
    assessment.scale.minimum === 0 &&
    assessment.scale.maximum === 4 &&
    assessment.scale.meaning === "owner_observed_finish_not_objective_quality" &&
    tenths >= 0 &&
    assessment.owner_finish_mean_tenths === tenths &&
    assessment.owner_finish_band === finishBand(tenths) &&
    assessment.artifact_visual_inspected === true &&
    assessment.desktop_checked === true &&
    assessment.mobile_checked === true &&
    assessment.blind_review === false &&
    assessment.independent_reviewer === false &&
    assessment.repeated_review === false &&
    MEMBERS.consequences.every((name) => doc.consequences[name] === false) &&
    MEMBERS.security.every((name) => doc.security[name] === (name === "native_confirmation_recorded")) &&
    integrity.algorithm === "SHA-256" &&
    integrity.canonicalization === "recursive-key-sort-json-v1" &&
    integrity.scope === "canonical_document_without_integrity" &&
    isHex64(integrity.digest) &&
    integrity.kind === "integrity_digest_not_signature" &&
    integrity.provenance_authenticated === false;
  return ok ? doc : null;
}

// The first kept review that is valid and points at this run.
export function finishReviewForRun(reviews, run) {
  const r = record(run);
  const digest = record(r.integrity).digest;
  if (typeof r.run_id !== "string" || typeof digest !== "string") return null;
  return (
    list(reviews).find((review) => {
      if (!finishReviewResult(review)) return false;
      return review.source_ref.run_id === r.run_id && review.source_ref.run_integrity_digest === digest;
    }) ?? null
  );
}

// The stored run a valid review points to, every identifying member equal.
export function finishReviewSourceRun(review, attempts) {
  if (!finishReviewResult(review)) return null;
  const source = review.source_ref;
  return (
    list(attempts).find((doc) => {
      const run = stackRunResult(doc);
      if (!run) return false;
      const plan = record(run.plan_ref);
      const task = record(run.task);
      return (
        run.run_id === source.run_id &&
        record(run.integrity).digest === source.run_integrity_digest &&
        plan.plan_digest === source.plan_digest &&
        record(run.artifact).digest === source.artifact_digest &&
        task.id === source.task_id &&
        task.task_family === source.task_family
      );
    }) ?? null
  );
}

// The five selects as grades, or null while one is left on "Non noté".
export function finishRubric(values) {
  const rubric = {};
  for (const [axis] of FINISH_AXES) {
    const text = String(record(values)[axis] ?? "");
    if (!/^[0-4]$/.test(text)) return null;
    rubric[axis] = Number(text);
  }
  return rubric;
}

export function finishReviewRequest(run, rubric) {
  return {
    schema: TOLVENAR_STACK_FINISH_REVIEW_REQUEST_SCHEMA,
    run_result: run,
    rubric,
    acknowledgements: {
      artifact_opened_by_owner: true,
      desktop_view_checked: true,
      mobile_view_checked: true,
      subjective_non_blind_review_understood: true,
      objective_score_unchanged: true,
    },
  };
}

export function lastFinishReviews(reviews) {
  return list(reviews).slice(-MAX_TOLVENAR_STACK_FINISH_REVIEWS);
}

export function restoredFinishReviews(stored) {
  return lastFinishReviews(list(stored).filter((review) => finishReviewResult(review)));
}

// The run list, newest first: [digest, text].
export function finishRunOptions(runs, reviews) {
  return list(runs)
    .slice()
    .reverse()
    .map((run) => {
      const id = String(run.run_id);
      const reviewed = finishReviewForRun(reviews, run) ? " · revu" : "";
      return [record(run.integrity).digest, `${record(run.plan_ref).label || "Arrangement"} · ${id.slice(-8)}${reviewed}`];
    });
}

// Badge and box, first matching case: { badge, empty, strong, lines }.
export function finishPanelView({ busy, error, review, rubric, acknowledged, runSelected }) {
  if (busy) {
    return { badge: "confirmation native", empty: true, lines: ["Kelvanor vérifie le run et prépare un reçu local sans conserver l'artefact."] };
  }
  if (error) return { badge: "revue refusée", empty: true, strong: "Aucun reçu créé", lines: [error] };
  if (review) {
    const mean = finishMeanText(review);
    return {
      badge: `${mean}/4 · propriétaire`,
      empty: false,
      strong: `${mean}/4 · ${finishBandLabel(review.assessment.owner_finish_band)}`,
      lines: [
        "Revue subjective du propriétaire · non aveugle · non indépendante · artefact et captures non conservés",
        "Score objectif 51/51 inchangé · comparaison, Pareto, gagnant et publication interdits",
      ],
    };
  }
  return {
    badge: !rubric ? "5 axes requis" : acknowledged ? "prête à confirmer" : "3 limites requises",
    empty: true,
    strong: "Observation séparée de la mesure",
    lines: [runSelected ? "Ce run a bien passé 51/51 checks. Votre regard décrit sa finition sans réécrire ce résultat." : "Sélectionnez un run accepté."],
  };
}

export function finishRecordedStatus(review) {
  return `Finition observée : ${finishMeanText(review)}/4, hors score objectif`;
}
