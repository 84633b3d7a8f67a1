// @ts-check
// A control that disables itself while it works drops the keyboard focus to
// the body: nothing shows where the user stands, and the next keys go
// nowhere. The keeper watches every control's `disabled` for the whole page:
// the control that held the focus when it was disabled keeps a mark of its
// ring while it works, and gets the focus back once it is enabled again,
// unless the user has gone on to another control meanwhile.

const HELD_CLASS = "focus-held";

/** @type {Element | null} */
let lastFocused = null;
let lastShowedRing = false;
/** @type {HTMLElement | null} */
let held = null;
let heldShowedRing = false;

function release() {
  held?.classList.remove(HELD_CLASS);
  held = null;
}

/** @param {Element} element */
function showsRing(element) {
  try {
    return element.matches(":focus-visible");
  } catch {
    return false;
  }
}

/** @param {FocusEvent} event */
function focused(event) {
  const target = /** @type {Element} */ (event.target);
  if (held && target !== held) release();
  lastFocused = target;
  lastShowedRing = showsRing(target);
}

// A blur the user made (a click elsewhere) ends the watch; the blur of a
// control that was just disabled is the one the keeper undoes.
/** @param {FocusEvent} event */
function blurred(event) {
  const target = /** @type {HTMLElement} */ (event.target);
  if (target === lastFocused && !(/** @type {any} */ (target).disabled)) lastFocused = null;
}

/** @param {HTMLElement} control */
function disabledNow(control) {
  if (control !== lastFocused) return;
  release();
  held = control;
  heldShowedRing = lastShowedRing;
  if (heldShowedRing) control.classList.add(HELD_CLASS);
}

/** @param {HTMLElement} control */
function enabledNow(control) {
  if (control !== held) return;
  const elsewhere = document.activeElement && document.activeElement !== document.body && document.activeElement !== control;
  const ring = heldShowedRing;
  release();
  if (elsewhere || !control.isConnected) return;
  /** @type {any} */
  const options = { preventScroll: true, focusVisible: ring };
  control.focus(options);
}

/** @param {MutationRecord[]} records */
function disabledChanged(records) {
  for (const record of records) {
    const control = /** @type {HTMLElement & { disabled?: boolean }} */ (record.target);
    if (control.disabled) disabledNow(control);
    else enabledNow(control);
  }
}

let installed = false;

export function installFocusKeeper() {
  if (installed || typeof document === "undefined" || typeof MutationObserver !== "function") return;
  installed = true;
  document.addEventListener("focusin", focused, true);
  document.addEventListener("focusout", blurred, true);
  new MutationObserver(disabledChanged).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["disabled"] });
}
