// The automation hook's canned passport state on the built page in demo
// mode: the generated passport verifies, a copy changed after sealing does
// not, a scan without resources reads as unknown, a newer result makes the
// kept passport stale, and the page keeps the scan and history it had; the
// bridge and the lane built on it are drawn as running test records, with
// placeholder tokens of 64 and 65 characters that the lane's runtime copy
// leaves out.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useDemoPage } from "./support/page-session.mjs";

const withPage = useDemoPage();

test("the passport verifies, its tampered copy does not, and the probes leave the page as they found it", async () => {
  await withPage(async (page) => {
    const r = await page.evaluate(() => window.__KELVANOR_TEST__.applyCapabilityPassportState());
    assert.equal(r.verified, true);
    assert.equal(r.tamperedVerified, false);
    assert.deepEqual(
      [r.unknownPassport.machine.ram_gb, r.unknownPassport.machine.vram_gb, r.unknownPassport.machine.storage_free_gb],
      [null, null, null],
    );
    assert.equal(r.staleSummary, null, "a newer result makes the kept passport stale");
    assert.equal(r.summary.digest, r.passport.integrity.digest, "the passport is current again once the history is back");
    assert.equal(r.passport.machine.ram_gb, 64);
    // The field entry read on the bare scan knows no resources; the one read
    // afterwards is the demo machine's again, with the kept passport.
    assert.deepEqual([r.unknownField.ram_gb, r.unknownField.vram_gb, r.unknownField.hardware_provenance.ram_gb], [null, null, "not_detected"]);
    assert.deepEqual([r.field.ram_gb, r.field.vram_gb], [64, 24]);
    assert.equal(r.field.capability_passport_digest, r.passport.integrity.digest);
    assert.ok(r.panel.includes(r.passport.integrity.digest.slice(0, 16)), r.panel);
  });
});

test("the bridge runs on the passport's digest and its configurations hold no token", async () => {
  await withPage(async (page) => {
    const r = await page.evaluate(async () => {
      const record = await window.__KELVANOR_TEST__.applyLocalCapabilityBridgeState();
      return { ...record, badge: document.getElementById("localCapabilityBridgeState").textContent };
    });
    assert.equal(r.bridge.test_mode, true);
    assert.equal(r.bridge.token.length, 64);
    assert.match(r.bridge.token, /^kelvanor-test-bridge-b+$/);
    assert.equal(r.bridge.passport_digest, r.passport.integrity.digest);
    assert.equal(r.pairing.mcp.url, "http://127.0.0.1:43127/mcp");
    assert.equal(r.pairing.authorization.token, r.bridge.token);
    for (const config of [r.codexConfig, r.claudeConfig]) {
      assert.ok(config.includes("http://127.0.0.1:43127/mcp"), config);
      assert.ok(!config.includes(r.bridge.token), config);
    }
    assert.equal(r.summary.running, true);
    assert.equal(r.summary.token_exposed_in_summary, false);
    assert.equal(r.badge, "active · 15 min");
    assert.ok(r.panel.startsWith("http://127.0.0.1:43127/mcpLecture seule"), r.panel);
    assert.ok(!r.panel.includes(r.bridge.token), r.panel);
  });
});

test("the bridge's invalidation drops the running bridge with its passport and answers what the panel then shows", async () => {
  await withPage(async (page) => {
    const r = await page.evaluate(async () => {
      const hook = window.__KELVANOR_TEST__;
      await hook.applyLocalCapabilityBridgeState();
      const answer = hook.invalidateLocalCapabilityBridgeState();
      return {
        answer,
        badge: document.getElementById("localCapabilityBridgeState").textContent,
        passport: hook.capabilityPassportSummary(),
      };
    });
    assert.deepEqual(Object.keys(r.answer).sort(), ["hasRuntime", "panel", "summary"]);
    assert.equal(r.answer.hasRuntime, false);
    assert.equal(r.answer.summary.running, false, "the bridge no longer runs once its passport went");
    assert.ok(!r.answer.panel.includes("127.0.0.1:43127"), r.answer.panel);
    assert.ok(r.answer.panel.length > 0, "the answer is the redrawn panel's text");
    assert.notEqual(r.badge, "active · 15 min");
    assert.equal(r.passport, null, "the passport itself is dropped");
  });
});

test("the lane queue shows the three requests and its runtime copy leaves the token out", async () => {
  await withPage(async (page) => {
    const r = await page.evaluate(() => window.__KELVANOR_TEST__.applyLocalActionLaneState());
    assert.equal("token" in r.runtime, false);
    assert.equal(r.token.length, 65);
    assert.match(r.token, /^kelvanor-test-lane-l+$/);
    assert.equal(r.runtime.test_mode, true);
    assert.deepEqual(
      r.requests.map((q) => [q.request_id, q.action, q.state, q.human_decision.channel, q.capability.consumed]),
      [
        ["larq-install-ui", "install_model", "awaiting_human", "none", false],
        ["larq-benchmark-ui", "benchmark_model", "approved", "os_native_dialog", false],
        ["larq-export-ui", "export_report", "completed", "os_native_dialog", true],
      ],
    );
    assert.equal(r.requests[2].result.bytes_written, 4821);
    assert.ok(!r.config.includes(r.token), r.config);
    assert.ok(r.panel.startsWith("Codex Windows peut préparer des demandes."), r.panel);
    assert.ok(r.queue.includes("larq-install-ui"), r.queue);
    assert.ok(r.queue.includes("4821 octets écrits"), r.queue);
  });
});
