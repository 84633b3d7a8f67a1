// The canned states change a feature's state only through its operations:
// the lint refuses a write into what automation imports from a feature,
// however the write is spelt, while its twin calling the feature's operation,
// writing a copy of its own or filling a control of the page, passes.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { ESLint } from "eslint";

const cwd = process.env.KELVANOR_SOURCE_DIR || process.cwd();
const eslint = new ESLint({ cwd });
const RULE = "imported-state/no-imported-state-write";
const IMPORT = 'import { adoptImageBenchmarkPlan, imageValues } from "../image/image-values.js";\nimport { els } from "../shell/elements.js";\n';

async function writeFaults(code, filePath = "src/app/automation/sample.js") {
  const [result] = await eslint.lintText(`${IMPORT}${code}\nexport const used = [adoptImageBenchmarkPlan, imageValues, els];\n`, { filePath: `${cwd}/${filePath}` });
  return result.messages.filter((message) => message.ruleId === RULE).map((message) => message.message);
}

describe("automation writing a feature's state", () => {
  // [what, the write that is refused, its twin that passes]
  const cases = [
    ["a field set", 'imageValues.benchmarkError = "";', "adoptImageBenchmarkPlan(null);"],
    ["a field bumped", "imageValues.benchmarkPollTimer += 1;", "let timer = imageValues.benchmarkPollTimer;\ntimer += 1;\nexport { timer };"],
    ["a nested field set", 'imageValues.installPlans["sd15"] = null;', 'const plans = { ...imageValues.installPlans };\nplans["sd15"] = null;\nexport { plans };'],
    ["a field counted up", "imageValues.downloadPollTimer++;", "export const next = imageValues.downloadPollTimer + 1;"],
    ["a field deleted", 'delete imageValues.verifications["sd15"];', 'const kept = { ...imageValues.verifications };\ndelete kept["sd15"];\nexport { kept };'],
  ];
  for (const [what, write, twin] of cases) {
    test(`${what} is refused; its twin passes`, async () => {
      const refused = await writeFaults(write);
      assert.equal(refused.length, 1, refused.join("\n"));
      assert.match(refused[0], /writes imageValues, which image owns: call an operation of image/);
      assert.deepEqual(await writeFaults(twin), []);
    });
  }

  test("a control of the page is filled as a user fills it", async () => {
    assert.deepEqual(await writeFaults('if (els.imageRuntimePort) els.imageRuntimePort.value = "8188";'), []);
  });

  test("the feature writes its own state", async () => {
    assert.deepEqual(await writeFaults('imageValues.benchmarkError = "";', "src/app/image/sample.js"), []);
  });
});
