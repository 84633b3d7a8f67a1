// @ts-check
// Workspace navigation: seven tabs, one section (panel) of a tab shown at a
// time or all together, deep links to a named feature, and the chosen tab
// and sections kept in page storage across restarts.
import { els } from "./elements.js";
import { writeStorage } from "./page-storage.js";
import { setStatus } from "./status.js";
import { handedIn } from "./handed-in.js";
import {
  UI_MODE_STORAGE_KEY,
  WORKSPACE_FEATURES,
  WORKSPACE_LAYOUT_VERSION,
  WORKSPACE_LAYOUT_VERSION_KEY,
  WORKSPACE_PREREQUISITES,
  WORKSPACE_SECTION_ALL,
  WORKSPACE_SECTION_STORAGE_KEY,
  WORKSPACE_SUBTITLES,
  WORKSPACE_TAB_STORAGE_KEY,
  WORKSPACE_TITLES,
  normalizedWorkspaceSection,
  restoredWorkspaceSections,
  restoredWorkspaceTab,
  workspaceSectionsOf,
  workspaceStepControls,
  workspaceStepIndex,
  workspaceTabOrDefault,
} from "./workspace-tables.js";

// The machine feature owns the scan and stands above the shell.
const handIns = handedIn("shell/navigation", ["readScan"]);
const use = handIns.use;
export const provideNavigationNeighbours = handIns.provide;

// Tab name -> chosen section; a tab without an entry shows its default.
export const workspaceSectionState = {};

export const nextFrame = (fn) => (typeof requestAnimationFrame === "function" ? requestAnimationFrame(fn) : setTimeout(fn, 0));

export function currentWorkspaceTab() {
  return workspaceTabOrDefault(els.appShell?.getAttribute("data-workspace-tab") || "overview");
}

function storedSectionFor(tab) {
  return normalizedWorkspaceSection(tab, workspaceSectionState[tab]);
}

export function workspacePanels(tab) {
  const content = els.workspaceContent;
  if (!content) return [];
  return Array.from(content.querySelectorAll("article.panel[data-workspace]")).filter((panel) =>
    (panel.getAttribute("data-workspace") || "").split(/\s+/).includes(tab),
  );
}

export function persistWorkspaceSectionState() {
  writeStorage(WORKSPACE_SECTION_STORAGE_KEY, JSON.stringify(workspaceSectionState));
  writeStorage(WORKSPACE_LAYOUT_VERSION_KEY, WORKSPACE_LAYOUT_VERSION);
}

export function renderWorkspaceSectionMenu(tab) {
  const select = els.workspaceSectionSelect;
  const chosen = storedSectionFor(tab);
  if (!select) return chosen;
  const list = workspaceSectionsOf(tab);
  const options = list.map(({ label, selector }) => new Option(label, selector));
  if (list.length > 1) options.push(new Option("Toutes les sections", WORKSPACE_SECTION_ALL));
  select.replaceChildren(...options);
  select.value = chosen;
  return chosen;
}

export function updateWorkspaceSectionControls(tab = currentWorkspaceTab()) {
  const controls = workspaceStepControls(tab, storedSectionFor(tab));
  for (const [button, side] of [
    [els.workspaceSectionPrevBtn, controls.prev],
    [els.workspaceSectionNextBtn, controls.next],
  ]) {
    if (!button) continue;
    button.disabled = side.disabled;
    button.title = side.title;
  }
}

export function setWorkspaceSection(tab, selector = "", { persist = true, focusContent = false, block = "start" } = {}) {
  const name = workspaceTabOrDefault(tab);
  const section = normalizedWorkspaceSection(name, selector);
  workspaceSectionState[name] = section;
  if (els.workspaceSectionSelect) els.workspaceSectionSelect.value = section;
  els.appShell?.setAttribute("data-workspace-section", section === WORKSPACE_SECTION_ALL ? "all" : section);
  let firstShown = null;
  const content = els.workspaceContent;
  const panels = content ? content.querySelectorAll("article.panel[data-workspace]") : [];
  for (const panel of panels) {
    const belongs = (panel.getAttribute("data-workspace") || "").split(/\s+/).includes(name);
    const inSection = section === WORKSPACE_SECTION_ALL || panel.matches(section);
    const shown = belongs && inSection;
    if (shown) {
      panel.classList.remove("workspace-section-hidden");
      if (!firstShown) firstShown = panel;
    } else if (belongs) {
      panel.classList.add("workspace-section-hidden");
    } else {
      panel.classList.remove("workspace-section-hidden");
    }
    panel.setAttribute("aria-hidden", shown ? "false" : "true");
    panel.inert = !shown;
  }
  updateWorkspaceSectionControls(name);
  if (persist) persistWorkspaceSectionState();
  if (focusContent && firstShown) {
    const target = firstShown;
    nextFrame(() => target.scrollIntoView({ behavior: "smooth", block }));
  }
  return firstShown;
}

export function renderWorkspacePrerequisite(tab = els.appShell?.getAttribute("data-workspace-tab") || "overview") {
  const notice = els.workspacePrerequisite;
  if (!notice) return;
  const show = tab !== "overview" && !use.readScan();
  if (show && els.workspacePrerequisiteText) {
    els.workspacePrerequisiteText.textContent = WORKSPACE_PREREQUISITES[workspaceTabOrDefault(tab)] || "";
  }
  notice.hidden = !show;
}

function centreTabButton(button) {
  const strip = button?.parentElement;
  if (!strip || strip.scrollWidth <= strip.clientWidth) return;
  const left = button.offsetLeft - (strip.clientWidth - button.offsetWidth) / 2;
  strip.scrollTo({ left: Math.max(0, left), behavior: "auto" });
}

export function setWorkspaceTab(tab = "overview", { persist = true, focusContent = false } = {}) {
  const name = workspaceTabOrDefault(tab);
  const shell = els.appShell;
  if (shell) {
    shell.classList.toggle("mode-essential", name === "overview");
    shell.classList.toggle("mode-advanced", name !== "overview");
    shell.setAttribute("data-workspace-tab", name);
  }
  if (els.workspaceTitle) els.workspaceTitle.textContent = WORKSPACE_TITLES[name];
  if (els.workspaceSubtitle) els.workspaceSubtitle.textContent = WORKSPACE_SUBTITLES[name];
  let current = null;
  for (const button of els.workspaceTabButtons) {
    const selected = button.getAttribute("data-workspace-tab-target") === name;
    if (selected) current = button;
    button.setAttribute("aria-selected", selected ? "true" : "false");
    button.tabIndex = selected ? 0 : -1;
  }
  if (current && current.id) els.workspaceContent?.setAttribute("aria-labelledby", current.id);
  if (current) nextFrame(() => centreTabButton(current));
  const section = renderWorkspaceSectionMenu(name);
  setWorkspaceSection(name, section, { persist: false });
  renderWorkspacePrerequisite(name);
  if (persist) {
    writeStorage(WORKSPACE_TAB_STORAGE_KEY, name);
    writeStorage(UI_MODE_STORAGE_KEY, name === "overview" ? "essential" : "advanced");
  }
  if (focusContent) {
    nextFrame(() => {
      const region = els.workspaceNav?.parentElement ?? els.workspaceNav;
      if (!region) return;
      const top = region.getBoundingClientRect().top + window.scrollY - 8;
      window.scrollTo({ top: Math.max(0, top), behavior: "auto" });
    });
  }
  return name;
}

export function stepWorkspaceSection(direction) {
  const tab = currentWorkspaceTab();
  const section = storedSectionFor(tab);
  const index = workspaceStepIndex(tab, section, direction);
  if (index < 0) return;
  setWorkspaceSection(tab, workspaceSectionsOf(tab)[index].selector, { focusContent: true });
}

export function restoreWorkspaceSectionState() {
  let storedText;
  let storedVersion;
  try {
    storedText = globalThis.localStorage?.getItem(WORKSPACE_SECTION_STORAGE_KEY) ?? "{}";
    storedVersion = globalThis.localStorage?.getItem(WORKSPACE_LAYOUT_VERSION_KEY) ?? null;
  } catch {
    return;
  }
  const outcome = restoredWorkspaceSections(storedText, storedVersion);
  if (outcome.action === "none") return;
  Object.assign(workspaceSectionState, outcome.sections);
  if (outcome.action === "reset") persistWorkspaceSectionState();
}

export function restoreWorkspaceTab() {
  let tab = "overview";
  try {
    tab = restoredWorkspaceTab(
      globalThis.localStorage?.getItem(WORKSPACE_TAB_STORAGE_KEY),
      globalThis.localStorage?.getItem(UI_MODE_STORAGE_KEY),
    );
  } catch {
    tab = "overview";
  }
  setWorkspaceTab(tab, { persist: false });
}

export function setViewMode(mode = "essential") {
  return setWorkspaceTab(mode === "advanced" ? "models" : "overview");
}

export function revealWorkspacePanel(tab, element, block = "center") {
  const name = setWorkspaceTab(tab);
  const panel = element?.closest?.("article.panel") ?? element ?? null;
  if (panel && typeof panel.matches === "function") {
    const section = workspaceSectionsOf(name).find((entry) => panel.matches(entry.selector));
    if (section) setWorkspaceSection(name, section.selector);
  }
  if (panel && typeof panel.scrollIntoView === "function") {
    nextFrame(() => panel.scrollIntoView({ behavior: "smooth", block }));
  }
}

let pulseTimer = 0;

export function revealWorkspaceFeature(key) {
  if (typeof key !== "string" || !Object.prototype.hasOwnProperty.call(WORKSPACE_FEATURES, key)) return false;
  const feature = WORKSPACE_FEATURES[key];
  const panel = document.querySelector(feature.panel);
  if (!panel) return false;
  setWorkspaceTab(feature.tab);
  setWorkspaceSection(feature.tab, feature.panel);
  const target = (feature.target === feature.panel ? null : panel.querySelector(feature.target)) ?? panel;
  if (!target.hasAttribute("tabindex")) target.tabIndex = -1;
  for (const pulsing of document.querySelectorAll(".feature-focus-pulse")) pulsing.classList.remove("feature-focus-pulse");
  target.classList.add("feature-focus-pulse");
  clearTimeout(pulseTimer);
  pulseTimer = setTimeout(() => target.classList.remove("feature-focus-pulse"), 1800);
  nextFrame(() => {
    target.scrollIntoView({ behavior: "smooth", block: "center" });
    setTimeout(() => {
      const focus = target.querySelector(feature.focus) ?? panel.querySelector(feature.focus);
      const destination = focus && !focus.disabled ? focus : target;
      destination.focus({ preventScroll: true });
    }, 260);
  });
  setStatus(`${feature.label} ouverte`, "ok");
  return true;
}

// The notice asks for a scan: it goes once one is there.
/** @param {(view: import("./store.js").View) => unknown} watchScan */
export function followScan(watchScan) {
  watchScan(renderWorkspacePrerequisite);
}
