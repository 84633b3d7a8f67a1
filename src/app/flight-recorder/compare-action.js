// @ts-check
// "Comparer maintenant": the reference and the current measurement compared
// again, with the panels that quote the comparison. Above those panels, which
// read the recorder, so that none of them imports the other.

import { setStatus } from "../shell/status.js";
import { currentFlightComparison, renderFlightRecorder } from "./flight-recorder-view.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("flight-recorder/compare-action", ["renderDrelmontBridgePanel", "renderReadinessPanel"]);
const above = handIns.use;
export const provideCompareActionNeighbours = handIns.provide;

// The readiness and connector panels quote the comparison for the model in
// the benchmark field but do not follow the field key by key (the readiness
// panel would queue its recipe save on every key), so a comparison asked for
// here redraws what quotes it.
export function compareCurrentFlightRecorder() {
  const comparison = currentFlightComparison();
  if (!comparison) return;
  renderFlightRecorder();
  above.renderReadinessPanel();
  above.renderDrelmontBridgePanel();
  const tone = comparison.overall === "regression" ? "bad" : comparison.overall === "watch" || !comparison.comparable ? "warn" : "ok";
  setStatus(comparison.comparable ? comparison.headline : "Comparaison informative : conditions différentes", tone);
}
