// The floors rule on folders of one step, as it reads them from disk: an
// import that closes a circle between them is refused, directly or through a
// third folder of the step, while the same folders leaning one way pass.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, describe, test } from "node:test";
import { ESLint } from "eslint";
import { pageFloorsPlugin } from "../../scripts/lint-page-floors.mjs";

const RULE = "page-floors/no-climbing-import";
const folders = [];
after(() => {
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
});

// A checkout holding only the given page files, linted by the floors rule
// alone; answers each file's floor faults.
async function floorFaultsIn(files) {
  const cwd = mkdtempSync(join(tmpdir(), "page-floors-"));
  folders.push(cwd);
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
        plugins: { "page-floors": pageFloorsPlugin() },
        rules: { [RULE]: "error" },
      },
    ],
  });
  const results = await eslint.lintFiles(Object.keys(files));
  return Object.fromEntries(
    results.map((result) => [
      result.filePath.slice(cwd.length + 1),
      result.messages.map((message) => (message.ruleId === RULE ? message.message : `${message.ruleId}: ${message.message}`)),
    ]),
  );
}

describe("page floors lint on one step", () => {
  // arena and nivalune stand on one step; so do autopilot, field-test and
  // private-tests. [what, the circle's files, its one-way twin's files]
  const cases = [
    [
      "two folders importing each other",
      {
        "src/app/arena/pair.js": 'export { b } from "../nivalune/pair.js";\nexport const a = 1;',
        "src/app/nivalune/pair.js": 'export { a } from "../arena/pair.js";\nexport const b = 2;',
      },
      {
        "src/app/arena/pair.js": 'export { b } from "../nivalune/pair.js";\nexport const a = 1;',
        "src/app/nivalune/pair.js": "export const b = 2;",
      },
    ],
    [
      "a circle through a third folder, the way back a dynamic import",
      {
        "src/app/autopilot/ring.js": 'import "../field-test/ring.js";',
        "src/app/field-test/ring.js": 'import "../private-tests/ring.js";',
        "src/app/private-tests/ring.js": 'export const load = () => import("../autopilot/ring.js");',
      },
      {
        "src/app/autopilot/ring.js": 'import "../field-test/ring.js";',
        "src/app/field-test/ring.js": 'import "../private-tests/ring.js";',
        "src/app/private-tests/ring.js": "export const load = () => null;",
      },
    ],
  ];
  for (const [what, circle, oneWay] of cases) {
    test(`${what} is refused in every folder of the circle; leaning one way passes`, async () => {
      const refused = await floorFaultsIn(circle);
      for (const [file, faults] of Object.entries(refused)) {
        assert.equal(faults.length, 1, `${file}: ${faults.join("\n")}`);
        assert.match(faults[0], /stand on one step of the floor "measurements" and import each other/);
      }
      const passed = await floorFaultsIn(oneWay);
      for (const [file, faults] of Object.entries(passed)) assert.deepEqual(faults, [], file);
    });
  }

  test("an import within one folder is no circle", async () => {
    const faults = await floorFaultsIn({
      "src/app/arena/one.js": 'export { two } from "./two.js";\nexport const one = 1;',
      "src/app/arena/two.js": 'export { one } from "./one.js";\nexport const two = 2;',
    });
    assert.deepEqual(Object.values(faults).flat(), []);
  });
});
