// @ts-check
// A feature's controls, bound by the feature itself when the page is
// composed. A row names the controls (ids of the element registry, or one of
// its lists), the event, and the function the event calls: alone, it is
// called with no argument; as [function, ...arguments], EVENT stands for the
// page event and VALUE for its control's value.
import { els } from "./elements.js";

export const EVENT = Symbol("event");
export const VALUE = Symbol("value");

/**
 * @typedef {(...args: any[]) => unknown} ControlAction
 * @typedef {[string[], string, ControlAction | [ControlAction, ...unknown[]]]} ControlRow
 */

// The elements a name of the registry stands for (none when the page lacks it).
/** @param {string} name */
export function controlsOf(name) {
  const found = els[name];
  if (Array.isArray(found)) return found;
  return found ? [found] : [];
}

// The function a row calls, and the listener that calls it for an event.
/** @param {ControlRow[2]} action */
export function controlListener(action) {
  if (!Array.isArray(action)) return { fn: action, run: () => action() };
  const [fn, ...args] = action;
  const resolve = (arg, event) => (arg === EVENT ? event : arg === VALUE ? event.currentTarget.value : arg);
  return { fn, run: (/** @type {any} */ event) => fn(...args.map((arg) => resolve(arg, event))) };
}

/** @param {ControlRow[]} rows */
export function bindControls(rows) {
  for (const [names, eventName, action] of rows) {
    const { run } = controlListener(action);
    for (const control of names.flatMap(controlsOf)) control.addEventListener(eventName, run);
  }
}
