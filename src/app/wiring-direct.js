// @ts-check
// Direct listeners bound by name: a control whose panel is not in this
// build, so that it says so. The shell and every feature bind their own
// controls in their mount (see mounts.js). An action is a feature function's
// name (called with no argument) or a [name, ...arguments] list, read as a
// feature's control row is (shell/controls.js).
import { callFeature } from "./feature-functions.js";
import { controlListener } from "./shell/controls.js";

// A row: the controls, the event, and a name or a [name, ...arguments] list.
/** @typedef {string | [string, ...unknown[]]} BindingAction */
/** @typedef {[string[], string, BindingAction]} BindingRow */
/** @type {BindingRow[]} */
export const DIRECT_BINDINGS = [
  // The runtime panel's WSL command, not in this build: its button says so.
  [["copyWslCommandBtn"], "click", "copyWslCommand"],
];

// The names an action needs and the function that runs it for an event.
/** @param {BindingAction} action */
export function resolveAction(action) {
  const [name, ...args] = typeof action === "string" ? [action] : action;
  return { needs: [name], run: controlListener([(...values) => callFeature(name, ...values), ...args]).run };
}
