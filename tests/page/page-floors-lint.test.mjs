// The floors rule as the repository's lint applies it: an import that climbs
// is refused however its path is spelt or whichever import form carries it,
// and its twin that goes down (or stays on its floor) passes. A file on no
// floor is refused.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { ESLint } from "eslint";

const cwd = process.env.KELVANOR_SOURCE_DIR || process.cwd();
const eslint = new ESLint({ cwd });
const RULE = "page-floors/no-climbing-import";

async function floorFaults(code, filePath) {
  const [result] = await eslint.lintText(`${code}\n`, { filePath: `${cwd}/${filePath}` });
  return result.messages.filter((message) => message.ruleId === RULE).map((message) => message.message);
}

describe("page floors lint", () => {
  // [what, climbing file, climbing code, control file, control code]
  const cases = [
    ["a plain import", "src/app/shell/sample.js", 'import { x } from "../machine/sample-target.js";\nexport { x };', "src/app/machine/sample.js", 'import { x } from "../shell/sample-target.js";\nexport { x };'],
    ["a path that leaves and comes back", "src/app/shell/sample.js", 'import "./../shell/../machine/sample-target.js";', "src/app/machine/sample.js", 'import "./../machine/../shell/sample-target.js";'],
    ["a re-export", "src/app/benchmark/sample.js", 'export { x } from "../journey/sample-target.js";', "src/app/journey/sample.js", 'export { x } from "../benchmark/sample-target.js";'],
    ["an export of everything", "src/app/proof/sample.js", 'export * from "../tolvenar/sample-target.js";', "src/app/tolvenar/sample.js", 'export * from "../proof/sample-target.js";'],
    ["a dynamic import", "src/app/machine/sample.js", 'export const load = () => import("../image/sample-target.js");', "src/app/image/sample.js", 'export const load = () => import("../machine/sample-target.js");'],
    ["a feature reaching the composition", "src/app/ollama/sample.js", 'import "../wiring.js";', "src/app/wiring.js", 'import "./ollama/sample-target.js";'],
    ["a feature reaching the automation", "src/app/tolvenar/sample.js", 'import "../automation/sample-target.js";', "src/app/automation/sample.js", 'import "../tolvenar/sample-target.js";'],
  ];
  for (const [what, file, code, controlFile, controlCode] of cases) {
    test(`${what} that climbs is refused, its twin going down passes`, async () => {
      const refused = await floorFaults(code, file);
      assert.equal(refused.length, 1, refused.join("\n"));
      assert.match(refused[0], /climbs from the floor/);
      assert.deepEqual(await floorFaults(controlCode, controlFile), []);
    });
  }

  // Within one floor, its steps stand in order: a step leans only on its own
  // and the earlier ones. [what, climbing file, code, control file, control code]
  const stepCases = [
    ["the shell reaching the store", "src/app/shell/sample.js", 'import { pageStore } from "../page-store.js";\nexport { pageStore };', "src/app/page-store.js", 'import { createStore } from "./shell/store.js";\nexport { createStore };'],
    ["the ground reaching the shell", "src/app/constants.js", 'import "./shell/dom.js";', "src/app/shell/sample.js", 'import "../constants.js";'],
  ];
  for (const [what, file, code, controlFile, controlCode] of stepCases) {
    test(`${what}, a later step of the same floor, is refused; its twin going the other way passes`, async () => {
      const refused = await floorFaults(code, file);
      assert.equal(refused.length, 1, refused.join("\n"));
      assert.match(refused[0], /climbs within the floor/);
      assert.deepEqual(await floorFaults(controlCode, controlFile), []);
    });
  }

  test("a folder on no floor is refused, a placed one passes", async () => {
    const refused = await floorFaults('import "../shell/dom.js";', "src/app/unplaced/sample.js");
    assert.equal(refused.length, 1);
    assert.match(refused[0], /stands on no floor/);
    assert.deepEqual(await floorFaults('import "../shell/dom.js";', "src/app/agents/sample.js"), []);
  });
});
