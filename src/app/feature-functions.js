// @ts-check
// The feature table: the page functions the automation hook hands out, found
// by name, where names are the contract scripts rely on. A control the
// markup names with no function in this build (wiring-direct.js) is looked
// up here too, and finds none.
//
// This module imports nothing, so any module may import it without making a
// circle. The composition file (features.js) fills it before the wiring runs.
//
// Shape for a feature:
// - Export your functions from your own modules. Your mount binds your
//   controls to them by reference; start-up reaches its loads and first
//   drawings through the composition (start-steps.js); the delegated wiring
//   imports what the markup's data attributes name.
// - List in your folder's registry.js (`export const X_FUNCTIONS = {...}`)
//   only the functions the automation hook hands out, under their hook
//   names; features.js registers that object. A name may be registered once
//   only.
// - Reach another feature by importing its module. Where that import would
//   climb a floor, the composition hands it to your mount (hand-ins.js).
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

// Calls the registered function, or does nothing while none is registered.
export function callFeature(name, ...args) {
  const fn = table.get(name);
  return fn ? fn(...args) : undefined;
}

// Every registered name, in registration order.
export function featureNames() {
  return [...table.keys()];
}

// The title of a control whose function is not in this build.
export function unavailableTitle(name) {
  return `Action indisponible dans cette version : ${name}.`;
}
