// @ts-check
// Calls a function of another feature where its failure must not stop the
// caller (a redraw of another panel, one step of a sequence): a throw is
// reported on the console and swallowed.
/**
 * @template {unknown[]} A, R
 * @param {(...args: A) => R} fn
 * @param {A} args
 * @returns {R | undefined}
 */
export function callLogged(fn, ...args) {
  try {
    return fn(...args);
  } catch (error) {
    console.error(error);
    return undefined;
  }
}
