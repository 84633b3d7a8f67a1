// @ts-check
// French order of names. The collator is made on the first comparison:
// making one loads the locale's collation data, a cost the page's start-up
// would otherwise pay for lists it may never sort.

/** @type {Intl.Collator | undefined} */
let collator;

/**
 * @param {string} left
 * @param {string} right
 * @returns {number}
 */
export function frenchCompare(left, right) {
  if (!collator) collator = new Intl.Collator("fr");
  return collator.compare(left, right);
}
