// @ts-check
// Why the prepared experiment was last taken away by a step the user took
// elsewhere (a suite sealed, a choice changed): the experiment, sandbox and
// candidate panels say it where they would otherwise only ask for an
// experiment, so a user who had prepared one reads what happened and what
// to do. None once an experiment is prepared again or cleared on purpose.
// Page memory only; the panels redraw with the experiment's slice, which
// changes with it.
import { experimentDropSentence } from "./experiment-text.js";

/** @type {import("./experiment-text.js").ExperimentDrop | null} */
let dropped = null;

// What went, why and what to do, as one sentence; "" when nothing went.
export function tolvenarExperimentDroppedBecause() {
  return dropped ? experimentDropSentence(dropped) : "";
}

// What went and why alone, for a panel that says what to do in its own words.
export function tolvenarExperimentDroppedCause() {
  return dropped ? dropped.cause : "";
}

/** @param {import("./experiment-text.js").ExperimentDrop | null} drop */
export function noteTolvenarExperimentDropped(drop) {
  dropped = drop;
}
