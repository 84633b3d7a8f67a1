// The Tolvenar views' entries in the page's feature table.
import {
  editTolvenarStackStage,
  resetTolvenarCandidate,
  resetTolvenarExperiment,
  resetTolvenarFinishReviewError,
  resetTolvenarFinishReviewRun,
  resetTolvenarStackPlan,
  selectTolvenarStackTask,
} from "./input-resets.js";

export const TOLVENAR_FUNCTIONS = {
  resetTolvenarExperiment,
  resetTolvenarCandidate,
  resetTolvenarStackPlan,
  editTolvenarStackStage,
  selectTolvenarStackTask,
  resetTolvenarFinishReviewRun,
  resetTolvenarFinishReviewError,
};
