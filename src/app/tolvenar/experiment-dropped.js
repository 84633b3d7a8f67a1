// @ts-check
// Why the prepared experiment was last taken away by a step the user took
// elsewhere (a suite sealed, a choice changed): the experiment, sandbox and
// candidate panels say it where they would otherwise only ask for an
// experiment, so a user who had prepared one reads what happened and what
// to do. "" once an experiment is prepared again or cleared on purpose.
// Page memory only; the panels redraw with the experiment's slice, which
// changes with it.
let droppedBecause = "";

export function tolvenarExperimentDroppedBecause() {
  return droppedBecause;
}

/** @param {string} reason */
export function noteTolvenarExperimentDropped(reason) {
  droppedBecause = reason;
}
