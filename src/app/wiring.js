// @ts-check
// Binds every control of the page to the function that performs its action,
// once, while the main script runs: the direct listeners in table order,
// then the one delegated click listener on the document.
import { setStatus } from "./shell/status.js";
import { controlsOf } from "./shell/controls.js";
import { featureFunction, unavailableTitle } from "./feature-functions.js";
import { DIRECT_BINDINGS, resolveAction } from "./wiring-direct.js";
import { dispatchDelegatedClick } from "./wiring-delegated.js";

// A button whose function is not part of this build says so instead of
// doing nothing when clicked.
function markUnavailable(element, name) {
  if (!element || !("disabled" in element)) return;
  element.disabled = true;
  element.title = unavailableTitle(name);
  element.setAttribute("data-unavailable-action", name);
}

export function wirePage() {
  for (const [names, eventName, action] of DIRECT_BINDINGS) {
    const { needs, run } = resolveAction(action);
    const missing = needs.find((name) => !featureFunction(name));
    for (const control of names.flatMap(controlsOf)) {
      if (missing && eventName === "click") {
        markUnavailable(control, missing);
        // A view may enable the button again later; it still says why
        // nothing happens.
        control.addEventListener("click", () => setStatus(unavailableTitle(missing), "warn"));
        continue;
      }
      control.addEventListener(eventName, run);
    }
  }
  document.addEventListener("click", dispatchDelegatedClick);
}
