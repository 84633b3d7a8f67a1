// @ts-check
// Direct listeners the features do not bind themselves: the workspace
// shell's own moves, and a control whose feature is not in this build, which
// is bound by name so that it says so. An action is a feature function's name
// (called with no argument) or a [name, ...arguments] list, where EVENT stands
// for the page event itself and VALUE for its control's value. Every feature
// binds its own controls in its mount (see mounts.js).
import { els } from "./shell/elements.js";
import { revealOperationConsole } from "./shell/operation-console.js";
import {
  currentWorkspaceTab,
  revealWorkspaceFeature,
  setWorkspaceSection,
  setWorkspaceTab,
  stepWorkspaceSection,
} from "./shell/navigation.js";
import { workspaceTabKeyTarget } from "./shell/workspace-tables.js";
import { callFeature } from "./feature-functions.js";
import { EVENT, VALUE } from "./shell/controls.js";

const shell = (run) => ({ needs: [], run });

function tabKeys(event) {
  const buttons = els.workspaceTabButtons;
  const target = workspaceTabKeyTarget(event.key, buttons.indexOf(event.currentTarget), buttons.length);
  if (target === null) return;
  event.preventDefault();
  const button = buttons[target];
  setWorkspaceTab(button.getAttribute("data-workspace-tab-target"), { focusContent: true });
  button.focus();
}

function sectionPicker(event) {
  const value = event.currentTarget.value;
  if (!value) return;
  setWorkspaceSection(currentWorkspaceTab(), value, { focusContent: true });
}

// A row: the controls, the event, and a name, a [name, ...arguments] list or
// a handler.
/** @typedef {string | [string, ...unknown[]] | { needs: string[], run: (event: any) => unknown }} BindingAction */
/** @typedef {[string[], string, BindingAction]} BindingRow */
/** @type {BindingRow[]} */
export const DIRECT_BINDINGS = [
  // Workspace shell
  [["essentialProofBtn"], "click", shell(() => revealWorkspaceFeature("readiness"))],
  [["workspaceTabButtons"], "click", shell((event) => setWorkspaceTab(event.currentTarget.getAttribute("data-workspace-tab-target"), { focusContent: true }))],
  [["workspaceTabButtons"], "keydown", shell(tabKeys)],
  [["workspaceSectionSelect"], "change", shell(sectionPicker)],
  [["workspaceSectionPrevBtn"], "click", shell(() => stepWorkspaceSection(-1))],
  [["workspaceSectionNextBtn"], "click", shell(() => stepWorkspaceSection(1))],
  [["operationJumpBtn"], "click", shell(revealOperationConsole)],

  // The runtime panel's WSL command, not in this build: its button says so.
  [["copyWslCommandBtn"], "click", "copyWslCommand"],
];

// The names an action needs and the function that runs it for an event.
export function resolveAction(action) {
  if (typeof action === "string") return { needs: [action], run: () => callFeature(action) };
  if (Array.isArray(action)) {
    const [name, ...args] = action;
    const resolve = (arg, event) => (arg === EVENT ? event : arg === VALUE ? event.currentTarget.value : arg);
    return { needs: [name], run: (event) => callFeature(name, ...args.map((arg) => resolve(arg, event))) };
  }
  return action;
}
