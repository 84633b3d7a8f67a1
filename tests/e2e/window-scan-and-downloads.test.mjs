// The shipped program under Xvfb as a new user meets it: the page's
// downloads land in the download folder, under a fresh name when the first
// one is taken.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { freePort, makeSandboxHome, startWindow, waitFor } from "./support/webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const binary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");

let window;
let home;
before(async () => {
  home = makeSandboxHome();
  const closed = await freePort();
  window = await startWindow({ binary, home, env: { KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}` } });
});
after(async () => {
  await window?.stop();
  home?.remove();
});

const page = (script, args = []) => window.session.execute(script, args);
const enabled = (id) => page("return !document.getElementById(arguments[0]).disabled;", [id]);

describe("downloads in the window", () => {
  test("the ledger downloads twice into the download folder, the second under a fresh name", async () => {
    // No user-dirs.dirs in the sandbox home: the folder is ~/Downloads, and
    // it does not exist yet.
    const folder = join(home.root, "Downloads");
    assert.equal(existsSync(folder), false);
    assert.ok(await waitFor(() => enabled("downloadEvidenceLedgerBtn"), 20_000), "the ledger was loaded at start");

    // Every entry, hidden partial files included.
    const files = () => (existsSync(folder) ? readdirSync(folder).sort() : []);
    const saved = (count) => () => {
      const all = files();
      return all.length === count && all.every((entry) => !entry.startsWith(".")) ? all : null;
    };
    await page('document.getElementById("downloadEvidenceLedgerBtn").click();');
    const first = await waitFor(saved(1), 20_000);
    assert.ok(first, "the first download was saved");
    const [name] = first;
    assert.match(name, /\.json$/);

    await page('document.getElementById("downloadEvidenceLedgerBtn").click();');
    const both = await waitFor(saved(2), 20_000);
    const fresh = name.replace(/\.json$/, " (1).json");
    assert.deepEqual(both, [fresh, name].sort());

    // Both hold the ledger as the page wrote it.
    const text = readFileSync(join(folder, name), "utf8");
    assert.equal(readFileSync(join(folder, fresh), "utf8"), text);
    const ledger = JSON.parse(text);
    assert.equal(ledger.schema, "kelvanor.evidence_ledger.v2");
    assert.equal(ledger.verification.chain_valid, true);
    assert.ok(text.endsWith("}\n"));
  });
});
