// @ts-check
// What a module reads from a floor above its own, handed in once where the
// page is composed (src/app/hand-ins.js, through its feature's mount)
// instead of imported, so no import climbs. The module lists the names it
// reads; each call goes to what the composition handed in under that name.
// A call before that, or a name the module did not list, is a fault of the
// composition, so it throws naming the module and the name rather than doing
// nothing unseen.

/**
 * @param {string} owner the module that reads, for the error
 * @param {ReadonlyArray<string>} names
 * @returns {{ use: Record<string, (...args: any[]) => any>, provide: (given: Record<string, Function>) => void }}
 */
export function handedIn(owner, names) {
  /** @type {Map<string, Function>} */
  const given = new Map();
  /** @type {Record<string, (...args: any[]) => any>} */
  const use = {};
  for (const name of names) {
    use[name] = (...args) => {
      const fn = given.get(name);
      if (!fn) throw new Error(`${owner}: ${name} is not handed in`);
      return fn(...args);
    };
  }
  Object.freeze(use);
  const provide = (values) => {
    for (const [name, fn] of Object.entries(values)) {
      if (!names.includes(name)) throw new Error(`${owner}: ${name} is not read here`);
      if (typeof fn !== "function") throw new TypeError(`${owner}: ${name} is not a function`);
      given.set(name, fn);
    }
  };
  return { use, provide };
}
