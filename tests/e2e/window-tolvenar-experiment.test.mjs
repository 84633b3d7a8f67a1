// The Tolvenar experiment in the real window under Xvfb, every action from
// its button under the X mouse: a plan observed on a stand-in Planka board
// is compiled and routed to the stand-in agent CLIs, then the experiment is
// compiled by the real backend without and with a sealed hidden suite,
// copied as JSON and as a protocol (pasted back here), appended to the
// ledger through the backend's own check; its fresh workspaces are
// prepared, the isolation canary and the reference pilot run in real
// bubblewrap, and the experiment is dropped again when the suite is cleared
// and when the panel is cleared.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { readyCardBoard, startRoutingWindow } from "./support/routing-window.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { clickInWindow, readClipboard } from "./support/window-input.mjs";

const KEY = "cle-tolvenar-7";

let routing;
let window;
let planka;
before(async () => {
  routing = await startRoutingWindow({ boardId: "board-9", apiKey: KEY, board: readyCardBoard({ boardId: "board-9", cardId: "c-9", cardName: "Construire le jeu v1" }) });
  ({ window, planka } = routing);
});
after(async () => {
  await routing?.stop();
});

const page = (script, args = []) => window.session.execute(script, args);
const rig = { page, get window() { return window; } };
const textOf = (id) => page("return document.getElementById(arguments[0]).textContent;", [id]);
const disabled = (id) => page("return document.getElementById(arguments[0]).disabled;", [id]);
const becomes = async (id, expected, timeout = 30_000) => {
  const seen = await waitFor(async () => (await textOf(id)) === expected, timeout);
  assert.ok(seen, `${id}: ${await textOf(id)} · ${await textOf("statusText")}`);
};
const showPanel = (selector) =>
  page(`window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
    window.__KELVANOR_TEST__.setWorkspaceSection("workflows", arguments[0]);`, [selector]);
const typeInto = (id, text) =>
  page(`const field = document.getElementById(arguments[0]);
    field.value = arguments[1];
    field.dispatchEvent(new Event("input", { bubbles: true }));`, [id, text]);
const choose = (id, value) =>
  page(`const select = document.getElementById(arguments[0]);
    select.value = arguments[1];
    select.dispatchEvent(new Event("change", { bubbles: true }));`, [id, value]);
const click = (selector) => clickInWindow(rig, selector);
// The page's confirmations reach the driver as alerts while it drives the window.
async function accept(question) {
  const text = await waitFor(() => window.session.command("GET", "/alert/text").catch(() => ""), 20_000);
  assert.match(text, question);
  await window.session.command("POST", "/alert/accept", {});
}

describe("Tolvenar experiment in the window", () => {
  test("a plan is compiled and routed to the three stand-in CLIs", async () => {
    await showPanel(".board-observer-panel");
    await typeInto("boardObserverUrl", planka.origin);
    await typeInto("boardObserverBoardId", "board-9");
    await typeInto("boardObserverApiKey", KEY);
    await click("#observeBoardBtn");
    assert.ok(await waitFor(async () => (await textOf("boardObserverState")).endsWith("lecture seule"), 30_000), await textOf("statusText"));
    await click('[data-compose-board-card="planka:c-9"]');
    await becomes("workstackComposerState", "prêt à compiler");
    await click("#compileWorkstackBtn");
    await becomes("workstackComposerState", "prêt pour validation");
    await showPanel(".capability-router-panel");
    await click("#routeCapabilitiesBtn");
    await becomes("capabilityRouterState", "proposition complète");
  });

  test("without a sealed suite a scientific claim compiles blocked and says why; an exploratory one is ready", async () => {
    await showPanel(".tolvenar-panel");
    await becomes("tolvenarState", "prêt à préparer");
    assert.equal(await disabled("compileTolvenarBtn"), false);
    await choose("tolvenarClaimLevel", "scientific");
    await click("#compileTolvenarBtn");
    await becomes("tolvenarState", "préflight bloqué");
    assert.equal(await textOf("statusText"), "Préflight Tolvenar compilé avec blocages");
    const box = await textOf("tolvenarBox");
    assert.ok(box.includes("Exploratoire prêt · scientifique bloqué"), box);
    assert.ok(box.includes("Bloqué : tests cachés non scellés"), box);
    assert.ok(box.includes("Niveau scientifique : tests cachés non scellés, aucune conclusion scientifique autorisée."), box);
    assert.ok(box.includes("Hermes planifie, Codex construit, Claude vérifie"), box);
    assert.ok(box.endsWith("Aucun agent lancé · aucun score calculé · aucun vainqueur déclaré · coût inconnu ≠ zéro"), box);

    // A changed control drops the result at once.
    await choose("tolvenarClaimLevel", "exploratory");
    await becomes("tolvenarState", "prêt à préparer");
    await click("#compileTolvenarBtn");
    await becomes("tolvenarState", "exploratoire prêt");
    assert.equal(await textOf("statusText"), "Expérience Tolvenar prête, sans exécution");
  });

  test("sealing the suite drops the old experiment; the new one is ready, copied and appended to the ledger", async () => {
    await page('document.getElementById("tolvenarExecutionDetails").open = true;');
    await click("#sealTolvenarVaultBtn");
    await becomes("tolvenarVaultState", "scellée localement");
    await becomes("tolvenarState", "prêt à préparer");
    assert.equal(await disabled("copyTolvenarJsonBtn"), true);

    await click("#compileTolvenarBtn");
    await becomes("tolvenarState", "exploratoire prêt");
    assert.equal(await textOf("statusText"), "Expérience Tolvenar prête, sans exécution");
    const box = await textOf("tolvenarBox");
    assert.ok(box.includes("Suite privée réservée au holdout Ollama après gel du code"), box);
    // The sandbox panel may now prepare workspaces for this experiment.
    await becomes("tolvenarSandboxState", "prêts à matérialiser");

    await click("#copyTolvenarJsonBtn");
    await becomes("statusText", "Préflight Tolvenar copié");
    const copied = JSON.parse(await readClipboard(rig, ".tolvenar-panel"));
    assert.equal(copied.schema, "kelvanor.tolvenar_compile_result.v1");
    assert.equal(copied.experiment.protocol.hidden_suite.status, "locally_sealed");
    assert.ok(box.startsWith(copied.experiment.experiment_id), box);

    await click("#copyTolvenarProtocolBtn");
    await becomes("statusText", "Protocole Tolvenar copié");
    const protocol = (await readClipboard(rig, ".tolvenar-panel")).trimEnd().split("\n");
    assert.equal(protocol[0], "# Tolvenar · vodavo-dizu-v1");
    assert.equal(protocol[2], `- Expérience : ${copied.experiment.experiment_id}`);
    assert.equal(protocol[6], "- Tests holdout scellés : oui, dans le vault local");
    assert.equal(protocol.at(-1), `Expérience SHA-256 : ${copied.experiment.integrity.digest}`);

    await showPanel(".evidence-ledger-panel");
    assert.equal(await page('return document.getElementById("evidenceLedgerSource").value;'), "tolvenar_experiment_compiled");
    await click("#appendEvidenceBtn");
    await becomes("evidenceLedgerState", "1 preuve · chaîne valide");
  });

  test("the ready experiment prepares fresh workspaces, the isolation canary passes in bubblewrap and the reference pilot runs into the ledger", async () => {
    await showPanel(".tolvenar-panel");
    await page('document.getElementById("tolvenarExecutionDetails").open = true;');
    await click("#prepareTolvenarSandboxBtn");
    await becomes("tolvenarSandboxState", "workspaces vérifiés", 60_000);
    assert.equal(await textOf("statusText"), "Workspaces Tolvenar préparés");
    await becomes("tolvenarIsolationState", "à tester");
    await click("#probeTolvenarIsolationBtn");
    await becomes("tolvenarIsolationState", "canari isolé vérifié", 90_000);
    await becomes("tolvenarRunnerState", "prêt sur consentement");
    await click("#runTolvenarPilotBtn");
    await accept(/^Lancer le pilote technique Tolvenar \?/);
    await becomes("tolvenarRunnerState", "transport isolé vérifié", 180_000);
    assert.equal(await textOf("statusText"), "Pilote isolé Tolvenar vérifié");

    // The ledger offers the pilot's result and appends it through the
    // backend's own check, after the experiment appended earlier.
    await showPanel(".evidence-ledger-panel");
    assert.equal(await page('return document.getElementById("evidenceLedgerSource").value;'), "tolvenar_reference_pilot_verified");
    await click("#appendEvidenceBtn");
    await becomes("evidenceLedgerState", "2 preuves · chaîne valide");
  });

  test("clearing the suite drops the experiment; clearing the panel resets its choices", async () => {
    await showPanel(".tolvenar-panel");
    await page('document.getElementById("tolvenarExecutionDetails").open = true;');
    await click("#clearTolvenarVaultBtn");
    await accept(/^Effacer la suite cachée locale \?/);
    await becomes("tolvenarVaultState", "non scellée");
    await becomes("tolvenarState", "prêt à préparer");
    // The pilot proved on the old experiment goes with it.
    await becomes("tolvenarRunnerState", "préflight requis");
    assert.equal(await disabled("copyTolvenarProtocolBtn"), true);

    await page(`const box = document.querySelector('#tolvenarStacks input[value="claude-solo"]');
      box.checked = false;
      box.dispatchEvent(new Event("change", { bubbles: true }));
      document.getElementById("tolvenarSeedCount").value = "1";`);
    await click("#compileTolvenarBtn");
    await becomes("tolvenarState", "exploratoire prêt");
    assert.ok((await textOf("tolvenarBox")).includes("vodavo-dizu-v1 · 1 seed(s) · starter scellé"));
    await click("#clearTolvenarBtn");
    await becomes("statusText", "Tolvenar effacé");
    await becomes("tolvenarState", "prêt à préparer");
    assert.deepEqual(
      await page(`return [document.getElementById("tolvenarSeedCount").value, document.getElementById("tolvenarClaimLevel").value,
        [...document.querySelectorAll('#tolvenarStacks input[name="tolvenarStack"]')].map((box) => box.checked)];`),
      ["3", "exploratory", [true, true, true, false]],
    );
    assert.equal(await disabled("clearTolvenarBtn"), true);
  });
});
