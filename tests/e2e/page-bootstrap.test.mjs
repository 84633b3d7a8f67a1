// The main script's bootstrap in Chromium: outside the shell it completes
// quietly, as built for tests and minified as the release build ships it; a
// missing or falsy logic module stops it with its exact text and
// nothing after it runs; a missing data module is no failure.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { collectPageErrors, launchChromium } from "./support/chromium.mjs";
import { startStaticServer } from "./support/static-server.mjs";
import { build } from "esbuild";
import { mainScriptOptions } from "../../scripts/build-web.mjs";

const POLICY_MISSING = "Release update policy is unavailable.";
const ENGINE_MISSING = "Benchmark proof engine is unavailable.";
const BOOTSTRAP_MARK = "kelvanor-bootstrap-complete";

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// Loads the page with some files replaced (text) or removed (null) and
// reports the uncaught errors and whether the bootstrap ran to its end.
async function load(overrides = {}, { initScript } = {}) {
  const server = await startStaticServer({ overrides });
  const page = await browser.newPage();
  try {
    const errors = collectPageErrors(page);
    if (initScript) await page.addInitScript(initScript);
    await page.goto(server.url, { waitUntil: "load" });
    const completed = await page.evaluate((mark) => performance.getEntriesByName(mark).length === 1, BOOTSTRAP_MARK);
    const globals = await page.evaluate(() => ({
      policy: Object.isFrozen(window.__KELVANOR_RELEASE_UPDATE_POLICY__ ?? null),
      engine: Object.isFrozen(window.__KELVANOR_BENCHMARK_PROOF_ENGINE__ ?? null),
    }));
    return { errors, completed, globals };
  } finally {
    await page.close();
    await server.close();
  }
}

describe("bootstrap outside the shell", () => {
  test("completes with no error; both logic globals are frozen", async () => {
    const result = await load();
    assert.deepEqual(result.errors, []);
    assert.equal(result.completed, true);
    assert.deepEqual(result.globals, { policy: true, engine: true });
  });

  // Minifying renames and drops names the page's store relies on (its views
  // are named functions), so the release build's script is loaded as well.
  test("the release build's minified main script completes with no error", async () => {
    const { outputFiles } = await build({ ...mainScriptOptions({ outfile: "app.js", minify: true }), write: false });
    const result = await load({ "/app.js": outputFiles[0].text });
    assert.deepEqual(result.errors, []);
    assert.equal(result.completed, true);
  });

  test("a shell object with only core functions is accepted", async () => {
    const initScript = () => {
      window.__KELVANOR_SHELL__ = { core: { invoke: async () => null, listen: async () => () => {} } };
    };
    const result = await load({}, { initScript });
    assert.deepEqual(result.errors, []);
    assert.equal(result.completed, true);
  });
});

describe("logic modules", () => {
  const cases = [
    ["release policy removed", { "/release-update-policy.js": null }, [POLICY_MISSING]],
    ["proof engine removed", { "/benchmark-proof-engine.js": null }, [ENGINE_MISSING]],
    ["both removed", { "/release-update-policy.js": null, "/benchmark-proof-engine.js": null }, [POLICY_MISSING]],
    ["release policy falsy", { "/release-update-policy.js": "window.__KELVANOR_RELEASE_UPDATE_POLICY__ = 0;" }, [POLICY_MISSING]],
    ["proof engine falsy", { "/benchmark-proof-engine.js": "window.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = false;" }, [ENGINE_MISSING]],
  ];
  for (const [name, overrides, expected] of cases) {
    test(`${name}: the main script stops with its one error`, async () => {
      const result = await load(overrides);
      assert.deepEqual(result.errors, expected);
      assert.equal(result.completed, false);
    });
  }

  test("after a stop the adapter script still runs", async () => {
    const adapter = "window.__adapterRan = true;";
    const server = await startStaticServer({ overrides: { "/release-update-policy.js": null, "/agent-adapter-policy.js": adapter } });
    const page = await browser.newPage();
    try {
      const errors = collectPageErrors(page);
      await page.goto(server.url, { waitUntil: "load" });
      assert.deepEqual(errors, [POLICY_MISSING]);
      assert.equal(await page.evaluate(() => window.__adapterRan), true);
    } finally {
      await page.close();
      await server.close();
    }
  });
});

describe("data modules", () => {
  const cases = [
    ["removed", { "/runtime-driver-matrix.js": null, "/private-workload-packs.js": null }],
    [
      "falsy",
      {
        "/runtime-driver-matrix.js": "window.__KELVANOR_RUNTIME_DRIVER_MATRIX__ = null;",
        "/private-workload-packs.js": "window.__KELVANOR_PRIVATE_WORKLOAD_PACKS__ = 0;",
      },
    ],
  ];
  for (const [name, overrides] of cases) {
    test(`${name}: no failure, the bootstrap completes`, async () => {
      const result = await load(overrides);
      assert.deepEqual(result.errors, []);
      assert.equal(result.completed, true);
    });
  }
});
