// @ts-check
// The workspace shell's own controls: the tabs, the section picker and its
// steps, the two shortcuts into a panel and the status line's "Détails",
// bound once the page is composed.
import { EVENT, bindControls } from "./controls.js";
import { els } from "./elements.js";
import { revealOperationConsole } from "./operation-console.js";
import { currentWorkspaceTab, revealWorkspaceFeature, setWorkspaceSection, setWorkspaceTab, stepWorkspaceSection } from "./navigation.js";
import { workspaceTabKeyTarget } from "./workspace-tables.js";
import { toggleStatusDetails, watchStatusFold } from "./status.js";
import { installFocusKeeper } from "./focus-keeper.js";

function openTab(event) {
  setWorkspaceTab(event.currentTarget.getAttribute("data-workspace-tab-target"), { focusContent: true });
}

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

/** @type {import("./controls.js").ControlRow[]} */
export const NAVIGATION_CONTROLS = [
  [["essentialProofBtn"], "click", [revealWorkspaceFeature, "readiness"]],
  [["workspaceTabButtons"], "click", [openTab, EVENT]],
  [["workspaceTabButtons"], "keydown", [tabKeys, EVENT]],
  [["workspaceSectionSelect"], "change", [sectionPicker, EVENT]],
  [["workspaceSectionPrevBtn"], "click", [stepWorkspaceSection, -1]],
  [["workspaceSectionNextBtn"], "click", [stepWorkspaceSection, 1]],
  [["operationJumpBtn"], "click", revealOperationConsole],
  [["statusDetailsBtn"], "click", toggleStatusDetails],
];

export function mountNavigation() {
  bindControls(NAVIGATION_CONTROLS);
  watchStatusFold();
  installFocusKeeper();
}
