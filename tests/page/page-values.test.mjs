// The page's value coercions: one name per meaning, and the lint refuses a
// local copy under one of those names.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { ESLint } from "eslint";
import { finiteNumber, isObject, list, record, stringOnly, textOf, typedNumber } from "../../src/app/shell/values.js";

describe("value coercions", () => {
  test("each name keeps its own meaning for the same inputs", () => {
    const inputs = [null, undefined, "", "abc", 0, 12.5, false, [1], { a: 1 }, Number.NaN, "7"];
    const expected = {
      isObject: [false, false, false, false, false, false, false, false, true, false, false],
      textOf: ["", "", "", "abc", "0", "12.5", "false", "1", "[object Object]", "NaN", "7"],
      stringOnly: ["", "", "", "abc", "", "", "", "", "", "", "7"],
      finiteNumber: [null, null, null, null, 0, 12.5, null, null, null, null, null],
    };
    const fns = { isObject, textOf, stringOnly, finiteNumber };
    for (const [name, answers] of Object.entries(expected)) {
      assert.deepEqual(inputs.map((value) => fns[name](value)), answers, name);
    }
    assert.deepEqual(list("x"), []);
    assert.deepEqual(list([1]), [1]);
    assert.deepEqual(record([1]), {});
    assert.deepEqual(record({ a: 1 }), { a: 1 });
  });

  test("a typed number reads the decimal comma as the point, and refuses what it cannot read", () => {
    const cases = [
      ["0,35", 0.35],
      ["0.35", 0.35],
      [" 12 ", 12],
      ["10 000", 10000],
      ["10\u00a0000,5", 10000.5],
      ["-5", -5],
      [",5", 0.5],
      ["5,", 5],
      ["", null],
      ["   ", null],
    ];
    for (const [text, value] of cases) assert.deepEqual(typedNumber(text), { valid: true, value }, JSON.stringify(text));
    for (const text of ["abc", "1.000,5", "1,2,3", "1e3", "0x10", "Infinity", "1 00", ".", "-", "12 €"]) {
      assert.deepEqual(typedNumber(text), { valid: false, value: null }, JSON.stringify(text));
    }
  });

  test("a fallback answers for absent values only", () => {
    assert.equal(textOf("", "n/a"), "n/a");
    assert.equal(textOf(0, "n/a"), "0");
    assert.equal(stringOnly(3, "n/a"), "n/a");
    assert.equal(finiteNumber(Infinity, 0), 0);
  });

  test("the lint refuses a local copy of a coercion in the page script, and allows other names", async () => {
    const eslint = new ESLint({ cwd: process.env.KELVANOR_SOURCE_DIR || process.cwd() });
    const lint = async (code) => {
      const [result] = await eslint.lintText(code, { filePath: "src/app/arena/copy.js" });
      return result.messages.filter((message) => message.ruleId === "no-restricted-syntax").length;
    };
    assert.equal(await lint("export const isObject = (value) => value !== null;\n"), 1);
    assert.equal(await lint("export function textOf(value) {\n  return String(value);\n}\n"), 1);
    assert.equal(await lint("export function bulletLines(value) {\n  return [value];\n}\n"), 0);
  });
});
