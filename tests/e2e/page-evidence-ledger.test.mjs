// The evidence ledger panel on the built page with a recording fake of the
// shell's page API: the chain is checked in the page, an append carries its
// request, a reset needs an accepted confirmation, and outside text from the
// ledger or the backend stays text.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { build } from "esbuild";
import { collectPageErrors, launchChromium } from "./support/chromium.mjs";
import { calls, disabled, text } from "./support/page-queries.mjs";
import { startStaticServer } from "./support/static-server.mjs";
import { emptyLedger, pageLedger, resealFrom, seal } from "../page/support/evidence-ledgers.mjs";

const root = process.env.KELVANOR_SOURCE_DIR ?? process.cwd();

let browser;
let server;
before(async () => {
  // The real main script with a handle on the page state, served in place
  // of the shipped one.
  const bundle = await build({
    entryPoints: [join(root, "tests/page/support/evidence-page-entry.js")],
    bundle: true,
    format: "iife",
    target: "es2020",
    write: false,
    logLevel: "warning",
  });
  browser = await launchChromium();
  server = await startStaticServer({ overrides: { "/app.js": bundle.outputFiles[0].text } });
});
after(async () => {
  await server?.close();
  await browser?.close();
});

// Injected before the page's scripts. Each command answers from its queue of
// { value } or { error }; the last answer of a queue repeats.
function fakeShell(queues) {
  const calls = [];
  window.__fake = { calls, queues };
  window.__KELVANOR_SHELL__ = {
    core: {
      invoke(name, args) {
        calls.push({ name, args: JSON.parse(JSON.stringify(args ?? {})) });
        const queue = window.__fake.queues[name];
        if (!queue || queue.length === 0) return Promise.reject(`Command ${name} not found`);
        const answer = queue.length > 1 ? queue.shift() : queue[0];
        return "error" in answer ? Promise.reject(answer.error) : Promise.resolve(JSON.parse(JSON.stringify(answer.value)));
      },
    },
    event: { listen: () => Promise.resolve(() => {}) },
  };
}

async function openPage(queues, { confirm = true } = {}) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  const dialogs = [];
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    return confirm ? dialog.accept() : dialog.dismiss();
  });
  await page.addInitScript(fakeShell, queues);
  await page.goto(server.url, { waitUntil: "load" });
  return { page, errors, dialogs };
}

const click = (page, id) => page.evaluate((wanted) => document.getElementById(wanted).click(), id);
const setAnswers = (page, name, queue) => page.evaluate(([wanted, list]) => { window.__fake.queues[wanted] = list; }, [name, queue]);
const waitForState = (page, expected) =>
  page.waitForFunction((wanted) => document.getElementById("evidenceLedgerState").textContent === wanted, expected);

const BOARD = { schema: "kelvanor.board_observer_result.v1", read_only: true, snapshot: { board: { title: "Kelvanor Workstack" } } };

function appendResult(ledger, appended) {
  return { value: { schema: "kelvanor.evidence_append_result.v1", contract_version: "2026-07-28", appended, duplicate: !appended, ledger } };
}

describe("evidence ledger panel", () => {
  test("verification: a sealed ledger is shown, a forged one is refused in the page", async () => {
    const good = await pageLedger(["board_observed", "workstack_human_review_recorded"]);
    const forged = structuredClone(good);
    forged.entries[0].evidence.claims.half = 0.75;
    const { page, errors } = await openPage({ get_evidence_ledger: [{ value: good }] });
    try {
      await waitForState(page, "2 preuves · chaîne valide");
      const rows = await page.$$eval(".evidence-ledger-entry strong", (nodes) => nodes.map((node) => node.textContent));
      assert.deepEqual(rows, ["2. Décision humaine enregistrée", "1. Board observé"]);
      assert.equal(await disabled(page, "clearEvidenceLedgerBtn"), false);

      await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(server.url).origin });
      await click(page, "copyEvidenceLedgerBtn");
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Evidence Ledger copié");
      assert.deepEqual(JSON.parse(await page.evaluate(() => navigator.clipboard.readText())), good);
      assert.ok((await page.evaluate(() => navigator.clipboard.readText())).endsWith("}\n"));

      await setAnswers(page, "get_evidence_ledger", [{ value: forged }]);
      await click(page, "refreshEvidenceLedgerBtn");
      await waitForState(page, "chaîne refusée");
      assert.match(await text(page, "evidenceLedgerBox"), /Evidence Ledger non fiable.*Empreinte d'entree incoherente\./);
      assert.equal(await text(page, "statusText"), "Evidence Ledger : chaîne locale non conforme : Empreinte d'entree incoherente.");
      for (const id of ["copyEvidenceLedgerBtn", "downloadEvidenceLedgerBtn", "clearEvidenceLedgerBtn"]) assert.equal(await disabled(page, id), true, id);

      await setAnswers(page, "get_evidence_ledger", [{ value: { ...good, verification: { chain_valid: false } } }]);
      await click(page, "refreshEvidenceLedgerBtn");
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Evidence Ledger : chaîne locale non conforme");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("append: the request carries the step, then added, duplicate and refused", async () => {
    const empty = await resealFrom(emptyLedger());
    const one = await pageLedger(["board_observed"]);
    const { page, errors } = await openPage({
      get_evidence_ledger: [{ value: empty }],
      observe_planka_board: [{ value: BOARD }],
      append_evidence_entry: [
        appendResult(one, true),
        appendResult(one, false),
        { error: "Une decision humaine existe deja pour ce run Workstack Arena." },
      ],
    });
    try {
      await waitForState(page, "0 preuve · chaîne valide");
      assert.equal(await disabled(page, "appendEvidenceBtn"), true);
      // The board panel observes, and redraws the ledger panel.
      await page.evaluate(() => {
        for (const [id, value] of [["boardObserverUrl", "https://planka.exemple.fr"], ["boardObserverBoardId", "b1"], ["boardObserverApiKey", "k"]]) {
          document.getElementById(id).value = value;
        }
        window.__evidenceTest.renderBoardObserverPanel();
      });
      await click(page, "observeBoardBtn");
      await page.waitForFunction(() => document.getElementById("boardObserverState").textContent === "0 prête · lecture seule");
      assert.equal(await disabled(page, "appendEvidenceBtn"), false);
      assert.match(await text(page, "evidenceLedgerBox"), /^Board observé est disponible\./);

      await click(page, "appendEvidenceBtn");
      await waitForState(page, "1 preuve · chaîne valide");
      assert.equal(await text(page, "statusText"), "Board observé ajouté au Ledger");
      const [sent] = await calls(page, "append_evidence_entry");
      assert.deepEqual(sent.args, { request: { schema: "kelvanor.evidence_append_request.v1", event_type: "board_observed", source_document: BOARD } });

      await click(page, "appendEvidenceBtn");
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Cette preuve est déjà dans le Ledger");
      assert.equal(await page.evaluate(() => document.getElementById("statusText").className), "warn");
      await waitForState(page, "1 preuve · chaîne valide");

      await click(page, "appendEvidenceBtn");
      await waitForState(page, "chaîne refusée");
      assert.equal(await text(page, "statusText"), "Evidence Ledger : Une decision humaine existe deja pour ce run Workstack Arena.");
      // The refused append keeps the ledger held before it.
      assert.equal(await disabled(page, "copyEvidenceLedgerBtn"), false);
      assert.equal((await calls(page, "append_evidence_entry")).length, 3);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  for (const accept of [false, true]) {
    test(`reset ${accept ? "runs after an accepted" : "does nothing after a declined"} confirmation`, async () => {
      const two = await pageLedger(["board_observed", "board_observed"]);
      const empty = await resealFrom(emptyLedger());
      const { page, errors, dialogs } = await openPage(
        { get_evidence_ledger: [{ value: two }], clear_evidence_ledger: [{ value: empty }] },
        { confirm: accept },
      );
      try {
        await waitForState(page, "2 preuves · chaîne valide");
        await click(page, "clearEvidenceLedgerBtn");
        assert.deepEqual(dialogs, ["Réinitialiser le journal de preuves local ? Le fichier exporté restera votre seule copie."]);
        if (accept) {
          await waitForState(page, "0 preuve · chaîne valide");
          assert.equal(await text(page, "statusText"), "Evidence Ledger réinitialisé");
          assert.equal(await disabled(page, "clearEvidenceLedgerBtn"), true);
        } else {
          await page.waitForTimeout(200);
          assert.equal(await text(page, "evidenceLedgerState"), "2 preuves · chaîne valide");
        }
        assert.equal((await calls(page, "clear_evidence_ledger")).length, accept ? 1 : 0);
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }

  test("hostile ledger texts and errors stay text; the download name is sanitised", async () => {
    const hostile = '<img src=x onerror="window.__pwned=1">';
    const ledger = await pageLedger(["board_observed"]);
    ledger.entries[0].actor.id = hostile;
    ledger.entries[0].event_type = `${hostile}_event`;
    await resealFrom(ledger, 0);
    ledger.ledger_id = `../../${hostile}`;
    await seal(ledger);
    const { page, errors } = await openPage({
      get_evidence_ledger: [{ value: ledger }, { error: hostile }],
    });
    try {
      await waitForState(page, "1 preuve · chaîne valide");
      const box = await text(page, "evidenceLedgerBox");
      assert.ok(box.includes(`../../${hostile}`), box);
      assert.ok(box.includes(`1. ${hostile}_event`), box);
      assert.equal(await page.locator("#evidenceLedgerBox img").count(), 0);

      const [download] = await Promise.all([page.waitForEvent("download"), click(page, "downloadEvidenceLedgerBtn")]);
      assert.equal(download.suggestedFilename(), "img-src-x-onerror-window.__pwned-1.json");
      assert.equal(await text(page, "statusText"), "Evidence Ledger téléchargé");

      await click(page, "refreshEvidenceLedgerBtn");
      await waitForState(page, "chaîne refusée");
      assert.ok((await text(page, "evidenceLedgerBox")).endsWith(hostile));
      assert.equal(await page.locator("#evidenceLedgerBox img").count(), 0);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("outside the window nothing is called and the panel says why", async () => {
    const page = await browser.newPage();
    const errors = collectPageErrors(page);
    try {
      await page.goto(server.url, { waitUntil: "load" });
      await waitForState(page, "app native requise");
      assert.equal(await text(page, "evidenceLedgerBox"), "Le journal persistant est disponible uniquement dans l'application Windows/Linux.");
      for (const id of ["appendEvidenceBtn", "refreshEvidenceLedgerBtn", "clearEvidenceLedgerBtn", "copyEvidenceLedgerBtn"]) {
        assert.equal(await disabled(page, id), true, id);
      }
      const canned = await page.evaluate(() => window.__KELVANOR_TEST__.applyEvidenceLedgerState());
      assert.equal(canned.ledger.entries.length, 3);
      assert.equal(await text(page, "evidenceLedgerState"), "3 preuves · chaîne valide");
      assert.equal(await disabled(page, "refreshEvidenceLedgerBtn"), true);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
