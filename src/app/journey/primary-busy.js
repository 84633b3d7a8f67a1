// @ts-check
// Whether a primary action is running: the journey sets it around its steps
// and the verdict's primary button reads it to show the wait. Apart from the
// journey's views so that the verdict reads it without importing them.
let busy = false;

/** @returns {boolean} */
export function isPrimaryAnalysisBusy() {
  return busy;
}

/** @param {boolean} flag */
export function setPrimaryAnalysisBusy(flag) {
  busy = flag === true;
}
