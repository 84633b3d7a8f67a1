// The capability router in the real window under Xvfb, with the stand-in
// agent CLIs first on PATH and a stand-in Planka server on 127.0.0.1: a
// ready card is observed and compiled by the real composer, the plan is
// routed by the real router (each stand-in asked "--version" and nothing
// else), the proposal is appended through the ledger's picker and checked
// again by the backend, and the policy section shows the sealed catalog.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { readyCardBoard, startRoutingWindow } from "./support/routing-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const KEY = "cle-ephemere-42";
const BOARD = readyCardBoard({ boardId: "board-7", cardId: "c-1", cardName: "Écrire le guide d'installation" });

let rig;
let window;
let planka;
before(async () => {
  rig = await startRoutingWindow({ boardId: "board-7", apiKey: KEY, board: BOARD });
  ({ window, planka } = rig);
});
after(async () => {
  await rig?.stop();
});
const calls = () => rig.calls();

const page = (script, args = []) => window.session.execute(script, args);
const textOf = (id) => page("return document.getElementById(arguments[0]).textContent;", [id]);
const showPanel = (selector) =>
  page(`window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
    window.__KELVANOR_TEST__.setWorkspaceSection("workflows", arguments[0]);`, [selector]);
const becomes = (id, expected, timeout = 30_000) => waitFor(async () => (await textOf(id)) === expected, timeout);
const typeInto = (id, text) =>
  page(`const field = document.getElementById(arguments[0]);
    field.value = arguments[1];
    field.dispatchEvent(new Event("input", { bubbles: true }));`, [id, text]);
const choose = (id, value) =>
  page(`const select = document.getElementById(arguments[0]);
    select.value = arguments[1];
    select.dispatchEvent(new Event("change", { bubbles: true }));`, [id, value]);
const click = (selector) => page("document.querySelector(arguments[0]).click();", [selector]);

describe("capability router journey in the window", () => {
  test("a compiled plan is routed to the stand-in CLIs, asked only for their version", async () => {
    await showPanel(".board-observer-panel");
    await typeInto("boardObserverUrl", planka.origin);
    await typeInto("boardObserverBoardId", "board-7");
    await typeInto("boardObserverApiKey", KEY);
    await click("#observeBoardBtn");
    assert.ok(await waitFor(async () => (await textOf("boardObserverState")).endsWith("lecture seule"), 30_000), await textOf("statusText"));
    await click('[data-compose-board-card="planka:c-1"]');
    assert.ok(await becomes("workstackComposerState", "prêt à compiler"));
    await click("#compileWorkstackBtn");
    assert.ok(await becomes("workstackComposerState", "prêt pour validation"), await textOf("workstackComposerBox"));

    await showPanel(".capability-router-panel");
    assert.ok(await becomes("capabilityRouterState", "prêt à détecter"));
    await choose("capabilityRouterObjective", "code");
    await click("#routeCapabilitiesBtn");
    assert.ok(await becomes("capabilityRouterState", "proposition complète"), await textOf("capabilityRouterBox"));
    assert.equal(await textOf("statusText"), "Capability Router : proposition complète");
    const box = await textOf("capabilityRouterBox");
    assert.ok(box.startsWith("Code · simulation uniquement4/8 capacité(s) disponible(s)"), box);
    assert.ok(box.includes("PlanificateurHermes Agent · Linuxscore 57 · proposition"), box);
    assert.ok(box.includes("ExécutantClaude Code · Linuxscore 65 · proposition"), box);
    assert.ok(box.includes("Vérificateur indépendantCodex CLI · Linuxscore 65 · proposition"), box);
    assert.ok(box.includes("Claude Code · LinuxLinux · 2.1.206détecté"), box);
    assert.ok(box.includes("Claude Code · WSLWSL par défautabsent"), box);

    const lines = calls().sort();
    assert.deepEqual(lines, ["claude --version", "codex --version", "hermes-agent --version", "kimi --version"]);
  });

  test("the proposal is appended through the ledger's picker, checked again by the backend", async () => {
    await showPanel(".evidence-ledger-panel");
    await choose("evidenceLedgerSource", "capability_routing_proposed");
    await click("#appendEvidenceBtn");
    assert.ok(await becomes("evidenceLedgerState", "1 preuve · chaîne valide"), await textOf("statusText"));
    assert.equal(await textOf("statusText"), "Routage proposé ajouté au Ledger");
  });

  test("the policy section shows the sealed catalog: one pilot, three detections", async () => {
    await showPanel(".capability-router-panel");
    await click("#agentAdapterPolicyDetails > summary");
    assert.ok(await becomes("agentAdapterPolicySummary", "1 pilote · 3 détections"), await textOf("agentAdapterPolicyBox"));
    assert.equal(await textOf("agentAdapterPolicyState"), "registre vérifié");
    const panel = await textOf("agentAdapterPolicyBox");
    assert.ok(panel.includes("Codex CLIopenai · CLI officiellePilote public bornéVodavo Dizu uniquement · 1 essai · 3 min / 5 min / 10 min · 512 Kio"), panel);
  });
});
