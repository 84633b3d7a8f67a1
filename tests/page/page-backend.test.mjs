// The one backend entrance: inside the window every call goes to the shell
// unchanged; in the browser demo each command the demo knows answers the
// window's shape, and any other command is refused, never answered empty.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import * as engine from "../../src/modules/benchmark-proof-engine/core.js";

globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = { name: "policy" };
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = engine;
await import("../../src/app/page-backend.js");
await import("./support/model-facts-handed-in.mjs");
const { backend, createBackend, demoRefusal, installBackend } = await import("../../src/app/shell/backend.js");
const { DEMO_COMMANDS } = await import("../../src/app/automation/demo-commands.js");
const { pageStore } = await import("../../src/app/page-store.js");
const { restoreScan } = await import("../../src/app/machine/machine-slices.js");
const fixtures = await import("../../src/app/automation/demo-fixtures.js");

describe("window mode", () => {
  test("calls reach the shell with their name and arguments, answers and refusals come back as they are", async () => {
    const seen = [];
    const invoke = async (name, args) => {
      seen.push([name, args]);
      if (name === "scan_machine") throw "Scan refusé";
      return { name };
    };
    const windowBackend = createBackend({ invoke, demo: DEMO_COMMANDS });
    assert.equal(windowBackend.isDemo, false);
    assert.deepEqual(await windowBackend.call("get_evidence_ledger"), { name: "get_evidence_ledger" });
    assert.deepEqual(await windowBackend.call("chat_ollama", { request: { model: "m" } }), { name: "chat_ollama" });
    await assert.rejects(windowBackend.call("scan_machine"), (error) => error === "Scan refusé");
    assert.deepEqual(seen, [
      ["get_evidence_ledger", undefined],
      ["chat_ollama", { request: { model: "m" } }],
      ["scan_machine", undefined],
    ]);
  });
});

// The fixture's own clock readings differ from one call to the next.
function untimed(value) {
  return JSON.parse(JSON.stringify(value, (key, entry) => (key.endsWith("_at_ms") ? undefined : entry)));
}

describe("demo mode", () => {
  restoreScan(fixtures.demoScan());
  const scan = pageStore.slice("scan").get();
  const cases = [
    { name: "scan_machine", args: undefined, check: (answer) => assert.deepEqual(untimed(answer), untimed(fixtures.demoScan())) },
    { name: "check_compatibility", args: { scan }, check: (answer) => assert.deepEqual(untimed(answer), untimed(fixtures.demoCompatibility())) },
    {
      name: "preflight_ollama_install",
      args: { request: { model: "qwen3:8b" } },
      check: (answer) => {
        assert.equal(answer.model, "qwen3:8b");
        assert.equal(answer.storage_source, "browser_demo");
      },
    },
    {
      name: "install_ollama_model",
      args: { request: { model: "qwen3:8b", timeout_seconds: 10 } },
      check: (answer) => assert.deepEqual(answer, { success: true, model: "qwen3:8b", output_preview: "Démo navigateur" }),
    },
    {
      name: "delete_ollama_model",
      args: { request: { model: "qwen3:8b" } },
      check: (answer) => assert.deepEqual(answer, { success: true, model: "qwen3:8b", output_preview: "Démo navigateur" }),
    },
    {
      name: "install_ollama_runtime",
      args: {},
      check: (answer) => assert.deepEqual(answer, { success: false, error: "Mode navigateur : installation native indisponible." }),
    },
    {
      name: "install_wsl_runtime",
      args: {},
      check: (answer) => assert.deepEqual(answer, { success: true, output_preview: "Démo navigateur : installation WSL simulée." }),
    },
    {
      name: "cancel_ollama_install",
      args: { model: "qwen3:8b" },
      check: (answer) => assert.deepEqual(answer, { cancelled: true, model: "qwen3:8b", message: "Démo navigateur : annulation simulée." }),
    },
    {
      name: "benchmark_ollama",
      args: { request: { model: "qwen3:8b", force_cpu: true } },
      check: (answer) => {
        assert.equal(answer.model, "qwen3:8b");
        assert.equal(answer.execution_mode, "cpu");
        assert.equal(answer.success, true);
      },
    },
    {
      name: "chat_ollama",
      args: { request: { model: "qwen3:8b", prompt: "Bonjour" } },
      check: (answer) => assert.deepEqual(untimed(answer), untimed(fixtures.demoChat("qwen3:8b", "Bonjour"))),
    },
    {
      name: "assess_image_readiness",
      args: { request: {} },
      check: (answer) => {
        assert.equal(answer.schema_version, "kelvanor.image_readiness.v1");
        assert.equal(answer.evidence.source, "browser_fixture_hardware_scan");
      },
    },
    {
      name: "prepare_image_install_handoff",
      args: { request: {} },
      check: (answer) => assert.equal(answer.schema_version, "kelvanor.image_install_handoff.v1"),
    },
    {
      name: "probe_comfyui_runtime",
      args: { request: { port: 8190 } },
      check: (answer) => {
        assert.equal(answer.status, "detected");
        assert.equal(answer.endpoint.port, 8190);
      },
    },
    {
      name: "prepare_comfyui_image_benchmark",
      args: { request: { port: 8188, checkpoint: null } },
      check: (answer) => {
        assert.equal(answer.status, "ready");
        assert.equal(answer.checkpoints.items.length, 2);
      },
    },
    {
      name: "start_comfyui_image_benchmark",
      args: { request: { port: 8188, checkpoint: "sd15-demo.safetensors" } },
      check: (answer) => {
        assert.equal(answer.status, "completed");
        assert.equal(answer.checkpoint.label, "sd15-demo.safetensors");
      },
    },
    {
      name: "get_comfyui_model_catalog",
      args: {},
      check: (answer) => assert.equal(answer.schema_version, "kelvanor.comfyui_model_catalog.v1"),
    },
    {
      name: "start_comfyui_model_install",
      args: { request: { model_id: "sdxl_base" } },
      check: (answer) => {
        assert.equal(answer.status, "completed");
        assert.equal(answer.model.id, "sdxl_base");
      },
    },
    {
      name: "inspect_comfyui_model_library",
      args: {},
      check: (answer) => assert.equal(answer.summary, "2 fichiers de modèle inventoriés dans cinq catégories bornées."),
    },
    {
      name: "prepare_comfyui_model_install",
      args: { request: { model_id: "sdxl_base" } },
      check: (answer) => assert.deepEqual([answer.status, answer.model.id], ["ready", "sdxl_base"]),
    },
    {
      name: "verify_comfyui_catalog_model",
      args: { request: { model_id: "sdxl_base" } },
      check: (answer) => assert.deepEqual([answer.model_id, answer.sha256_verified], ["sdxl_base", true]),
    },
    {
      name: "export_comfyui_workflow_pack",
      args: { request: { pack_id: "quality_sdxl_1024" } },
      check: (answer) => assert.equal(answer.filename, "kelvanor-quality_sdxl_1024.json"),
    },
    {
      name: "fetch_desktop_sarvolen_with_token",
      args: { machineId: "m-1" },
      check: (answer) => assert.equal(answer, fixtures.demoMarkdown()),
    },
    {
      name: "generate_sarvolen",
      args: { scan: fixtures.demoScan(), compatibility: null },
      check: (answer) => assert.equal(answer, fixtures.demoMarkdown()),
    },
    {
      name: "save_local_snapshot",
      args: { scan: fixtures.demoScan() },
      check: (answer) => {
        assert.equal(answer.id, "snapshot-demo");
        assert.deepEqual(Object.keys(answer), ["id", "saved_at_ms", "scan", "compatibility", "benchmark"]);
        assert.equal(typeof answer.benchmark.model, "string");
      },
    },
    {
      name: "list_local_snapshots",
      args: {},
      check: (answer) => assert.deepEqual(answer.map((record) => record.id), ["snapshot-demo"]),
    },
    { name: "delete_local_snapshot", args: { snapshotId: "snapshot-demo" }, check: (answer) => assert.deepEqual(answer, []) },
    { name: "clear_local_snapshots", args: {}, check: (answer) => assert.deepEqual(answer, []) },
    {
      name: "export_obsidian_vault",
      args: { scan: fixtures.demoScan(), memoryMarkdown: "# Note" },
      check: (answer) => {
        assert.match(answer.path, /application de bureau/);
        assert.equal(answer.files.length, 15);
      },
    },
    // Account: always linked, and no answer carries a token.
    { name: "get_desktop_auth", args: {}, check: (answer) => assert.deepEqual(answer, { account_url: "/compte", account_email: null, saved_at_ms: 0 }) },
    { name: "start_pairing", args: { scan: null }, check: (answer) => assert.deepEqual(answer, fixtures.demoPairing()) },
    {
      name: "claim_pairing",
      args: { request: { code: "c", poll_token: "p" } },
      check: (answer) => assert.deepEqual(answer, { ok: true, status: "approved", account_url: "/compte", desktop_linked: true }),
    },
    { name: "sync_desktop_with_token", args: { scan }, check: (answer) => assert.deepEqual(answer, fixtures.demoSync()) },
    { name: "create_share_report_with_token", args: { machineId: 1 }, check: (answer) => assert.deepEqual(answer, fixtures.demoShareReport()) },
    { name: "revoke_machine_share_with_token", args: { machineId: 1 }, check: (answer) => assert.deepEqual(answer, { ok: true, revoked_links: 1 }) },
    { name: "delete_machine_with_token", args: { machineId: 7 }, check: (answer) => assert.deepEqual(answer, { ok: true, deleted: true, machine_id: 7 }) },
    { name: "fetch_desktop_updates_with_token", args: {}, check: (answer) => assert.deepEqual(answer, fixtures.demoDesktopUpdates()) },
    { name: "send_feedback_with_token", args: { request: { message: "12345678" } }, check: (answer) => assert.equal(answer.feedback.status, "new") },
    {
      name: "sync_benchmark_with_token",
      args: { scan, benchmark: {}, proof: null },
      check: (answer) => assert.deepEqual(answer, { ok: true, benchmark: { id: 1 }, machine: { id: 1 } }),
    },
    // The agent runtime doctor: the demo report, the audit shown as run only
    // with the consent of that request.
    ...[false, true].map((consent) => ({
      name: "inspect_agent_runtime",
      args: { request: { allow_network_security_check: consent } },
      check: (answer) => {
        assert.equal(answer.schema_version, "kelvanor.agent_runtime_doctor.v1");
        assert.equal(answer.evidence.network_request_made, consent);
        assert.equal(answer.security.status, consent ? "clear" : "not_run_network_consent_required");
      },
    })),
    // Build identity and the maker's documents: the demo's own.
    {
      name: "get_app_build_info",
      args: {},
      check: (answer) =>
        assert.deepEqual(answer, { app_version: "0.1.1", channel: "demo", build_id: "browser-demo", source_commit: "", target_os: "", target_arch: "" }),
    },
    { name: "fetch_desktop_manifest", args: {}, check: (answer) => assert.deepEqual(answer, fixtures.demoDesktopManifest()) },
    { name: "fetch_content_signals", args: {}, check: (answer) => assert.deepEqual(answer, fixtures.demoContentSignals()) },
  ];

  test("the page's backend is the demo here, with one entry per demo command", () => {
    assert.equal(backend.isDemo, true);
    assert.deepEqual(Object.keys(DEMO_COMMANDS).sort(), [...new Set(cases.map((entry) => entry.name))].sort());
  });

  for (const { name, args, check } of cases) {
    test(`${name} answers the window's shape`, async () => check(await backend.call(name, args)));
  }

  test("the page has one entrance: a second installation is refused", () => {
    assert.throws(() => installBackend(createBackend({ invoke: async () => null, demo: {} })), /already installed/);
    assert.equal(backend.isDemo, true);
  });

  test("a command the demo does not answer is refused in French, prototype names included", async () => {
    for (const name of ["append_evidence_entry", "open_external_url", "toString", "__proto__"]) {
      await assert.rejects(backend.call(name, {}), { message: demoRefusal(name) });
    }
    assert.equal(demoRefusal("x"), "Commande indisponible en mode navigateur démo : x.");
  });
});
