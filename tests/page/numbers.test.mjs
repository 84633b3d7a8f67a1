// The page's one number form: decimal comma, digit groups with a no-break
// space, the byte formatter's units and the percentage in tenths.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { formatBytes, frenchFigure, frenchNumber, frenchPercentTenths } from "../../src/app/shell/numbers.js";
import { readinessFigures } from "../../src/app/readiness/panel-text.js";

const NBSP = "\u00a0";

describe("French number forms", () => {
  test("decimals, grouping, sign and what is not a number", () => {
    const cases = [
      [[4067.6, 1], `4${NBSP}067,6`],
      [[64514.25, 1], `64${NBSP}514,3`],
      [[2.256, 2], "2,26"],
      [[999, 0], "999"],
      [[1234567.5, 0], `1${NBSP}234${NBSP}568`],
      [[-1500.5, 1], `-1${NBSP}500,5`],
      [[-0.04, 1], "0,0"],
      [[42.5, 1, { trim: true }], "42,5"],
      [[100, 1, { trim: true }], "100"],
      [[Number.NaN, 1], ""],
      [["12", 0], ""],
      [[null, 0], ""],
    ];
    for (const [args, shown] of cases) assert.equal(frenchNumber(...args), shown, JSON.stringify(args));
  });

  test("a measured figure: at most one decimal in the French form, words kept", () => {
    const cases = [
      [12.345678, "12,3"],
      [0.30000000000000004, "0,3"],
      [60, "60"],
      [1234.56, `1${NBSP}234,6`],
      ["n/a", "n/a"],
      [null, ""],
    ];
    for (const [value, shown] of cases) assert.equal(frenchFigure(value), shown, String(value));
  });

  test("the readiness proof figure shows a raw measured speed in the French form", () => {
    const [proof] = readinessFigures({ benchmark: { estimated_tokens_per_second: 12.345678, model: "qwen3:0.6b", elapsed_ms: 1200 } });
    assert.equal(proof[1], "12,3 tok/s");
  });

  test("bytes keep their units and take the comma", () => {
    const cases = [
      [0, ""],
      [-1, ""],
      [Number.NaN, ""],
      ["5", ""],
      [512, "512 o"],
      [1024, `1${NBSP}024 o`],
      [1025, "1,0 Ko"],
      [1048577, "1,0 Mo"],
      [4265146304, `4${NBSP}067,6 Mo`],
    ];
    for (const [value, shown] of cases) assert.equal(formatBytes(value), shown, String(value));
  });

  test("tenths of a percent", () => {
    const cases = [[0, "0"], [425, "42,5"], [420, "42"], [999.7, "100"], [1000, "100"], [2000, "100"], [-3, "0"], [Number.NaN, "0"]];
    for (const [tenths, shown] of cases) assert.equal(frenchPercentTenths(tenths), shown, String(tenths));
  });
});
