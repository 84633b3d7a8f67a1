// The page's lint: names that are not defined, imports and variables that
// are not used, promise mistakes the core rules can see, and markup built
// from a variable (outside text goes in as text, never as markup).
import js from "@eslint/js";
import nodePlugin from "eslint-plugin-n";
import globals from "globals";
import path from "node:path";
import { PAGE_SLICE_OWNERS } from "./src/app/page-slices.js";
import { importedStatePlugin, pageFloorsPlugin, passThroughSetterPlugin } from "./scripts/lint-page-floors.mjs";

// A slice of page state has one writer, claimed by the feature that owns it:
// `pageStore.writer("name")` anywhere else is refused, so every change of a
// slice goes through its owner and redraws the same views.
const pageStore = {
  rules: {
    "writer-in-owner": {
      meta: { type: "problem", schema: [] },
      create(context) {
        const relative = path.relative(context.cwd, context.filename).split(path.sep).join("/");
        return {
          CallExpression(node) {
            const callee = node.callee;
            if (callee.type !== "MemberExpression" || callee.property.type !== "Identifier" || callee.property.name !== "writer") return;
            if (callee.object.type !== "Identifier" || callee.object.name !== "pageStore") return;
            const [first] = node.arguments;
            const name = first?.type === "Literal" && typeof first.value === "string" ? first.value : null;
            const owner = name === null ? undefined : PAGE_SLICE_OWNERS[name];
            if (owner === undefined) {
              context.report({ node, message: "pageStore.writer takes the literal name of a declared slice." });
            } else if (!relative.startsWith(`src/app/${owner}/`)) {
              context.report({ node, message: `The slice ${name} is written by src/app/${owner}/ only: call that feature's function.` });
            }
          },
        };
      },
    },
  },
};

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

// The value coercions have one home (src/app/shell/values.js), one name per
// meaning; a local copy under the same name would let the meanings drift.
const valueCoercions = "isObject|record|list|textOf|stringOnly|finiteNumber";
const coercionCopy = [
  {
    selector: `FunctionDeclaration[id.name=/^(${valueCoercions})$/]`,
    message: "Import this coercion from src/app/shell/values.js instead of defining a copy.",
  },
  {
    selector: `VariableDeclarator[id.name=/^(${valueCoercions})$/][init.type=/^(ArrowFunctionExpression|FunctionExpression)$/]`,
    message: "Import this coercion from src/app/shell/values.js instead of defining a copy.",
  },
];

// The store takes only named views, and a minified build drops the name of a
// function expression nothing else refers to, so a view written inline works
// in the page as built for tests and throws in the release build's page.
const inlineView = [
  {
    selector: "CallExpression[callee.property.name='subscribe'] > :matches(FunctionExpression, ArrowFunctionExpression)",
    message: "Subscribe a function declared by name: a minified build drops the name of an inline one.",
  },
  {
    selector: "CallExpression:matches([callee.name=/^watch[A-Z]/], [callee.property.name=/^watch[A-Z]/]) > :matches(FunctionExpression, ArrowFunctionExpression)",
    message: "Hand a watcher a function declared by name: a minified build drops the name of an inline one.",
  },
];

// The page and its node tests get the whole lint; the other scripts that node
// runs (end-to-end tests, build scripts, benchmarks) get the node 18 rules.
const PAGE_FILES = ["src/**/*.js", "tests/page/**/*.mjs", "tests/page/**/*.js"];
const NODE_FILES = ["tests/**/*.mjs", "tests/**/*.js", "scripts/**/*.mjs", "bench/**/*.mjs", "*.mjs"];

export default [
  { linterOptions: { reportUnusedDisableDirectives: "error" } },
  { ...js.configs.recommended, files: PAGE_FILES },
  {
    files: PAGE_FILES,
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
    files: ["src/app/**/*.js"],
    ignores: ["src/app/shell/values.js"],
    rules: { "no-restricted-syntax": ["error", ...markupFromVariable, ...coercionCopy, ...inlineView] },
  },
  {
    files: ["src/app/**/*.js"],
    plugins: { "page-store": pageStore },
    rules: { "page-store/writer-in-owner": "error" },
  },
  {
    files: ["src/app/**/*.js"],
    plugins: { "page-floors": pageFloorsPlugin() },
    rules: { "page-floors/no-climbing-import": "error" },
  },
  // A feature changes another's slice through an operation named for the
  // change, never through a setter that only hands its argument on.
  {
    files: ["src/app/**/*.js"],
    plugins: { "pass-through-setter": passThroughSetterPlugin() },
    rules: { "pass-through-setter/no-imported-pass-through-setter": "error" },
  },
  // The canned states reach a feature only through its public operations.
  {
    files: ["src/app/automation/**/*.js"],
    plugins: { "imported-state": importedStatePlugin() },
    rules: { "imported-state/no-imported-state-write": "error" },
  },
  {
    files: ["tests/page/**/*.mjs", "tests/page/**/*.js"],
    languageOptions: { sourceType: "module", globals: { ...globals.node, ...globals.browser } },
  },
  // The README's test command runs on Debian 12, whose node is 18: a test,
  // a build script or a benchmark that calls a newer built-in or syntax
  // fails there and nowhere else, so the lint names it here first.
  {
    files: NODE_FILES,
    languageOptions: { sourceType: "module" },
    plugins: { n: nodePlugin },
    settings: { n: { version: "18.19.0" }, "es-x": { aggressive: true } },
    rules: {
      "n/no-unsupported-features/es-builtins": "error",
      "n/no-unsupported-features/es-syntax": "error",
    },
  },
];
