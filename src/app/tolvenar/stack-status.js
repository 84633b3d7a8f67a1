// @ts-check
// The stack arena's run flag, last failure and the stage rows being edited.
// The arena, its runs and results panels, the track actions and the hook's
// states all read or set them, so they sit apart from every one of them.
// Page memory only, never stored.

/** @typedef {Record<string, string>} StackStageDraft One row: role, provider, identity, version. */

const stack = {
  busy: false,
  error: "",
  /** @type {StackStageDraft[]} */
  stagesDraft: [],
};

/** @returns {boolean} */
export function tolvenarStackBusy() {
  return stack.busy;
}

/** @param {boolean} busy */
export function setTolvenarStackBusy(busy) {
  stack.busy = busy;
}

/** @returns {string} */
export function tolvenarStackError() {
  return stack.error;
}

/** @param {string} text */
export function setTolvenarStackError(text) {
  stack.error = text;
}

// The stack arena shows no error: what failed before is behind it.
export function clearTolvenarStackError() {
  stack.error = "";
}

/** The rows the stage editor shows; an edit changes a row in place. @returns {StackStageDraft[]} */
export function tolvenarStackStagesDraft() {
  return stack.stagesDraft;
}

/** @param {StackStageDraft[]} stages */
export function setTolvenarStackStagesDraft(stages) {
  stack.stagesDraft = stages;
}

// The stage editor opens on rows written elsewhere: it edits copies of them,
// since an edit changes a row in place.
/** @param {ReadonlyArray<StackStageDraft>} stages */
export function openTolvenarStackStagesDraft(stages) {
  stack.stagesDraft = stages.map((stage) => ({ ...stage }));
}
