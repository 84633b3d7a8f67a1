// The image views' entries in the page's feature table.
import { resetImageBenchmarkPlan } from "./input-resets.js";

export const IMAGE_FUNCTIONS = {
  resetImageBenchmarkPlan,
};
