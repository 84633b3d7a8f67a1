// The automation hook's canned commons states on the built page in demo
// mode: every stage of the flow on the same standard measurement, with the
// prepared request, the export record and the status mode each implies; a
// stage outside the flow prepares and exports nothing.
import assert from "node:assert/strict";
import { test } from "node:test";
import { useDemoPage } from "./support/page-session.mjs";

const withPage = useDemoPage();

const GUARDED = "local_export_with_guarded_server_candidate";
// stage, mode, prepared request state, export: [local revoke, file deleted, server status], network sent
const STAGES = [
  ["awaiting_human", "local_export_only", "awaiting_human", null, false],
  ["approved", "local_export_only", "approved", null, false],
  ["exported", "local_export_only", null, [false, false, "not_submitted"], false],
  ["revoked", "local_export_only", null, [true, true, "not_submitted"], false],
  ["network_ready", GUARDED, null, [false, false, "not_submitted"], false],
  ["server_submitted", GUARDED, null, [false, false, "accepted"], true],
  ["server_revoked", GUARDED, null, [false, false, "revoked"], true],
  ["publication_directe", "local_export_only", null, null, false],
];

test("each commons stage holds its request, export and mode over one eligible standard measurement", async () => {
  await withPage(async (page) => {
    for (const [stage, mode, prepared, exported, sent] of STAGES) {
      const r = await page.evaluate((s) => window.__KELVANOR_TEST__.applyBenchmarkCommonsState(s), stage);
      assert.equal(r.stage, stage);
      assert.equal(r.status.mode, mode, stage);
      assert.equal(r.status.upload_available, mode === GUARDED, stage);
      assert.equal(r.status.network_sent, sent, stage);
      assert.equal(r.prepared?.state ?? null, prepared, stage);
      assert.equal(r.status.prepared.length, prepared ? 1 : 0, stage);
      const record = r.status.registry.exports[0] ?? null;
      assert.deepEqual(record ? [record.revoked_at_ms !== null, record.file_deleted, record.server.status] : null, exported, stage);
      assert.equal(r.eligible, true, stage);
      assert.equal(r.benchmark.model, "qwen3:14b");
      assert.equal(r.benchmark.estimated_tokens_per_second, 57.5);
      assert.equal(r.contribution.observation.protocol.prompt_included, false);
      // The panel keeps asking for the native application in the browser.
      assert.equal(r.stateLabel, "app native requise", stage);
    }
  });
});
