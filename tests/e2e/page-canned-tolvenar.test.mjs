// The automation hook's Tolvenar states on the built page in demo mode: the
// seven linked documents are drawn by their panels (each panel's own check
// accepts them, and so do the checks across documents that the later panels
// and the ledger run), the runtime without Chromium offers its install
// command to copy and blocks the local candidate, the Codex pilot's receipt
// and its human review are admitted on that chain, and a chained state called
// detached from the hook fails at once.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useDemoPage } from "./support/page-session.mjs";
import { detachedCallOutcomes } from "./support/page-queries.mjs";

const withPage = useDemoPage();

// Badge ids of the panels the Tolvenar state fills, with the word each shows
// when it draws an accepted document.
const DRAWN_BADGES = [
  ["tolvenarVaultState", "scellée localement"],
  ["tolvenarState", "exploratoire prêt"],
  ["tolvenarSandboxState", "workspaces vérifiés"],
  ["tolvenarIsolationState", "canari isolé vérifié"],
  ["tolvenarRuntimeState", "Chromium vérifié"],
  ["tolvenarRunnerState", "transport isolé vérifié"],
  ["tolvenarCandidateState", "holdout vérifié"],
];

const badges = (page) => page.evaluate((ids) => ids.map((id) => [id, document.getElementById(id).textContent]), DRAWN_BADGES.map(([id]) => id));

// The ledger offers an event only when its source document passes its owner's check.
const offeredEvents = (page) =>
  page.evaluate(() => {
    const picker = document.getElementById("evidenceLedgerSource");
    return { chosen: picker.value, enabled: Array.from(picker.options).filter((o) => !o.disabled).map((o) => o.value) };
  });

describe("the Tolvenar state", () => {
  test("the seven documents are drawn by their panels and share one protocol digest", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(() => window.__KELVANOR_TEST__.applyTolvenarState());
      assert.deepEqual(await badges(page), DRAWN_BADGES);

      const { result, vault, sandbox, isolation, runtime, pilot, candidate } = record;
      const experiment = result.experiment;
      const protocol = experiment.protocol_digest;
      assert.match(protocol, /^([0-9a-f])\1{63}$/);
      for (const stack of experiment.candidate_stacks) assert.equal(stack.protocol_digest, protocol, stack.key);
      assert.equal(sandbox.receipt.protocol_digest, protocol);
      assert.equal(pilot.batch_ref.protocol_digest, protocol);
      assert.equal(candidate.batch_ref.protocol_digest, protocol);

      // Each reference repeats the digest of the document it points to.
      assert.equal(sandbox.receipt.experiment_digest, experiment.integrity.digest);
      assert.equal(experiment.protocol.hidden_suite.receipt_digest, vault.receipt.integrity.digest);
      assert.equal(experiment.protocol.hidden_suite.digest, vault.receipt.suite_digest);
      assert.equal(runtime.isolation_ref.integrity_digest, isolation.integrity.digest);
      assert.equal(candidate.reference_pilot_ref.integrity_digest, pilot.integrity.digest);
      assert.equal(candidate.batch_ref.batch_id, sandbox.receipt.batch_id);
      const digests = [vault.receipt, result, experiment, sandbox.receipt, isolation, runtime, pilot, candidate].map((d) => d.integrity.digest);
      assert.equal(new Set(digests).size, digests.length, "two documents share a digest");

      assert.deepEqual(
        experiment.candidate_stacks.map((s) => [s.key, s.available]),
        [["codex-solo", true], ["claude-solo", true], ["hermes-codex-claude", true], ["ollama-local", true]],
      );
      assert.deepEqual(experiment.protocol.seeds, [17011, 17029, 17047]);
      assert.equal(candidate.run_id, "tvo-demo-local-candidate");
      assert.equal(pilot.pilot_id, "tvp-demo-reference-run");

      const controls = await page.evaluate(() => ({
        claim: document.getElementById("tolvenarClaimLevel").value,
        seeds: document.getElementById("tolvenarSeedCount").value,
        stacks: Array.from(document.querySelectorAll('input[name="tolvenarStack"]'), (box) => box.checked),
      }));
      assert.deepEqual(controls, { claim: "exploratory", seeds: "3", stacks: [true, true, true, true] });

      assert.ok(record.panel.includes("tv-demo-vodavo-dizu"), record.panel);
      assert.ok(!record.panel.includes("app native requise"), record.panel);
      assert.ok(record.markdown.includes("- Candidat Ollama local : hermes3:8b généré, structure 7/7, visible 39/39, holdout 5/5"), record.markdown);
      assert.ok(record.markdown.includes("- Chromium isolé : canari headless vérifié sans réseau"), record.markdown);
      assert.ok(record.markdown.includes("- Workspaces frais : 12 préparés, sans exécution"), record.markdown);
      assert.ok(record.markdown.includes(`Protocole SHA-256 : ${protocol}`), record.markdown);

      const events = await offeredEvents(page);
      assert.equal(events.chosen, "tolvenar_ollama_candidate_verified");
      for (const type of ["tolvenar_experiment_compiled", "tolvenar_isolation_probed", "tolvenar_reference_pilot_verified", "tolvenar_ollama_candidate_verified"]) {
        assert.ok(events.enabled.includes(type), `${type} not offered: ${events.enabled}`);
      }
    });
  });

  test("without Chromium the runtime offers its install command to copy and the local candidate cannot run", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(() => window.__KELVANOR_TEST__.applyTolvenarRuntimeMissingState());
      assert.equal(record.result.guidance.command, "npx --yes playwright install --with-deps chromium");
      assert.deepEqual(record.result.readiness.blockers, ["chromium_runtime_missing"]);
      assert.equal(record.state, "installation guidée");
      assert.ok(record.panel.startsWith("Chromium absent dans Linux/WSL"), record.panel);
      assert.equal(record.copyVisible, true);
      assert.equal(record.copyText, "Copier la commande");
      assert.equal(record.candidateDisabled, true);
      assert.ok(record.arenaMissing.includes("Vérifier Chromium dans le runtime isolé"), record.arenaMissing.join(" | "));
      assert.equal(record.executionSummary, "4/6 vérifiées · 2 à préparer");

      // The candidate and the arena receipt are gone, so nothing claims a run.
      const held = await page.evaluate(() => ({
        candidate: document.getElementById("tolvenarCandidateState").textContent,
        arena: document.getElementById("workstackArenaState").textContent,
      }));
      assert.notEqual(held.candidate, "holdout vérifié");
      assert.notEqual(held.arena, "pilote Codex vérifié");
    });
  });
});

describe("the workstack arena and its human review", () => {
  test("the Codex pilot's receipt is drawn on the Tolvenar chain and a review accepts it for comparison", async () => {
    await withPage(async (page) => {
      const { arena, review } = await page.evaluate(() => {
        const hook = window.__KELVANOR_TEST__;
        return { arena: hook.applyWorkstackArenaState(), review: hook.applyWorkstackHumanReviewState() };
      });
      const run = arena.result;
      assert.equal(run.run_id, "wsa-demo-codex-pilot");
      assert.equal(await page.evaluate(() => document.getElementById("workstackArenaState").textContent), "pilote Codex vérifié");
      assert.ok(arena.panel.startsWith("Codex CLI · WSL · Vodavo Dizu exécuté"), arena.panel);
      for (const tile of ["Structure7/7", "Gameplay39/39"]) assert.ok(arena.panel.includes(tile), arena.panel);
      assert.deepEqual(arena.receipt.split("\n").slice(2, 8), [
        "- Run : wsa-demo-codex-pilot",
        "- Candidat : Codex CLI · WSL",
        "- Environnement : WSL par défaut",
        "- Durée : 4210 ms",
        "- Contrôle statique : 7/7",
        "- Jeu Chromium : 39/39 · 3 formats",
      ]);

      assert.equal(review.result.review_id, "wsr-demo-human-review");
      assert.equal(review.result.source_ref.arena_integrity_digest, run.integrity.digest);
      assert.deepEqual(
        Object.entries(review.result.consequences).filter(([, on]) => on).map(([name]) => name),
        ["comparison_eligible"],
      );
      assert.ok(review.panel.startsWith("Accepté pour comparaison"), review.panel);
      assert.ok(review.panel.includes("Comparaison : autorisée"), review.panel);

      const form = await page.evaluate(() => ({
        candidate: document.getElementById("workstackArenaCandidate").value,
        consents: ["workstackArenaQuotaConsent", "workstackArenaExecutionConsent", "workstackReviewReceiptAck", "workstackReviewLimitsAck"].map(
          (id) => document.getElementById(id).checked,
        ),
        reason: document.getElementById("workstackReviewReason").value,
      }));
      assert.deepEqual(form, { candidate: "codex-cli:wsl_default", consents: [true, true, true, true], reason: "signed_public_receipt_accepted" });

      const events = await offeredEvents(page);
      assert.equal(events.chosen, "workstack_human_review_recorded");
      assert.ok(events.enabled.includes("workstack_arena_codex_pilot_verified"), events.enabled.join(" "));
    });
  });
});

describe("chained Tolvenar states", () => {
  test("a chained state called detached from the hook fails at once", async () => {
    await withPage(async (page) => {
      const outcome = await detachedCallOutcomes(page, ["applyTolvenarState", "applyTolvenarRuntimeMissingState", "applyWorkstackArenaState", "applyWorkstackHumanReviewState"]);
      assert.deepEqual(outcome, [
        ["applyTolvenarState", "TypeError"],
        ["applyTolvenarRuntimeMissingState", "TypeError"],
        ["applyWorkstackArenaState", "TypeError"],
        ["applyWorkstackHumanReviewState", "TypeError"],
      ]);
      assert.equal(await page.evaluate(() => document.getElementById("tolvenarVaultState").textContent), "app native requise");
    });
  });
});
