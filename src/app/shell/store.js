// @ts-check
// Named slices of page state. Each slice is declared once with the feature
// that owns it: that feature alone claims the slice's writer, the others read
// it, and a view subscribes to the slices it draws, so whoever changes a
// slice, the same views redraw.
//
// Shape for a feature:
// - Declare the slice in ../page-slices.js: `name: { owner: "folder", initial }`
//   (or `load`, a function giving the first value when it is first read).
// - In the owner's module: `const writer = pageStore.writer("name")`. A slice
//   has one writer; a second claim throws, and the lint refuses a claim
//   outside the owner's folder. Export a function that changes the slice for
//   the other features to call (it may check or complete the value).
// - Readers: `pageStore.slice("name").get()`.
// - Views: `pageStore.slice("name").subscribe(renderPanel)` at the top of the
//   view's module. The view is called with no argument and reads what it
//   draws; a view subscribed to several slices changed together in one
//   `pageStore.batch` redraws once.

/**
 * @typedef {{ owner: string, initial?: unknown, load?: () => unknown }} SliceDeclaration
 * @typedef {() => unknown} View
 * @typedef {{
 *   readonly name: string,
 *   readonly owner: string,
 *   get: () => any,
 *   subscribe: (view: View) => () => void,
 *   views: () => string[],
 * }} Slice
 * @typedef {Slice & { set: (value: any) => void }} SliceWriter
 * @typedef {{
 *   slice: (name: string) => Slice,
 *   writer: (name: string) => SliceWriter,
 *   batch: <T>(change: () => T) => T,
 *   names: () => string[],
 * }} Store
 */

const MAX_VIEW_CALLS = 10000;

/**
 * @param {Record<string, SliceDeclaration>} declarations
 * @returns {Store}
 */
export function createStore(declarations) {
  /** @type {Map<string, { face: Slice, writer: SliceWriter, claimed: boolean }>} */
  const entries = new Map();
  // Views waiting to be called: filled by a set inside a batch or while other
  // views are being called, drained once, each view once.
  /** @type {View[]} */
  const pending = [];
  let holding = 0;

  function drain() {
    // A view that writes a slice it draws would redraw for ever.
    let calls = 0;
    while (pending.length > 0) {
      calls += 1;
      if (calls > MAX_VIEW_CALLS) {
        pending.length = 0;
        throw new Error("Page store: views keep changing the slices they draw");
      }
      const view = pending.shift();
      try {
        view();
      } catch (error) {
        // One view that fails to redraw must not keep the others stale.
        console.error(error);
      }
    }
  }

  /** @param {View[]} views */
  function notify(views) {
    for (const view of views) if (!pending.includes(view)) pending.push(view);
    if (holding > 0) return;
    holding += 1;
    try {
      drain();
    } finally {
      holding -= 1;
    }
  }

  for (const [name, declaration] of Object.entries(declarations)) {
    const owner = String(declaration?.owner || "");
    if (!owner) throw new Error(`Slice ${name}: no owner`);
    // A slice kept elsewhere too (page storage) loads its first value when
    // first read, not while the page's modules are still being evaluated.
    let loaded = typeof declaration.load !== "function";
    let value = declaration.initial;
    const current = () => {
      if (!loaded) {
        loaded = true;
        value = declaration.load();
      }
      return value;
    };
    /** @type {View[]} */
    const views = [];
    const face = Object.freeze({
      name,
      owner,
      get: current,
      subscribe(/** @type {View} */ view) {
        if (typeof view !== "function" || !view.name) throw new TypeError(`Slice ${name}: a view is a named function`);
        if (!views.includes(view)) views.push(view);
        return () => {
          const index = views.indexOf(view);
          if (index >= 0) views.splice(index, 1);
        };
      },
      views: () => views.map((view) => view.name),
    });
    const writer = Object.freeze({
      ...face,
      set(/** @type {unknown} */ next) {
        loaded = true;
        value = next;
        notify([...views]);
      },
    });
    entries.set(name, { face, writer, claimed: false });
  }

  /** @param {string} name */
  function entry(name) {
    const found = entries.get(name);
    if (!found) throw new Error(`Slice ${name}: not declared`);
    return found;
  }

  return Object.freeze({
    slice: (/** @type {string} */ name) => entry(name).face,
    writer(/** @type {string} */ name) {
      const found = entry(name);
      if (found.claimed) throw new Error(`Slice ${name}: its writer belongs to ${found.face.owner} and is already claimed`);
      found.claimed = true;
      return found.writer;
    },
    batch(change) {
      holding += 1;
      try {
        return change();
      } finally {
        holding -= 1;
        if (holding === 0) notify([]);
      }
    },
    names: () => [...entries.keys()],
  });
}
