// @ts-check
// Clicks on controls a feature draws many of (one per model, per card),
// which no element of the registry names: the feature binds them in its
// mount by their data attribute, on the page's one delegated click listener
// (wiring-delegated.js), which tests them after the markup's own rules. The
// clicked element or its closest ancestor with the attribute is read, and a
// rule needs a value.

/**
 * @typedef {(value: string, element: Element, event: Event) => unknown} DelegatedRun
 * @typedef {{ attribute: string, read: "nearest", run: DelegatedRun, test: (value: string) => boolean }} DelegatedRule
 */

/** @type {DelegatedRule[]} */
const featureRules = [];

/** @param {ReadonlyArray<[string, DelegatedRun]>} rows */
export function bindDelegatedClicks(rows) {
  for (const [attribute, run] of rows) featureRules.push({ attribute, read: "nearest", run, test: (value) => value !== "" });
}

/** @returns {ReadonlyArray<DelegatedRule>} */
export function featureDelegatedRules() {
  return featureRules;
}
