// @ts-check
// A control that disables itself while it works drops the keyboard focus to
// the body, and so does a view that redraws the control under the focus:
// nothing shows where the user stands, and the next keys go nowhere. The
// keeper follows the control the keyboard left off at, for the whole page.
// Disabled, it keeps a mark of its ring while it works and gets the focus
// back once it is enabled again. Redrawn, the focus goes to the control's own
// twin only: the one with its id, or with its data attributes when it has
// some, or else the one with its tag and text at its place among the kind in
// the part of its panel still drawn. Without a twin it waits on that part:
// never on another control, whose Return would act on something else. A user
// who went on elsewhere is left where they went.

const HELD_CLASS = "focus-held";

/** @typedef {{ control: HTMLElement, ring: boolean, chain: HTMLElement[], places: number[] }} Place */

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
const dataKeys = (element) =>
  Array.from(element.attributes, (a) => (a.name.startsWith("data-") ? `${a.name}=${a.value}` : ""))
    .filter(Boolean)
    .sort()
    .join(" ");

// Where the control stands among the controls of its tag in each ancestor:
// a list drawn again puts its twin at the same place.
/**
 * @param {HTMLElement} control
 * @param {HTMLElement[]} chain
 */
const placesOf = (control, chain) => chain.map((node) => Array.from(node.getElementsByTagName(control.tagName)).indexOf(control));

const focusIsFree = () => !document.activeElement || document.activeElement === document.body;

/**
 * @param {HTMLElement} control
 * @param {boolean} ring
 */
function follow(control, ring) {
  current?.control.classList.remove(HELD_CLASS);
  const chain = ancestorsOf(control);
  current = { control, ring, chain, places: placesOf(control, chain) };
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

/**
 * @param {HTMLElement} gone
 * @param {HTMLElement} place
 * @param {number} index
 */
function twinOf(gone, place, index) {
  if (gone.id) return document.getElementById(gone.id);
  const keys = dataKeys(gone);
  const kind = Array.from(place.getElementsByTagName(gone.tagName));
  if (keys) return kind.find((node) => dataKeys(node) === keys) ?? null;
  const twin = kind[index];
  return twin && !dataKeys(twin) && twin.textContent === gone.textContent ? twin : null;
}

// The control left the page with a redraw.
function redrawn() {
  if (!current || current.control.isConnected) return;
  const { control: gone, ring, chain, places } = current;
  current = null;
  const at = chain.findIndex((node) => node.isConnected);
  if (at < 0 || !focusIsFree()) return;
  const place = chain[at];
  const twin = twinOf(gone, place, places[at]);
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
