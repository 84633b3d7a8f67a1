// The workstack's first links in the real window under Xvfb, against a
// stand-in Planka server on 127.0.0.1: the board is observed with one GET
// carrying the key (the key field is empty afterwards), a ready card is
// prepared and compiled into a plan-only plan by the real composer, and
// both documents are appended through the evidence ledger's picker, each
// checked again by the backend.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startFakePlanka } from "./support/fake-planka.mjs";
import { freePort, startWindow, waitFor } from "./support/webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const shippedBinary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");

const KEY = "cle-ephemere-42";
const BOARD = {
  item: { id: "board-7", name: "Sprint <b>7</b>", projectId: "p-1", updatedAt: "2026-07-10T08:00:00.000Z" },
  included: {
    lists: [
      { id: "l-ready", name: "Ready for Agent", type: "active", position: 1 },
      { id: "l-review", name: "Review", type: "active", position: 2 },
      { id: "l-done", name: "Done", type: "closed", position: 3 },
    ],
    cards: [
      { id: "c-1", listId: "l-ready", name: "Écrire le guide d'installation", position: 1, description: "Contexte de la carte", isClosed: false },
      { id: "c-2", listId: "l-ready", name: "Carte sans contrat", position: 2, description: "", isClosed: false },
    ],
    labels: [{ id: "lb-1", name: "safe-to-execute" }],
    cardLabels: [{ cardId: "c-1", labelId: "lb-1" }],
    taskLists: [{ id: "t-1", cardId: "c-1", name: "Acceptance checks" }],
    tasks: [
      { taskListId: "t-1", isCompleted: false },
      { taskListId: "t-1", isCompleted: true },
    ],
  },
};

let window;
let planka;
before(async () => {
  planka = await startFakePlanka({ boardId: "board-7", apiKey: KEY, board: BOARD });
  const closed = await freePort();
  window = await startWindow({ binary: shippedBinary, env: { KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}` } });
});
after(async () => {
  await window?.stop();
  await planka?.stop();
});

const page = (script, args = []) => window.session.execute(script, args);
const textOf = (id) => page("return document.getElementById(arguments[0]).textContent;", [id]);
const valueOf = (id) => page("return document.getElementById(arguments[0]).value;", [id]);
const showPanel = (selector) =>
  page(`window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
    window.__KELVANOR_TEST__.setWorkspaceSection("workflows", arguments[0]);`, [selector]);
const becomes = (id, expected, timeout = 30_000) => waitFor(async () => (await textOf(id)) === expected, timeout);
// Types as the user does: the value, then the input event the wiring hears.
const typeInto = (id, text) =>
  page(`const field = document.getElementById(arguments[0]);
    field.value = arguments[1];
    field.dispatchEvent(new Event("input", { bubbles: true }));`, [id, text]);
const click = (selector) => page("document.querySelector(arguments[0]).click();", [selector]);

describe("workstack journey in the window", () => {
  test("observes the board with the key sent once, then forgets the key", async () => {
    await showPanel(".board-observer-panel");
    assert.equal(await textOf("boardObserverState"), "non configuré");
    await typeInto("boardObserverUrl", planka.origin);
    await typeInto("boardObserverBoardId", "board-7");
    await typeInto("boardObserverApiKey", KEY);
    await click("#observeBoardBtn");
    assert.ok(await becomes("boardObserverState", "2 prêtes · lecture seule"), await textOf("statusText"));
    assert.equal(await textOf("statusText"), "Board observé : 2 carte(s), aucune écriture");
    assert.equal(await valueOf("boardObserverApiKey"), "");
    assert.equal(planka.requests.length, 1);
    const [request] = planka.requests;
    assert.equal(request.method, "GET");
    assert.equal(request.path, "/api/boards/board-7");
    assert.equal(request.headers["x-api-key"], KEY);
    assert.match(request.headers["user-agent"], /BoardObserver\/1$/);
    const box = await textOf("boardObserverBox");
    assert.ok(box.startsWith("Sprint <b>7</b>"), box);
    assert.ok(box.includes("Écrire le guide d'installationplanka:c-1contrat complet"), box);
    assert.ok(box.includes("Carte sans contratplanka:c-2manque : contexte, critères d'acceptation, limites d'autorisation"), box);
    assert.equal(await page('return document.querySelectorAll("#boardObserverBox b").length;'), 0);
  });

  test("prepares a ready card and compiles a plan-only plan from it", async () => {
    await click('[data-compose-board-card="planka:c-1"]');
    assert.ok(await becomes("workstackComposerState", "prêt à compiler"));
    assert.equal(await textOf("statusText"), "Carte préparée : Écrire le guide d'installation");
    await page('const select = document.getElementById("workstackPriority"); select.value = "quality"; select.dispatchEvent(new Event("input", { bubbles: true }));');
    await typeInto("workstackLocalContext", "  Le dépôt est sur la branche main.  ");
    await click("#compileWorkstackBtn");
    assert.ok(await becomes("workstackComposerState", "prêt pour validation"), await textOf("workstackComposerBox"));
    assert.equal(await textOf("statusText"), "Plan Workstack prêt pour validation humaine");
    assert.equal(await valueOf("workstackLocalContext"), "");
    const box = await textOf("workstackComposerBox");
    assert.match(box, /^ws-[0-9a-f]{24}Qualité · plan uniquement · gate humaine obligatoireSHA-256 [0-9a-f]{14}…[0-9a-f]{8}/);
    assert.ok(box.includes("Aucun blocage contractuel."), box);
  });

  test("appends the observation and the plan through the ledger's picker", async () => {
    await showPanel(".evidence-ledger-panel");
    const options = await page(
      'return [...document.getElementById("evidenceLedgerSource").options].filter((o) => !o.disabled).map((o) => [o.value, o.textContent]);',
    );
    assert.deepEqual(options, [
      ["board_observed", "Board observé"],
      ["workstack_compiled", "Workstack compilée"],
    ]);
    for (const [type, count] of [
      ["board_observed", "1 preuve · chaîne valide"],
      ["workstack_compiled", "2 preuves · chaîne valide"],
    ]) {
      await page('const picker = document.getElementById("evidenceLedgerSource"); picker.value = arguments[0]; picker.dispatchEvent(new Event("change", { bubbles: true }));', [type]);
      await click("#appendEvidenceBtn");
      assert.ok(await becomes("evidenceLedgerState", count), `${type}: ${await textOf("statusText")}`);
    }
    assert.equal(await textOf("statusText"), "Workstack compilée ajouté au Ledger");
    assert.equal(planka.requests.length, 1);
  });

  test("the arena lists what the pilot still needs, its consents count, and the review stays hidden", async () => {
    await showPanel(".workstack-arena-panel");
    const missing = async () => (await textOf("workstackArenaBox")).replace(/^Préparer le pilote Codex/, "").split(" · ");
    const before = await missing();
    assert.equal(await textOf("workstackArenaState"), `${before.length} prérequis`);
    assert.ok(before.includes("Détecter les capacités et obtenir un routage complet"), before.join(" | "));
    assert.ok(before.includes("Accepter le quota ou coût Codex inconnu pour ce run"), before.join(" | "));
    for (const id of ["workstackArenaQuotaConsent", "workstackArenaExecutionConsent"]) await click(`#${id}`);
    assert.ok(await becomes("workstackArenaState", `${before.length - 2} prérequis`), await textOf("workstackArenaBox"));
    assert.ok(!(await missing()).includes("Autoriser l'écriture et l'exécution dans le workspace jetable"));
    assert.equal(await page('return document.getElementById("runWorkstackArenaBtn").disabled;'), true);
    assert.equal(await textOf("workstackArenaCandidate"), "Aucun Codex CLI lié à Codex Solo");
    assert.deepEqual(await page('return [...document.getElementById("workstackArenaDuration").options].map((o) => [o.value, o.selected]);'), [
      ["180", false],
      ["300", true],
      ["600", false],
    ]);
    assert.equal(await page('return document.getElementById("workstackReviewPanel").hidden;'), true);
  });
});
