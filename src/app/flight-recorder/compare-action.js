// @ts-check
// "Comparer maintenant": the reference and the current measurement compared
// again. The comparison is read from the references, the current benchmark
// and the model in the benchmark field; the panels that quote it follow
// those slices.

import { setStatus } from "../shell/status.js";
import { currentFlightComparison, renderFlightRecorder } from "./flight-recorder-view.js";

export function compareCurrentFlightRecorder() {
  const comparison = currentFlightComparison();
  if (!comparison) return;
  renderFlightRecorder();
  const tone = comparison.overall === "regression" ? "bad" : comparison.overall === "watch" || !comparison.comparable ? "warn" : "ok";
  setStatus(comparison.comparable ? comparison.headline : "Comparaison informative : conditions différentes", tone);
}
