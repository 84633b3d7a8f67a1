// The automation hook's canned states of the workstack, routing, ledger and
// Tolvenar panels on the built page in demo mode: each builds on the one
// before it through the hook object, the panels draw the canned documents
// (marked as test documents) instead of asking for the native application,
// and a chained state called detached from the hook fails at once.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { detachedCallOutcomes, text } from "./support/page-queries.mjs";
import { useDemoPage } from "./support/page-session.mjs";

const withPage = useDemoPage();

describe("the workstack to ledger chain", () => {
  test("the ledger state runs the board, plan and routing states and draws three linked entries", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(() => {
        const hook = window.__KELVANOR_TEST__;
        const { ledger, panel, markdown } = hook.applyEvidenceLedgerState();
        return { ledger, panel, markdown, picker: document.getElementById("evidenceLedgerSource").value };
      });
      const entries = record.ledger.entries;
      assert.deepEqual(
        entries.map((e) => [e.sequence, e.event_type, e.actor.id, e.evidence.proof_level]),
        [
          [1, "board_observed", "board_observer", "remote_response_digest"],
          [2, "workstack_compiled", "workstack_composer", "signed_local_plan"],
          [3, "capability_routing_proposed", "capability_router", "signed_dry_run_proposal"],
        ],
      );
      assert.equal(entries[0].previous_digest, null);
      for (let i = 1; i < entries.length; i += 1) assert.equal(entries[i].previous_digest, entries[i - 1].integrity.digest);
      assert.equal(record.ledger.head_digest, entries.at(-1).integrity.digest);
      assert.equal(record.picker, "capability_routing_proposed");
      assert.ok(!record.panel.includes("app native requise"), record.panel);
      assert.ok(record.markdown.includes(entries.at(-1).integrity.digest), record.markdown);

      // The links under it stay drawn: the board, the plan and the routing.
      assert.equal(await text(page, "capabilityRouterState"), "proposition complète");
      const router = await text(page, "capabilityRouterBox");
      assert.ok(router.startsWith("Code · simulation uniquement4/5 capacité(s) disponible(s)"), router);
      assert.ok(router.includes("Planificateurhermes3:8b · Ollama natifscore 57"), router);
      assert.ok(router.includes("ExécutantCodex CLI · WSLscore 65"), router);
      assert.ok(router.includes("Vérificateur indépendantClaude Code · Linuxscore 65"), router);
      assert.equal(await page.evaluate(() => document.getElementById("capabilityRouterObjective").value), "code");
      assert.equal(await page.evaluate(() => document.getElementById("boardObserverApiKey").value), "");
    });
  });

  test("a chained state called detached from the hook fails at once and changes nothing", async () => {
    await withPage(async (page) => {
      const outcome = await detachedCallOutcomes(page, ["applyWorkstackComposerState", "applyCapabilityRouterState", "applyEvidenceLedgerState"]);
      assert.deepEqual(outcome, [
        ["applyWorkstackComposerState", "TypeError"],
        ["applyCapabilityRouterState", "TypeError"],
        ["applyEvidenceLedgerState", "TypeError"],
      ]);
      assert.equal(await text(page, "capabilityRouterState"), "plan requis");
    });
  });
});
