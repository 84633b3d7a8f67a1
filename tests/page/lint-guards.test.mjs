// The two lints that stand between a slip and a user: the stylesheet lint
// refuses what a browser would skip without a word, and the script lint
// refuses, in tests, scripts and benchmarks, a built-in or a syntax the node
// of Debian 12 (18) lacks. Each fault is set beside its plain control: the
// fault is refused, the control passes.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { ESLint } from "eslint";
import stylelint from "stylelint";

const cwd = process.env.KELVANOR_SOURCE_DIR || process.cwd();

async function stylesheetFaults(code) {
  const { results } = await stylelint.lint({ code, cwd, codeFilename: `${cwd}/src/app/shell/sample.css` });
  return results[0].warnings.map((warning) => warning.rule);
}

describe("stylesheet lint", () => {
  const control = ".panel-box {\n  display: grid;\n  gap: 4px;\n}\n.panel-box strong {\n  font-weight: 700;\n}\n";
  const cases = [
    ["a lost closing brace", ".panel-box {\n  display: grid;\n  gap: 4px;\n\n.panel-box strong {\n  font-weight: 700;\n}\n", "CssSyntaxError"],
    ["a misspelt property", control.replace("gap: 4px", "gpa: 4px"), "property-no-unknown"],
    ["a selector written twice", `${control}.panel-box {\n  margin: 0;\n}\n`, "no-duplicate-selectors"],
    ["a misspelt unit", control.replace("4px", "4xp"), "unit-no-unknown"],
  ];
  test("the plain stylesheet passes", async () => {
    assert.deepEqual(await stylesheetFaults(control), []);
  });
  for (const [name, code, rule] of cases) {
    test(`${name} is refused`, async () => {
      assert.deepEqual(await stylesheetFaults(code), [rule]);
    });
  }
  test("the same selector inside a media block is another rule", async () => {
    assert.deepEqual(await stylesheetFaults(`${control}@media (max-width: 760px) {\n  .panel-box {\n    gap: 2px;\n  }\n}\n`), []);
  });
});

describe("script lint for node 18", () => {
  const eslint = new ESLint({ cwd });
  const faults = async (code, filePath) => {
    const [result] = await eslint.lintText(`${code}\n`, { filePath: `${cwd}/${filePath}` });
    return result.messages.map((message) => message.ruleId);
  };
  const cases = [
    ["Array.prototype.toSorted", "export const sorted = (list) => list.toSorted();", "export const sorted = (list) => [...list].sort();"],
    ["Object.groupBy", "export const grouped = (list) => Object.groupBy(list, String);", "export const grouped = (list) => Object.fromEntries(list.map((x) => [x, x]));"],
    ["Promise.withResolvers", "export const pending = () => Promise.withResolvers();", "export const pending = () => new Promise(() => {});"],
  ];
  for (const folder of ["tests/e2e/sample.test.mjs", "scripts/sample.mjs", "bench/sample.mjs", "tests/page/sample.test.mjs"]) {
    for (const [name, fault, plain] of cases) {
      test(`${folder}: ${name} is refused, its node 18 form passes`, async () => {
        const refused = await faults(fault, folder);
        assert.ok(refused.length > 0 && refused.every((rule) => rule.startsWith("n/no-unsupported-features/")), refused.join(", "));
        assert.deepEqual(await faults(plain, folder), []);
      });
    }
  }
});
