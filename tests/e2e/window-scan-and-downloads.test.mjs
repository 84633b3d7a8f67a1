// The shipped program under Xvfb as a new user meets it: the ledger's
// actions say what they did on the status line, the page's downloads land in
// the download folder (under a fresh name when the first one is taken) and
// the status line says where, and after a scan the machine panel's views
// show this Linux machine, not their before-scan texts.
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
const textOf = (id) => page("return document.getElementById(arguments[0]).textContent;", [id]);
// The next status line that `accept` takes, after `click` on a control.
async function statusAfter(id, accept, timeout = 20_000) {
  await page('document.getElementById("statusText").textContent = "";');
  await page("document.getElementById(arguments[0]).click();", [id]);
  return waitFor(async () => {
    const text = await textOf("statusText");
    return accept(text) ? text : null;
  }, timeout);
}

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
    const savedStatus = (text) => text.startsWith("Fichier enregistré : ");
    const firstStatus = await statusAfter("downloadEvidenceLedgerBtn", savedStatus);
    const first = await waitFor(saved(1), 20_000);
    assert.ok(first, "the first download was saved");
    const [name] = first;
    assert.match(name, /\.json$/);
    assert.equal(firstStatus, `Fichier enregistré : ${join(folder, name)}`);

    const secondStatus = await statusAfter("downloadEvidenceLedgerBtn", savedStatus);
    const both = await waitFor(saved(2), 20_000);
    const fresh = name.replace(/\.json$/, " (1).json");
    assert.deepEqual(both, [fresh, name].sort());
    assert.equal(secondStatus, `Fichier enregistré : ${join(folder, fresh)}`);

    // Both hold the ledger as the page wrote it.
    const text = readFileSync(join(folder, name), "utf8");
    assert.equal(readFileSync(join(folder, fresh), "utf8"), text);
    const ledger = JSON.parse(text);
    assert.equal(ledger.schema, "kelvanor.evidence_ledger.v2");
    assert.equal(ledger.verification.chain_valid, true);
    assert.ok(text.endsWith("}\n"));
  });
});

describe("the ledger's other actions answer on the status line", () => {
  test("Vérifier la chaîne reports the checked chain", async () => {
    const status = await statusAfter("refreshEvidenceLedgerBtn", (text) => text.startsWith("Evidence Ledger "));
    assert.equal(status, "Evidence Ledger vérifié : 0 preuve(s)");
  });

  test("Copier JSON says it copied, or why the web view refused", async () => {
    const status = await statusAfter("copyEvidenceLedgerBtn", (text) => text !== "");
    assert.ok(status === "Evidence Ledger copié" || status.startsWith("Copie Evidence Ledger impossible : "), status);
  });
});

describe("after a scan", () => {
  test("the doctor and the WSL line show this Linux machine", async () => {
    const status = await statusAfter("scanBtn", (text) => text.startsWith("Scan termin") || text.startsWith("Analyse interrompue"), 120_000);
    assert.ok(status?.startsWith("Scan termin"), status);

    const doctor = await textOf("hardwareDoctorBox");
    assert.ok(!doctor.includes("après l'analyse"), doctor);
    assert.match(doctor, /\d+\s*\/100/);

    assert.equal(await textOf("wslStateText"), "WSL non applicable");
    assert.equal(await textOf("wslDetailText"), "WSL non applicable sous Linux.");
    // The WSL controls stay in the markup, not shown.
    for (const id of ["installWslBtn", "copyWslCommandBtn"]) {
      const control = await page("const b = document.getElementById(arguments[0]); return [b.disabled, b.hidden, b.getClientRects().length];", [id]);
      assert.deepEqual(control, [true, true, 0], id);
    }

    // Nothing on the page names the native runtime Windows, nor offers WSL.
    const shown = await page("return document.body.innerText;");
    assert.ok(!shown.includes("Ollama Windows"), "a Linux machine is never labelled Windows");
    assert.ok(!shown.includes("installer WSL"), "WSL is never advised on Linux");
  });
});
