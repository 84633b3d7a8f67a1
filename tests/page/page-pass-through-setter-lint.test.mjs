// A slice is written through its owner's operations: the lint refuses an
// import, from another folder, of a function that only hands its argument to
// a slice, however the hand-on is spelt, while its twin that does work (a
// check of the value, a second slice written with it) passes, and the owner's
// own folder may still call its setter.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, describe, test } from "node:test";
import { ESLint } from "eslint";
import { passThroughSetterPlugin } from "../../scripts/lint-page-floors.mjs";

const RULE = "pass-through-setter/no-imported-pass-through-setter";
const folders = [];
after(() => {
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
});

const OWNER_HEAD = 'import { pageStore } from "../page-store.js";\nconst writer = pageStore.writer("currentBenchmark");\nlet kept = null;\nexport const readKept = () => kept;\n';

// A checkout holding the owner's module and its callers, linted by the rule
// alone; answers each caller's faults.
async function faultsIn(owner, callers) {
  const cwd = mkdtempSync(join(tmpdir(), "page-setters-"));
  folders.push(cwd);
  const files = { "src/app/benchmark/current.js": `${OWNER_HEAD}${owner}`, ...callers };
  for (const [file, code] of Object.entries(files)) {
    mkdirSync(dirname(join(cwd, file)), { recursive: true });
    writeFileSync(join(cwd, file), `${code}\n`);
  }
  const eslint = new ESLint({
    cwd,
    overrideConfigFile: true,
    overrideConfig: [
      {
        files: ["src/app/**/*.js"],
        languageOptions: { sourceType: "module" },
        plugins: { "pass-through-setter": passThroughSetterPlugin() },
        rules: { [RULE]: "error" },
      },
    ],
  });
  const results = await eslint.lintFiles(Object.keys(callers));
  return Object.fromEntries(results.map((result) => [result.filePath.slice(cwd.length + 1), result.messages.map((message) => message.message)]));
}

const caller = (name) => ({ "src/app/automation/state.js": `import { ${name} } from "../benchmark/current.js";\nexport const used = ${name};` });

describe("a pass-through setter imported from another folder", () => {
  // [what, the setter that is refused, its twin that does work]
  const cases = [
    ["a writer's set", "export function show(record) {\n  writer.set(record);\n}", "export function show(record) {\n  writer.set(record?.model ? record : null);\n}"],
    [
      "a set with a default and a coercion",
      'export function show(text) {\n  writer.set(String(text ?? ""));\n}',
      'export function show(text) {\n  pageStore.batch(() => {\n    writer.set(String(text ?? ""));\n    kept = Date.now();\n  });\n}',
    ],
    [
      "module state assigned behind a type guard",
      'export function use(snapshot) {\n  kept = typeof snapshot === "function" ? snapshot : null;\n}',
      "export function use(snapshot) {\n  kept = snapshot.bind(null);\n}",
    ],
    ["an arrow setter", "export const show = (record) => writer.set(record || null);", "export const show = (record) => writer.set([record, ...writer.get()]);"],
  ];
  for (const [what, setter, twin] of cases) {
    test(`${what} is refused; its twin that does work passes`, async () => {
      const name = setter.includes("use(") ? "use" : "show";
      const refused = await faultsIn(setter, caller(name));
      assert.deepEqual(Object.values(refused).flat().length, 1, JSON.stringify(refused));
      assert.match(Object.values(refused).flat()[0], new RegExp(`imports ${name} from benchmark, which only hands its argument to a slice`));
      assert.deepEqual(Object.values(await faultsIn(twin, caller(name))).flat(), []);
    });
  }

  test("re-exported from another folder, it is refused too; an operation without an argument passes", async () => {
    const faults = await faultsIn("export function show(record) {\n  writer.set(record);\n}\nexport function forget() {\n  writer.set(null);\n}", {
      "src/app/hand-ins.js": 'export { show, forget } from "./benchmark/current.js";',
    });
    assert.deepEqual(Object.values(faults).flat().length, 1);
    assert.match(Object.values(faults).flat()[0], /imports show from benchmark/);
  });

  test("the owner's own folder calls its setter", async () => {
    const faults = await faultsIn("export function show(record) {\n  writer.set(record);\n}", {
      "src/app/benchmark/history.js": 'import { show } from "./current.js";\nexport const used = show;',
    });
    assert.deepEqual(Object.values(faults).flat(), []);
  });
});
