// The capability bridge panel's builders and states, as tables over the pure
// rules: what is copied never leaks the token where it must not, and what is
// shown follows the first matching state.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import {
  acceptStartReply,
  digestLabel,
  localCapabilityBridgeClientConfig,
  localCapabilityBridgeMarkdown,
  localCapabilityBridgePairingText,
  localCapabilityBridgePayload,
  localCapabilityBridgeSummary,
  localCapabilityBridgeToken,
  localCapabilityBridgeView,
  mergeStatusIntoRecord,
  remainingMinutes,
  startFailureStatus,
  LOCAL_MCP_TOOL_NAMES,
  RESTART_FOR_TOKEN,
  START_FIRST,
} from "../../src/app/mcp/bridge-text.js";

const NOW = Date.UTC(2026, 11, 17, 1, 0, 0);
const TOKEN = "ab".repeat(32);
const DIGEST = "0123456789abcdef".repeat(4);

function runningRecord(fields = {}) {
  return {
    schema: "kelvanor.local_capability_bridge.v1",
    running: true,
    token: TOKEN,
    base_url: "http://127.0.0.1:40123",
    mcp_url: "http://127.0.0.1:40123/mcp",
    mcp_protocol_version: "2025-11-25",
    mcp_tools: [...LOCAL_MCP_TOOL_NAMES],
    expires_at_ms: NOW + 900_000,
    passport_digest: DIGEST,
    ...fields,
  };
}

describe("copied documents", () => {
  test("client configurations carry the environment reference, never the token", () => {
    const claude = localCapabilityBridgeClientConfig(runningRecord(), "claude", NOW);
    assert.ok(claude.includes('"Authorization": "Bearer ${KELVANOR_LOCAL_MCP_TOKEN}"'));
    assert.deepEqual(JSON.parse(claude).mcpServers.kelvanor_local.url, "http://127.0.0.1:40123/mcp");
    assert.ok(claude.endsWith("}\n"));
    const codex = localCapabilityBridgeClientConfig(runningRecord(), "codex", NOW);
    assert.equal(
      codex,
      '[mcp_servers.kelvanor_local]\nurl = "http://127.0.0.1:40123/mcp"\nbearer_token_env_var = "KELVANOR_LOCAL_MCP_TOKEN"\nenabled = true\nrequired = false\ndefault_tools_approval_mode = "writes"\n',
    );
    for (const config of [claude, codex]) assert.ok(!config.includes(TOKEN));
  });

  test("copies refuse without a running bridge or a token", () => {
    const rows = [
      [() => localCapabilityBridgeClientConfig(null, "codex", NOW), START_FIRST],
      [() => localCapabilityBridgeClientConfig(runningRecord({ expires_at_ms: NOW }), "codex", NOW), START_FIRST],
      [() => localCapabilityBridgeToken(runningRecord({ token: "" }), NOW), START_FIRST],
      [() => localCapabilityBridgePairingText(runningRecord({ token: "" }), NOW), RESTART_FOR_TOKEN],
      [() => localCapabilityBridgePairingText(runningRecord({ running: false }), NOW), RESTART_FOR_TOKEN],
    ];
    for (const [build, message] of rows) assert.throws(build, { message });
    assert.equal(localCapabilityBridgeToken(runningRecord(), NOW), TOKEN);
  });

  test("the pairing document holds the token in its fixed order", () => {
    const textValue = localCapabilityBridgePairingText(runningRecord(), NOW);
    assert.ok(textValue.endsWith("}\n"));
    const document = JSON.parse(textValue);
    assert.deepEqual(Object.keys(document), [
      "schema", "contract_version", "base_url", "expires_at_ms", "authorization", "mcp", "endpoints", "permissions", "warning",
    ]);
    assert.equal(document.authorization.header, `Authorization: Bearer ${TOKEN}`);
    assert.equal(document.mcp.headers.Authorization, `Bearer ${TOKEN}`);
    assert.equal(document.mcp.url, "http://127.0.0.1:40123/mcp");
  });
});

describe("summary and markdown", () => {
  test("an expired record reports nothing running and never the token", () => {
    const summary = localCapabilityBridgeSummary(runningRecord({ expires_at_ms: NOW - 1 }), { supported: true, nowMs: NOW });
    assert.equal(summary.running, false);
    assert.equal(summary.mcp_url, "");
    assert.equal(summary.expires_at_ms, 0);
    assert.ok(!JSON.stringify(summary).includes(TOKEN));
    assert.ok(localCapabilityBridgeMarkdown(summary).endsWith("- Instantané servi: aucun document actif"));
    const running = localCapabilityBridgeSummary(runningRecord(), { supported: true, nowMs: NOW });
    const markdown = localCapabilityBridgeMarkdown(running);
    assert.ok(markdown.startsWith("## Serveur MCP local Kelvanor\n\n- Schéma: kelvanor.local_capability_bridge.v1\n- État: active\n"));
    assert.ok(markdown.includes("- Endpoint: http://127.0.0.1:40123/mcp\n- Outils: 8 outils de consultation\n"));
    assert.ok(markdown.endsWith(`- Instantané servi: checksum SHA-256 ${DIGEST}`));
  });

  test("minutes round up with a floor of one, digests shorten", () => {
    for (const [left, minutes] of [[61_000, 2], [5_000, 1], [900_000, 15], [-10, 1]]) {
      assert.equal(remainingMinutes(NOW + left, NOW), minutes);
    }
    assert.equal(digestLabel(DIGEST), "0123456789abcdef…89abcdef");
    assert.equal(digestLabel(""), "non affiché");
  });
});

describe("payload and replies", () => {
  test("the payload reads the report and profile, with their fallbacks", () => {
    const passport = { schema: "kelvanor.ai_capability_passport.v1", binding: { app_version: "0.1.0" }, installed_models: [{ model_name: "qwen3" }] };
    const withWinner = localCapabilityBridgePayload({
      passport,
      report: { recommendation_engine: { winner: { model: "qwen3:8b" }, confidence: "haute" }, usage_profile: { key: "code" }, proof_card: { a: 1 } },
      profile: { schema: "kelvanor.drelmont_readiness.v1", status: "ready", handoff_manifest: { import_label: "Mes modèles" } },
      nowMs: NOW,
    });
    assert.equal(withWinner.generated_at, "2026-12-17T01:00:00.000Z");
    assert.deepEqual(withWinner.recommendation, { usage_profile: "code", recommended_model: "qwen3:8b", confidence: "haute", source: "recommendation_engine_v2" });
    assert.deepEqual(withWinner.producer, { name: "Kelvanor Local Tarvelo", role: "local_ai_capability_provider", app_version: "0.1.0", build_id: "" });
    assert.equal(withWinner.drelmont.import_label, "Mes modèles");
    assert.equal(withWinner.drelmont.mode, "Local Varnic Mode");
    assert.deepEqual(withWinner.benchmark_proofs, []);
    assert.equal(withWinner.measured_decision, null);
    assert.deepEqual(withWinner.proof_card, { a: 1 });
    const bare = localCapabilityBridgePayload({ passport, report: { recommended_model: { ref: "mistral:7b" } }, profile: {}, nowMs: NOW });
    assert.equal(bare.recommendation.recommended_model, "mistral:7b");
    assert.equal(bare.recommendation.source, "kelvanor_compatibility");
    assert.equal(bare.drelmont.import_label, "Modèles locaux disponibles via Kelvanor");
  });

  test("start replies, failures and status merges", () => {
    assert.throws(() => acceptStartReply({ schema: "kelvanor.local_capability_bridge.v1", running: true, token: "" }), { message: "réponse native incomplète" });
    assert.deepEqual(startFailureStatus(new Error("local_capability_bridge_cancelled_by_user: serveur MCP local non ouvert")), [
      "Serveur MCP local non ouvert : autorisation système annulée", "warn",
    ]);
    assert.deepEqual(startFailureStatus("Contrat local invalide."), ["Serveur MCP local impossible : Contrat local invalide.", "error"]);
    assert.equal(mergeStatusIntoRecord(runningRecord(), { running: false }), null);
    const kept = mergeStatusIntoRecord(runningRecord(), { running: true, expires_at_ms: NOW + 5 });
    assert.equal(kept.token, TOKEN);
    const adopted = mergeStatusIntoRecord(null, { running: true, mcp_url: "u" });
    assert.equal(adopted.token, "");
    assert.equal(adopted.passport_digest, "");
  });
});

describe("panel states", () => {
  const base = { nowMs: NOW, native: true, hasScan: true, passportCurrent: true, stopPending: false };
  test("the first matching state decides badge and buttons", () => {
    const rows = [
      [{ record: runningRecord(), passportCurrent: false }, "arrêt sécurité"],
      [{ record: runningRecord(), passportCurrent: false, stopPending: true }, "active · 15 min"],
      // Kept by a lane action, it serves on until the user stops it.
      [{ record: runningRecord({ kept_past_passport: true }), passportCurrent: false }, "active · 15 min"],
      [{ record: null, native: false }, "app native requise"],
      [{ record: null, hasScan: false }, "scan requis"],
      [{ record: null, passportCurrent: false }, "prête à préparer"],
      [{ record: null }, "désactivée"],
      [{ record: runningRecord({ expires_at_ms: NOW + 61_000 }) }, "active · 2 min"],
    ];
    for (const [fields, badge] of rows) assert.equal(localCapabilityBridgeView({ ...base, ...fields }).badge, badge);
    const noScan = localCapabilityBridgeView({ ...base, record: null, hasScan: false });
    assert.equal(noScan.buttons.start, false);
    assert.equal(noScan.empty, true);
    const adopted = localCapabilityBridgeView({ ...base, record: runningRecord({ token: "" }) });
    assert.deepEqual(adopted.buttons, { start: false, config: true, token: false, connection: false, refresh: true, stop: true });
    const running = localCapabilityBridgeView({ ...base, record: runningRecord() });
    assert.equal(running.empty, false);
    assert.deepEqual(running.blocks[0], { bold: "http://127.0.0.1:40123/mcp" });
    assert.equal(running.blocks[2].text, "Checksum SHA-256 0123456789abcdef…89abcdef · provenance non vérifiée");
    const kept = localCapabilityBridgeView({ ...base, record: runningRecord({ kept_past_passport: true }), passportCurrent: false });
    assert.equal(kept.blocks[3].text, "Instantané servi antérieur à la dernière action locale · arrête puis redémarre pour servir un instantané à jour.");
    assert.equal(kept.buttons.stop, true);
  });
});

// The backend's bridge tests read this committed file: a snapshot around a
// passport as the page builds and seals them must pass the bridge's check
// unchanged. KELVANOR_WRITE_BRIDGE_FIXTURES=1 writes it again after a change
// of the documents.
describe("the snapshot fixture of the bridge's check", () => {
  test("is what the page builds today", async () => {
    const { readFileSync, writeFileSync } = await import("node:fs");
    const { bridgeSnapshot } = await import("./support/passport-fixture.mjs");
    const path = new URL("../../desktop/tests/fixtures/mcp/page-bridge-snapshot.json", import.meta.url);
    const text = `${JSON.stringify(await bridgeSnapshot(), null, 2)}\n`;
    if (process.env.KELVANOR_WRITE_BRIDGE_FIXTURES) writeFileSync(path, text);
    assert.equal(readFileSync(path, "utf8"), text);
  });
});
