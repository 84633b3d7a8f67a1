// @ts-check
// The feature table: the one place where page functions are found by name,
// where names are the contract: the wiring binds controls to them, the
// start-up sequence starts the loads and first drawings through it, and the
// automation hook hands them out.
//
// This module imports nothing, so any module may import it without making a
// circle. The composition file (features.js) fills it before the wiring runs.
//
// Shape for a feature:
// - Export your functions from your own modules and list, under their own
//   names, those the wiring, start-up or the hook reach in your folder's
//   registry.js (`export const X_FUNCTIONS = {...}`); features.js registers
//   that object. A name may be registered once only.
// - Reach another feature by importing its module. Where that import would
//   close a circle, the view subscribes to the store slices it draws instead
//   of being redrawn by name, or the shared piece moves into a small module
//   of its own.
// - A name with no entry yet is skipped by start-up and its click controls
//   stay disabled with a French title that says so, so an unbuilt feature is
//   never a silent dead button.
// - Shell services to import instead of re-implementing live in ./shell/:
//   elements (`els`, `$`), status, navigation, the operation console,
//   confirmation, page storage (`readStoredList`), external links, DOM
//   building (`h`, `fill`), the clipboard and the backend entrance.

const table = new Map();

// Adds every `name: function` pair of `entries`, or none of them. A name
// registered twice is a programming error (two features claiming one name),
// so it throws.
export function registerFeatures(entries) {
  const pairs = Object.entries(entries);
  for (const [name, fn] of pairs) {
    if (typeof fn !== "function") throw new TypeError(`Feature ${name}: not a function`);
    if (table.has(name)) throw new Error(`Feature ${name}: already registered`);
  }
  for (const [name, fn] of pairs) table.set(name, fn);
}

// The function registered under `name`, or undefined while none is.
export function featureFunction(name) {
  return table.get(name);
}

export function hasFeature(name) {
  return table.has(name);
}

// Calls the registered function, or does nothing while none is registered.
export function callFeature(name, ...args) {
  const fn = table.get(name);
  return fn ? fn(...args) : undefined;
}

// Calls the registered function where its failure must not stop the caller
// (a redraw of another panel, one step of a sequence): a throw is reported on
// the console and swallowed.
export function callFeatureLogged(name, ...args) {
  try {
    return callFeature(name, ...args);
  } catch (error) {
    console.error(error);
    return undefined;
  }
}

// Every registered name, in registration order.
export function featureNames() {
  return [...table.keys()];
}

// The title of a control whose function is not in this build.
export function unavailableTitle(name) {
  return `Action indisponible dans cette version : ${name}.`;
}
