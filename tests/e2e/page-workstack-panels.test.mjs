// The board observer and work card composer panels on the built page. In
// the browser demo both ask for the native application (the composer once a
// card is chosen, through the hook's canned board); with a recording fake of
// the shell's page API a board is observed with the key field emptied after
// every read, a card is prepared and compiled with the context sent once and
// emptied, and outside text stays text.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { fakeShell } from "./support/fake-shell.mjs";
import { calls, disabled, text, value, waitForText } from "./support/page-queries.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { testScan } from "./support/test-scan.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const root = process.env.KELVANOR_SOURCE_DIR ?? process.cwd();
const fixture = (name) => JSON.parse(readFileSync(join(root, "desktop/tests/fixtures/workstack", name), "utf8"));
const HOSTILE = '<img src=x onerror="window.__pwned = 1">';
const BOARD = fixture("board_observer_result.json");
BOARD.snapshot.cards[0].name = HOSTILE;
const COMPILED = fixture("compile_result.json");


async function openPage(answers) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  if (answers) await page.addInitScript(fakeShell, { scan: testScan([]), answers });
  await page.goto(server.url, { waitUntil: "load" });
  return { page, errors };
}

// The workflows tab shows one section at a time.
const showPanel = (page, selector) =>
  page.evaluate((wanted) => {
    window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
    window.__KELVANOR_TEST__.setWorkspaceSection("workflows", wanted);
  }, selector);

async function fillBoardFields(page, key = "  cle-ephemere\t42 ") {
  await showPanel(page, ".board-observer-panel");
  await page.fill("#boardObserverUrl", "https://planka.exemple.fr");
  await page.fill("#boardObserverBoardId", "board-demo");
  await page.fill("#boardObserverApiKey", key);
}

describe("browser demo", () => {
  test("both panels ask for the native application and call nothing", async () => {
    const { page, errors } = await openPage();
    try {
      assert.equal(await text(page, "boardObserverState"), "app native requise");
      assert.equal(
        await text(page, "boardObserverBox"),
        "Le Board Observer est disponible uniquement dans l'application Windows/Linux, jamais dans la page web.",
      );
      await fillBoardFields(page);
      assert.equal(await disabled(page, "observeBoardBtn"), true);
      await page.press("#boardObserverApiKey", "Enter");
      assert.equal(await text(page, "boardObserverState"), "app native requise");

      // Without a card the composer waits for one.
      assert.equal(await text(page, "workstackComposerState"), "aucune carte");
      assert.equal(await disabled(page, "compileWorkstackBtn"), true);

      const canned = await page.evaluate(() => window.__KELVANOR_TEST__.applyBoardObserverState());
      assert.equal(canned.apiKeyValue, "");
      assert.equal(await text(page, "boardObserverState"), "2 prêtes · lecture seule");
      await showPanel(page, ".board-observer-panel");
      await page.click('[data-compose-board-card="planka:card-ready-1"]');
      await waitForText(page, "workstackComposerState", "app native requise");
      assert.equal(await text(page, "workstackComposerBox"), "La compilation signée est disponible uniquement dans l'application Windows/Linux.");
      assert.match(await text(page, "workstackSelectedCard"), /^Construire Vodavo Dizu v1planka:card-ready-1 · contrat complet$/);
      assert.equal(await disabled(page, "compileWorkstackBtn"), true);
      assert.equal(await text(page, "statusText"), "Carte préparée : Construire Vodavo Dizu v1");

      const composed = await page.evaluate(() => window.__KELVANOR_TEST__.applyWorkstackComposerState());
      assert.equal(composed.contextValue, "");
      assert.equal(await text(page, "workstackComposerState"), "prêt pour validation");
      assert.match(await text(page, "workstackComposerBox"), /^ws-demo-vodavo-dizuÉquilibrée · plan uniquement · gate humaine obligatoire/);
      assert.equal(await disabled(page, "copyWorkstackJsonBtn"), false);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("browser demo of the arena", () => {
  test("the arena asks for the native application, its run does nothing, and the review stays hidden", async () => {
    const { page, errors } = await openPage();
    try {
      await showPanel(page, ".workstack-arena-panel");
      assert.equal(await text(page, "workstackArenaState"), "app native requise");
      assert.equal(await text(page, "workstackArenaBox"), "Le pilote Codex isolé est disponible uniquement dans l'application Windows/Linux.");
      await page.check("#workstackArenaQuotaConsent");
      await page.check("#workstackArenaExecutionConsent");
      assert.equal(await disabled(page, "runWorkstackArenaBtn"), true);
      await page.evaluate(() => document.getElementById("runWorkstackArenaBtn").click());
      assert.equal(await text(page, "workstackArenaState"), "app native requise");
      assert.equal(await page.evaluate(() => document.getElementById("workstackReviewPanel").hidden), true);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("inside the shell", () => {
  const answers = {
    observe_planka_board: `() => { if (window.__boardRefusal) throw window.__boardRefusal; return ${JSON.stringify(BOARD)}; }`,
    compile_work_card: `() => { if (window.__compileRefusal) throw window.__compileRefusal; return ${JSON.stringify(COMPILED)}; }`,
    get_evidence_ledger: `() => { throw "Evidence Ledger absent"; }`,
  };

  test("observe, prepare and compile, with the key and the context sent once", async () => {
    const { page, errors } = await openPage(answers);
    try {
      await page.waitForFunction(() => document.getElementById("boardObserverState").textContent === "non configuré");
      await fillBoardFields(page, "   ");
      assert.equal(await disabled(page, "observeBoardBtn"), true);
      await fillBoardFields(page);
      await page.click("#observeBoardBtn");
      await waitForText(page, "boardObserverState", "2 prêtes · lecture seule");
      const [observed] = await calls(page, "observe_planka_board");
      assert.deepEqual(observed.args, {
        request: {
          schema: "kelvanor.board_observer_request.v1",
          adapter: "planka",
          instance_url: "https://planka.exemple.fr",
          board_id: "board-demo",
          api_key: "cle-ephemere\t42",
          timeout_seconds: 12,
        },
      });
      assert.equal(await value(page, "boardObserverApiKey"), "");
      assert.equal(await value(page, "boardObserverBoardId"), "board-demo");
      assert.equal(await disabled(page, "observeBoardBtn"), true);
      assert.equal(await text(page, "statusText"), "Board observé : 4 carte(s), aucune écriture");
      // The hostile card name is text in the row.
      assert.equal(await page.evaluate(() => document.querySelectorAll("#boardObserverBox img").length), 0);
      assert.match(await text(page, "boardObserverBox"), /<img src=x onerror=/);

      await page.click('[data-compose-board-card="planka:card-ready-2"]');
      await waitForText(page, "workstackComposerState", "prêt à compiler");
      await page.selectOption("#workstackPriority", "privacy");
      await page.fill("#workstackLocalContext", "notes privées du client");
      await page.click("#compileWorkstackBtn");
      await waitForText(page, "workstackComposerState", "bloqué");
      const [compiled] = await calls(page, "compile_work_card");
      assert.deepEqual(compiled.args.request, {
        schema: "kelvanor.workstack_compile_request.v1",
        card: BOARD.snapshot.cards[1],
        local_context: "notes privées du client",
        priority: "privacy",
      });
      assert.equal(await value(page, "workstackLocalContext"), "");
      assert.equal(await text(page, "statusText"), "Plan compilé mais bloqué");
      assert.match(await text(page, "workstackComposerBox"), /Bloqué : limites d'autorisation manquantes/);

      // The copies hold the documents and neither the key nor the context.
      await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(server.url).origin });
      const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
      await page.click("#copyWorkstackJsonBtn");
      await waitForText(page, "statusText", "Plan Workstack copié, sans contexte brut");
      const json = await clipboard();
      assert.deepEqual(JSON.parse(json), COMPILED);
      assert.ok(json.endsWith("}\n") && !json.includes("notes privées"));
      await page.click("#copyWorkstackMarkdownBtn");
      await waitForText(page, "statusText", "Résumé Workstack copié");
      const summary = await clipboard();
      assert.ok(summary.startsWith(`# Workstack ${COMPILED.plan.workstack_id}\n`) && summary.endsWith("\n"), summary);
      assert.ok(!summary.includes("notes privées"));
      await showPanel(page, ".board-observer-panel");
      await page.click("#copyBoardSnapshotBtn");
      await waitForText(page, "statusText", "Snapshot du board copié, sans clé API ni description brute");
      const snapshot = await clipboard();
      assert.deepEqual(JSON.parse(snapshot), BOARD);
      assert.ok(!snapshot.includes("cle-ephemere"));
      await showPanel(page, ".workstack-composer-panel");

      // One character typed drops the plan.
      await page.type("#workstackLocalContext", "x");
      await waitForText(page, "workstackComposerState", "prêt à compiler");
      assert.equal(await disabled(page, "copyWorkstackJsonBtn"), true);

      // A refused compile keeps no plan and empties the context.
      await page.evaluate(() => {
        window.__compileRefusal = "Priorite Workstack inconnue.";
      });
      await page.click("#compileWorkstackBtn");
      await waitForText(page, "workstackComposerState", "plan refusé");
      assert.equal(await text(page, "workstackComposerBox"), "Workstack non compiléePriorite Workstack inconnue.");
      assert.equal(await text(page, "statusText"), "Workstack Composer : Priorite Workstack inconnue.");
      assert.equal(await value(page, "workstackLocalContext"), "");

      // A refused observation clears the composer and empties the key again.
      await page.evaluate(() => {
        window.__boardRefusal = "Connexion au board Planka impossible.";
      });
      await showPanel(page, ".board-observer-panel");
      await page.fill("#boardObserverApiKey", "autre-cle");
      await page.press("#boardObserverApiKey", "Enter");
      await waitForText(page, "boardObserverState", "lecture refusée");
      assert.equal(await text(page, "boardObserverBox"), "Board non observéConnexion au board Planka impossible.");
      assert.equal(await value(page, "boardObserverApiKey"), "");
      assert.equal(await text(page, "workstackComposerState"), "aucune carte");
      assert.equal(await page.evaluate(() => Object.keys(localStorage).filter((key) => /board|workstack/i.test(key)).length), 0);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
