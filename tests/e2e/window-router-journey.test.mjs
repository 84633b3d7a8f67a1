// The capability router in the real window under Xvfb, with the stand-in
// agent CLIs first on PATH and a stand-in Planka server on 127.0.0.1: a
// ready card is observed and compiled by the real composer, the plan is
// routed by the real router (each stand-in asked "--version" and nothing
// else), the proposal is appended through the ledger's picker and checked
// again by the backend, and the policy section shows the sealed catalog.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { readyCardBoard, startRoutingWindow } from "./support/routing-window.mjs";

const KEY = "cle-ephemere-42";
const BOARD = readyCardBoard({ boardId: "board-7", cardId: "c-1", cardName: "Écrire le guide d'installation" });

let rig;
before(async () => {
  rig = await startRoutingWindow({ boardId: "board-7", apiKey: KEY, board: BOARD });
});
after(async () => {
  await rig?.stop();
});

describe("capability router journey in the window", () => {
  test("a compiled plan is routed to the stand-in CLIs, asked only for their version", async () => {
    await rig.composePlan();
    await rig.showPanel(".capability-router-panel");
    await rig.becomes("capabilityRouterState", "prêt à détecter");
    await rig.choose("capabilityRouterObjective", "code");
    await rig.routePlan();
    assert.equal(await rig.textOf("statusText"), "Capability Router : proposition complète");
    const box = await rig.textOf("capabilityRouterBox");
    assert.ok(box.startsWith("Code · simulation uniquement4/4 capacité(s) disponible(s)"), box);
    assert.ok(box.includes("PlanificateurHermes Agent · Linuxscore 57 · proposition"), box);
    // Claude Code declares the most for code, but the adapter policy keeps it
    // to detection: the mission goes to the bounded pilot, Claude Code reviews.
    assert.ok(box.includes("ExécutantCodex CLI · Linuxscore 65 · proposition"), box);
    assert.ok(box.includes("Vérificateur indépendantClaude Code · Linuxscore 65 · proposition"), box);
    assert.ok(box.includes("Claude Code · LinuxLinux · 2.1.206détecté"), box);
    // On Linux there is no WSL to detect: its rows are not drawn.
    assert.ok(!box.includes("WSL par défaut"), box);

    const lines = rig.calls().sort();
    assert.deepEqual(lines, ["claude --version", "codex --version", "hermes-agent --version", "kimi --version"]);
  });

  test("the proposal is appended through the ledger's picker, checked again by the backend", async () => {
    await rig.showPanel(".evidence-ledger-panel");
    await rig.choose("evidenceLedgerSource", "capability_routing_proposed");
    await rig.click("#appendEvidenceBtn");
    await rig.becomes("evidenceLedgerState", "1 preuve · chaîne valide");
    assert.equal(await rig.textOf("statusText"), "Routage proposé ajouté au Ledger");
  });

  test("the policy section shows the sealed catalog: one pilot, three detections", async () => {
    await rig.showPanel(".capability-router-panel");
    await rig.click("#agentAdapterPolicyDetails > summary");
    await rig.becomes("agentAdapterPolicySummary", "1 pilote · 3 détections");
    assert.equal(await rig.textOf("agentAdapterPolicyState"), "registre vérifié");
    const panel = await rig.textOf("agentAdapterPolicyBox");
    assert.ok(panel.includes("Codex CLIopenai · CLI officiellePilote public bornéVodavo Dizu uniquement · 1 essai · 3 min / 5 min / 10 min · 512 Kio"), panel);
  });
});
