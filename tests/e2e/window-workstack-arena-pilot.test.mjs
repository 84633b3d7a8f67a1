// The guarded Codex pilot end to end in the real window under Xvfb: after
// the whole chain (scan, plan, routing, sealed suite, experiment with the
// Codex Solo and Claude Solo stacks, workspaces, isolation canary, Chromium and reference
// pilot in real bubblewrap) the consents are ticked, the page's
// confirmation answered, and the fake `codex` on PATH, in the agent's
// sandbox with its own network and a copy of its configuration, writes a
// passing game in the disposable workspace; the static gate and Chromium judge it, the
// receipt is accepted and drawn, a human review is recorded on it, and both
// documents are appended to the ledger through the backend's own checks.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { prepareChain, startTolvenarChainWindow } from "./support/tolvenar-chain.mjs";
import { waitFor } from "./support/webdriver.mjs";

let rig;
before(async () => {
  rig = await startTolvenarChainWindow();
});
after(async () => {
  await rig?.stop();
});

// What the fake wrote as its refreshed login, the one file of its
// configuration copy that comes back (the same account's later refresh):
// its log and the prompt it read, in its tokens.
const reported = () => {
  try {
    const tokens = JSON.parse(readFileSync(join(rig.codexHome, "auth.json"), "utf8")).tokens;
    return { log: tokens.access_token, prompt: tokens.id_token };
  } catch {
    return { log: "", prompt: "" };
  }
};
const codexLog = () => reported().log;
const runRoot = "workstack-arena-codex-runs-v1";
// A run whose Codex has begun: the stand-in is among the processes, held
// (what it writes stays on its sandbox's own filesystems until it ends).
const codexStarted = () =>
  readdirSync("/proc").some((pid) => {
    try {
      return /^\d+$/.test(pid) && readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(`${join(rig.codexBin, "codex")}\0exec\0`);
    } catch {
      return false;
    }
  });

describe("Codex pilot in the window", () => {
  test("after the chain only the two consents are missing, and the run waits for both", async () => {
    await prepareChain(rig, { stacks: ["codex-solo", "claude-solo"] });
    await rig.showPanel(".workstack-arena-panel");
    await rig.becomes("workstackArenaState", "2 prérequis");
    assert.equal(
      await rig.textOf("workstackArenaBox"),
      "Préparer le pilote CodexAccepter le quota ou coût Codex inconnu pour ce run · Autoriser l'écriture et l'exécution dans le workspace jetable",
    );
    assert.match(await rig.valueOf("workstackArenaCandidate"), /^codex-cli:/);
    await rig.click("#workstackArenaQuotaConsent");
    await rig.becomes("workstackArenaState", "1 prérequis");
    assert.equal(await rig.disabled("runWorkstackArenaBtn"), true);
    await rig.click("#workstackArenaExecutionConsent");
    await rig.becomes("workstackArenaState", "prêt sur consentement");
    assert.equal(await rig.disabled("runWorkstackArenaBtn"), false);
    assert.equal(codexLog(), "");
  });

  test("the fake Codex writes a passing game; the receipt is accepted and drawn", async () => {
    await rig.click("#runWorkstackArenaBtn");
    await rig.accept(/^Lancer le pilote Codex CLI \?/);
    await rig.becomes("workstackArenaState", "pilote Codex vérifié", 300_000);
    // The receipt records itself in the ledger from the pilot's own button.
    assert.equal(await rig.textOf("statusText"), "Pilote Codex vérifié dans Workstack Arena · inscrit à l'Evidence Ledger");
    const box = await rig.textOf("workstackArenaBox");
    assert.ok(box.includes("workspace supprimé après vérification · réseau limité au fournisseur (0 connexion autorisée, 0 refusée)"), box);
    assert.ok(box.includes("WorkerCodex exécuté1 essai borné"), box);
    assert.ok(box.includes("Structure7/7contrôles statiques"), box);
    assert.ok(box.includes("Gameplay39/393 formats Chromium"), box);
    assert.ok(box.endsWith("Exploratoire : aucun test caché, pair concurrent ou gagnant. Revue humaine obligatoire avant toute livraison."), box);
    assert.equal(await rig.disabled("copyWorkstackArenaBtn"), false);
    // The consents count for one run only.
    assert.deepEqual(await rig.page('return ["workstackArenaQuotaConsent", "workstackArenaExecutionConsent"].map((id) => document.getElementById(id).checked);'), [
      false,
      false,
    ]);

    // Codex ran once, from the window, in its own sandbox and a cleared
    // environment that still carries its home (its configuration copy, as
    // the sandbox shows it) and NO_COLOR; nothing of the window's own
    // setting reached it, and it worked in its workspace. Of what it wrote
    // in its configuration only the login came back. The run folder is
    // gone.
    const log = codexLog();
    assert.equal(log.match(/^argv:/gm)?.length, 1, log);
    assert.match(log, /^env: NO_COLOR=1$/m);
    assert.match(log, /^env: CODEX_HOME=\/agent-config$/m);
    assert.doesNotMatch(log, /FAKE_AGENT_CLI_LOG|OLLAMA_HOST|KELVANOR_SERVICE_URL/);
    assert.match(log, /^pwd: \/workspace$/m);
    assert.match(reported().prompt, /^You are the Codex CLI worker for the public Kelvanor Tolvenar Vodavo Dizu v1 pilot\.\n/);
    assert.equal(existsSync(join(rig.codexHome, "log")), false);
    assert.equal(existsSync(join(rig.codexHome, "prompt")), false);
    assert.deepEqual(rig.runRootEntries(runRoot), []);

    await rig.showPanel(".evidence-ledger-panel");
    assert.equal(await rig.valueOf("evidenceLedgerSource"), "workstack_arena_codex_pilot_verified");
    await rig.becomes("evidenceLedgerState", "1 preuve · chaîne valide");
    // The panel's own button finds it there already.
    await rig.click("#appendEvidenceBtn");
    await rig.becomes("statusText", "Cette preuve est déjà dans le Ledger");
    assert.equal(await rig.textOf("evidenceLedgerState"), "1 preuve · chaîne valide");
  });

  test("the human review is recorded on the receipt and appended after it", async () => {
    await rig.showPanel(".workstack-arena-panel");
    assert.equal(await rig.page('return document.getElementById("workstackReviewPanel").hidden;'), false);
    await rig.click("#workstackReviewPanel > summary");
    await rig.becomes("workstackReviewState", "2 accusés requis");
    assert.equal(await rig.valueOf("workstackReviewDecision"), "accept_for_future_comparison");
    await rig.click("#workstackReviewReceiptAck");
    await rig.click("#workstackReviewLimitsAck");
    await rig.becomes("workstackReviewState", "prête à signer");
    await rig.click("#recordWorkstackReviewBtn");
    await rig.becomes("workstackReviewState", "accepté pour comparaison");
    assert.equal(await rig.textOf("statusText"), "Revue humaine : Accepté pour comparaison · inscrit à l'Evidence Ledger");
    const box = await rig.textOf("workstackReviewBox");
    assert.ok(box.includes("Comparaison : autorisée"), box);
    assert.ok(box.includes("Livraison : interdite"), box);
    assert.equal(await rig.disabled("recordWorkstackReviewBtn"), true);

    await rig.showPanel(".evidence-ledger-panel");
    assert.equal(await rig.valueOf("evidenceLedgerSource"), "workstack_human_review_recorded");
    await rig.becomes("evidenceLedgerState", "2 preuves · chaîne valide");
    const ledger = await rig.textOf("evidenceLedgerBox");
    assert.match(ledger, /2\. Décision humaine enregistrée.*1\. Pilote Codex vérifiéWorkstack Arena/, ledger);
  });

  test("a new routing while Codex works drops the run's receipt, and the panel says it was dropped, not refused", async () => {
    writeFileSync(join(rig.codexBin, "hold"), "6");
    try {
      await rig.showPanel(".workstack-arena-panel");
      await rig.click("#workstackArenaQuotaConsent");
      await rig.click("#workstackArenaExecutionConsent");
      // The verified receipt is still shown; the consents open a new run.
      assert.ok(await waitFor(async () => (await rig.disabled("runWorkstackArenaBtn")) === false, 10_000), "the run button opens");
      await rig.click("#runWorkstackArenaBtn");
      await rig.accept(/^Lancer le pilote Codex CLI \?/);
      const working = await waitFor(codexStarted, 60_000, 100);
      assert.ok(working, "Codex was started");
      // "Détecter et proposer" resets the experiment the receipt rests on.
      await rig.routePlan();
      const ended = await waitFor(async () => (await rig.textOf("statusText")).startsWith("Workstack Arena"), 300_000);
      assert.ok(ended, await rig.textOf("statusText"));
    } finally {
      rmSync(join(rig.codexBin, "hold"), { force: true });
    }
    assert.equal(await rig.textOf("statusText"), "Workstack Arena : reçu écarté, une étape dont il dépend a changé pendant le run");
    await rig.showPanel(".workstack-arena-panel");
    const box = await rig.textOf("workstackArenaBox");
    assert.ok(box.startsWith("Préparer le pilote CodexReçu du pilote Codex écarté : "), box);
    assert.ok(box.includes("Le pilote n'a pas échoué."), box);
    assert.doesNotMatch(await rig.textOf("workstackArenaState"), /vérifié|refusé/);
  });
});
