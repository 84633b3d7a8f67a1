// The automation hook's canned proof states on the built page in demo mode:
// the demo result's proof card is finalised with an integrity digest that
// the page recomputes, passes its own privacy audit, and is what the
// Markdown and the readiness panel show.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useDemoPage } from "./support/page-session.mjs";

const withPage = useDemoPage();

test("the benchmark proof state finalises a card that passes its audit and draws the measured result", async () => {
  await withPage(async (page) => {
    const r = await page.evaluate(async () => {
      const hook = window.__KELVANOR_TEST__;
      const record = await hook.applyBenchmarkProofState();
      // A marker the card must never carry makes the same audit fail.
      const leaked = { ...record.proofCard, note: "demo-local" };
      return { ...record, leakAudit: window.__KELVANOR_BENCHMARK_PROOF_ENGINE__.proofCardPrivacyAudit(leaked, ["demo-local"]) };
    });
    assert.deepEqual(r.privacy, { ok: true, violations: [] });
    assert.deepEqual(r.leakAudit, { ok: false, violations: ["content:demo-local"] });
    assert.equal(r.protocol.eligibility.standard_comparison, true);
    assert.equal(r.proofCard.integrity.digest.length, 64);
    assert.equal(r.proofCard.measurement.tokens_per_second, 37.5);
    assert.ok(r.markdown.includes("**qwen3:0.6b · 37.5 tok/s**"), r.markdown);
    assert.ok(r.panel.includes("37,5 tok/s"), r.panel);
    assert.ok(r.bridgePayload.benchmark_proofs && r.bridgePayload.measured_decision, "the bridge carries the proofs");
    assert.equal(r.measuredDecision.schema, r.bridgePayload.measured_decision.schema);
  });
});

test("the proof export shows the ready, exported and verified bundles over the canned ledger; another mode is ready", async () => {
  const modes = [
    ["ready", "prêt à exporter", "Passport + Evidence Ledger prêts"],
    ["exported", "export relu et signé", "kelvanor-proof-bundle-proof-demo.json3 entrée(s)"],
    ["verified", "signature valide", "Dossier intact · Ed25519"],
    ["publiée", "prêt à exporter", "Passport + Evidence Ledger prêts"],
  ];
  await withPage(async (page) => {
    for (const [mode, state, heading] of modes) {
      const r = await page.evaluate(async (m) => {
        const record = await window.__KELVANOR_TEST__.applyVelmoraProofExportState(m);
        return { ...record, open: document.getElementById("proofExportDetails").open, router: document.getElementById("capabilityRouterState").textContent };
      }, mode);
      assert.equal(r.state, state, mode);
      assert.ok(r.panel.startsWith(heading), `${mode}: ${r.panel}`);
      assert.equal(r.open, true, mode);
      // The ledger chain runs the routing under it; export and verify stay with the application.
      assert.equal(r.router, "proposition complète", mode);
      assert.deepEqual([r.exportDisabled, r.verifyDisabled, r.passportDownloadDisabled, r.ledgerDownloadDisabled], [true, true, false, false], mode);
    }
  });
});

test("two machines compare on one exact protocol; each variation suspends the comparison with its reason", async () => {
  const cases = [
    [{}, true, [], false],
    [{ runtime_mismatch: true }, false, ["runtime différent"], false],
    [{ version_mismatch: true }, false, ["version Ollama différente"], false],
    [{ duplicate: true }, false, ["Les deux cartes sont identiques"], false],
    [{ owner_confirmed: false }, false, ["Confirmez que vous contrôlez les deux machines et leurs exports"], true],
  ];
  await withPage(async (page) => {
    for (const [input, comparable, blockers, compareDisabled] of cases) {
      const label = JSON.stringify(input);
      const r = await page.evaluate(async (i) => {
        const record = await window.__KELVANOR_TEST__.applyPrivateMachineComparisonState(i);
        return { ...record, consent: document.getElementById("privateMachineOwnerConsent").checked };
      }, input);
      assert.equal(r.result.comparable, comparable, label);
      assert.deepEqual(r.result.blockers, blockers, label);
      assert.deepEqual(r.integrity, { a: true, b: true }, label);
      assert.equal(r.consent, input.owner_confirmed !== false, label);
      assert.equal(r.controls.compareDisabled, compareDisabled, label);
      assert.equal(r.stateLabel, comparable ? "écart mesuré" : "comparaison suspendue", label);
    }
  });
});

test("the share flow syncs the measurement before it creates the link, which can then be revoked", async () => {
  await withPage(async (page) => {
    const r = await page.evaluate(() => window.__KELVANOR_TEST__.applyProofShareFlow());
    assert.deepEqual(r, { machine_id: 1, benchmark_synced: true, share_url: `${new URL(r.share_url).origin}/r/demo`, shared: true, revoke_enabled: true });
  });
});
