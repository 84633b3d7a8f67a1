// The stylesheet's lint: what a browser skips without a word. A block left
// open nests every later rule (the parser refuses it), a misspelt property or
// unit is dropped, and a selector written twice in one file splits a rule so
// that one half is edited and the other forgotten.
export default {
  reportNeedlessDisables: true,
  rules: {
    "property-no-unknown": true,
    "no-duplicate-selectors": true,
    "declaration-block-no-duplicate-properties": [true, { ignore: ["consecutive-duplicates-with-different-syntaxes"] }],
    "declaration-block-no-shorthand-property-overrides": true,
    "unit-no-unknown": true,
    "color-no-invalid-hex": true,
    "function-calc-no-unspaced-operator": true,
    "at-rule-no-unknown": true,
    "media-feature-name-no-unknown": true,
    "selector-pseudo-class-no-unknown": true,
    "selector-pseudo-element-no-unknown": true,
    "selector-type-no-unknown": true,
    "no-invalid-double-slash-comments": true,
    "string-no-newline": true,
    "block-no-empty": true,
  },
};
