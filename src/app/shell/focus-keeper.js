// @ts-check
// A control that disables itself while it works drops the keyboard focus to
// the body, and so does a view that redraws the control under the focus:
// nothing shows where the user stands, and the next keys go nowhere. The
// keeper follows the control the keyboard left off at, for the whole page.
// Disabled, it keeps a mark of its ring while it works and gets the focus
// back once it is enabled again. Redrawn, the focus goes to the control drawn
// in its place (same id, or same tag and data attributes), or else waits on
// the nearest part of its panel still drawn: never on another control, whose
// Return would act on something else. A user who went on elsewhere is left
// where they went.

const HELD_CLASS = "focus-held";

/** @typedef {{ control: HTMLElement, ring: boolean, chain: HTMLElement[] }} Place */

/** @type {Place | null} */
let current = null;

// The ancestors a redraw may keep, up to the panel that owns the control.
/** @param {HTMLElement} control */
function ancestorsOf(control) {
  const chain = [];
  for (let node = control.parentElement; node && node !== document.body; node = node.parentElement) {
    chain.push(node);
    if (node.matches("article.panel")) break;
  }
  return chain;
}

/** @param {Element} element */
function showsRing(element) {
  try {
    return element.matches(":focus-visible");
  } catch {
    return false;
  }
}

/** @param {Element} element */
const signature = (element) =>
  [element.tagName, ...Array.from(element.attributes, (a) => (a.name.startsWith("data-") ? `${a.name}=${a.value}` : "")).filter(Boolean).sort()].join(" ");

const focusIsFree = () => !document.activeElement || document.activeElement === document.body;

/**
 * @param {HTMLElement} control
 * @param {boolean} ring
 */
function follow(control, ring) {
  current?.control.classList.remove(HELD_CLASS);
  current = { control, ring, chain: ancestorsOf(control) };
  if (ring && /** @type {any} */ (control).disabled) control.classList.add(HELD_CLASS);
}

/**
 * @param {HTMLElement} target
 * @param {boolean} ring
 */
function focusOn(target, ring) {
  /** @type {any} */
  const options = { preventScroll: true, focusVisible: ring };
  target.focus(options);
}

/** @param {FocusEvent} event */
function focused(event) {
  const target = /** @type {HTMLElement} */ (event.target);
  if (target instanceof HTMLElement) follow(target, showsRing(target));
}

// A blur the user made (a click on nothing) ends the watch. It is told apart
// once the page has settled: the blur of a disabled or removed control is
// the one the keeper undoes, and a window that lost its focus keeps the
// control as the page's active element.
/** @param {FocusEvent} event */
function blurred(event) {
  const target = event.target;
  setTimeout(() => {
    if (current?.control !== target || !(target instanceof HTMLElement)) return;
    if (target.isConnected && !(/** @type {any} */ (target).disabled) && focusIsFree()) current = null;
  }, 0);
}

/** @param {HTMLElement} control */
function disabledChanged(control) {
  if (current?.control !== control) return;
  if (/** @type {any} */ (control).disabled) {
    if (current.ring) control.classList.add(HELD_CLASS);
    return;
  }
  control.classList.remove(HELD_CLASS);
  if (focusIsFree()) focusOn(control, current.ring);
}

// The control left the page with a redraw.
function redrawn() {
  if (!current || current.control.isConnected) return;
  const { control: gone, ring, chain } = current;
  current = null;
  const place = chain.find((node) => node.isConnected);
  if (!place || !focusIsFree()) return;
  const wanted = signature(gone);
  const twin = (gone.id && document.getElementById(gone.id)) || Array.from(place.querySelectorAll(gone.tagName)).find((node) => signature(node) === wanted);
  if (twin instanceof HTMLElement) {
    if (/** @type {any} */ (twin).disabled) follow(twin, ring);
    else focusOn(twin, ring);
    return;
  }
  if (!place.hasAttribute("tabindex")) {
    place.setAttribute("tabindex", "-1");
    place.addEventListener("blur", () => place.removeAttribute("tabindex"), { once: true });
  }
  focusOn(place, ring);
}

/** @param {MutationRecord[]} records */
function changed(records) {
  for (const record of records) if (record.type === "attributes") disabledChanged(/** @type {HTMLElement} */ (record.target));
  redrawn();
}

let installed = false;

export function installFocusKeeper() {
  if (installed || typeof document === "undefined" || typeof MutationObserver !== "function") return;
  installed = true;
  document.addEventListener("focusin", focused, true);
  document.addEventListener("focusout", blurred, true);
  new MutationObserver(changed).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["disabled"] });
}
