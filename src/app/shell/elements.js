// @ts-check
// The registry of the page's static elements, built once when the main
// script runs (it stands at the end of the body, so every static element
// exists). Views read elements from here instead of looking them up again;
// elements that views create later are found through their containers.

export function $(id) {
  return typeof document === "undefined" ? null : document.getElementById(id);
}

const first = (selector) => (typeof document === "undefined" ? null : document.querySelector(selector));

function buildRegistry() {
  const registry = {};
  if (typeof document !== "undefined") {
    for (const element of document.querySelectorAll("[id]")) {
      if (element.id && !Object.prototype.hasOwnProperty.call(registry, element.id)) registry[element.id] = element;
    }
  }
  registry.quickDecisionStrip = first(".quick-decision-strip");
  registry.quickMomentCell = first(".quick-moment-cell");
  registry.workspaceNav = first(".workspace-nav");
  registry.workspaceTabButtons =
    typeof document === "undefined" ? [] : Array.from(document.querySelectorAll("[data-workspace-tab-target]"), (button) => /** @type {HTMLElement} */ (button));
  registry.stickyActionStrip = first(".sticky-action-strip");
  registry.readinessPanel = first(".readiness-panel");
  registry.benchmarkPanel = first(".benchmark-panel");
  registry.nivalunePanel = first(".nivalune-panel");
  registry.chatPanel = first(".chat-panel");
  return registry;
}

// An id that the page lacks reads as null, so views can test for null the
// same way for every name.
export const els = new Proxy(buildRegistry(), {
  get(target, name) {
    if (typeof name !== "string") return target[name];
    return Object.prototype.hasOwnProperty.call(target, name) ? target[name] : null;
  },
});
