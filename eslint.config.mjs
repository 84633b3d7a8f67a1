// The page's lint: names that are not defined, imports and variables that
// are not used, promise mistakes the core rules can see, and markup built
// from a variable (outside text goes in as text, never as markup).
import js from "@eslint/js";
import globals from "globals";

const markupFromVariable = [
  {
    selector: "AssignmentExpression[left.property.name=/^(innerHTML|outerHTML)$/][right.type!='Literal']",
    message: "Markup from a variable: build nodes and set textContent instead.",
  },
  {
    selector: "CallExpression[callee.property.name='insertAdjacentHTML'][arguments.1.type!='Literal']",
    message: "Markup from a variable: build nodes and set textContent instead.",
  },
];

export default [
  js.configs.recommended,
  {
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      "no-unused-vars": ["error", { args: "after-used", argsIgnorePattern: "^_", caughtErrors: "none", varsIgnorePattern: "^_" }],
      "no-promise-executor-return": "error",
      // Console and outside text is cleaned of control characters on purpose.
      "no-control-regex": "off",
      "no-restricted-syntax": ["error", ...markupFromVariable],
    },
  },
  {
    files: ["src/**/*.js"],
    languageOptions: { sourceType: "module", globals: { ...globals.browser } },
  },
  {
    files: ["tests/page/**/*.mjs", "tests/page/**/*.js"],
    languageOptions: { sourceType: "module", globals: { ...globals.node, ...globals.browser } },
  },
];
