// @ts-check
// The automation hook's canned action lane: a running lane over the kept
// passport, marked as a test record so the panel draws it in the browser
// too, with one request awaiting the human, one approved and one completed.
// The bearer token is a placeholder built here, a fixed prefix and one
// repeated letter, never a real secret. Digests are placeholders.
import {
  LOCAL_ACTION_LANE_CONTRACT_VERSION,
  LOCAL_ACTION_LANE_SCHEMA,
  LOCAL_ACTION_TOOL_NAMES,
  LOCAL_MCP_PROTOCOL_VERSION,
} from "../constants.js";
import { els } from "../shell/elements.js";
import { localActionLaneClientConfig } from "../lane/lane-text.js";
import { readLocalActionLane, readLocalActionRequests, recordLaneStatus } from "../lane/lane-record.js";
import { readCapabilityPassport } from "../readiness/passport-live.js";

const PORT = 43128;
const TOKEN_PREFIX = "kelvanor-test-lane-";
const TOKEN_LENGTH = 65;
const SESSION = "als-ui-test";
const CLIENT = { client_id: "codex-windows", client_label: "Codex Windows" };
const placeholder = (digit) => digit.repeat(64);

export function placeholderLaneToken() {
  return TOKEN_PREFIX.padEnd(TOKEN_LENGTH, "l");
}

export function cannedLocalActionLane(nowMs) {
  const baseUrl = `http://127.0.0.1:${PORT}`;
  return {
    schema: LOCAL_ACTION_LANE_SCHEMA,
    contract_version: LOCAL_ACTION_LANE_CONTRACT_VERSION,
    running: true,
    base_url: baseUrl,
    mcp_url: `${baseUrl}/mcp`,
    mcp_protocol_version: LOCAL_MCP_PROTOCOL_VERSION,
    mcp_server_version: "0.1.0",
    mcp_tools: [...LOCAL_ACTION_TOOL_NAMES],
    token: placeholderLaneToken(),
    session_id: SESSION,
    ...CLIENT,
    expires_at_ms: nowMs + 15 * 60_000,
    ttl_seconds: 900,
    bind: "127.0.0.1",
    enabled_by_default: false,
    token_persisted: false,
    queue_persisted: false,
    actions_execute_over_mcp: false,
    test_mode: true,
  };
}

const CONSENT = { human_required: true, client_can_approve: false, capability_ttl_seconds: 120, single_use: true };
const plan = (action, body) => ({
  schema: "kelvanor.local_action_plan.v0",
  contract_version: LOCAL_ACTION_LANE_CONTRACT_VERSION,
  action,
  consent: CONSENT,
  ...body,
});

const PLANS = {
  install_model: plan("install_model", {
    target: { model: "qwen3:14b", runtime: "native" },
    preflight: {
      runtime_ready: true,
      model_already_installed: false,
      storage_free_gb: 312,
      storage_path_exposed: false,
      estimated_download_gb: 9,
      estimated_upper_gb: 11,
      required_free_gb: 16,
      storage_warning: false,
    },
    effects: ["download_model_layers", "write_ollama_model_store"],
    limits: { timeout_seconds: 1800, shell_exposed: false, arbitrary_url_exposed: false, arbitrary_path_exposed: false },
  }),
  benchmark_model: plan("benchmark_model", {
    target: { model: "qwen3:8b", runtime: "native" },
    effects: ["run_fixed_local_benchmark", "temporary_compute_load"],
    limits: { timeout_seconds: 55, prompt_profile: "kelvanor_fixed_v1", download_allowed: false, custom_prompt_allowed: false },
  }),
  export_report: plan("export_report", {
    target: { format: "markdown", filename: "kelvanor-machine-demo-20260728120000.md", destination: "app_data", content_sha256: placeholder("5") },
    effects: ["write_frozen_report"],
    limits: { overwrite_allowed: false, arbitrary_path_exposed: false, client_content_allowed: false },
  }),
};

function request(id, action, stateName, digit, nowMs) {
  const awaiting = stateName === "awaiting_human";
  const completed = stateName === "completed";
  return {
    schema: "kelvanor.local_action_request.v0",
    contract_version: LOCAL_ACTION_LANE_CONTRACT_VERSION,
    request_id: id,
    session_id: SESSION,
    ...CLIENT,
    action,
    state: stateName,
    created_at_ms: nowMs - 5000,
    updated_at_ms: nowMs,
    plan: PLANS[action],
    plan_sha256: placeholder(digit),
    human_decision: awaiting
      ? { status: "not_recorded", channel: "none" }
      : { status: "explicitly_approved_in_native_ui", channel: "os_native_dialog" },
    execution_confirmation: { channel: completed ? "os_native_dialog" : "none" },
    capability: {
      expires_at_ms: stateName === "approved" ? nowMs + 120_000 : null,
      consumed: completed,
    },
    result: completed
      ? {
          success: true,
          filename: PLANS.export_report.target.filename,
          destination: "app_data",
          content_sha256: PLANS.export_report.target.content_sha256,
          bytes_written: 4821,
        }
      : null,
    privacy: { raw_prompt_stored: false, raw_output_stored: false, token_stored: false, path_exposed: false },
  };
}

export function cannedLocalActionRequests(nowMs) {
  return [
    request("larq-install-ui", "install_model", "awaiting_human", "6", nowMs),
    request("larq-benchmark-ui", "benchmark_model", "approved", "7", nowMs),
    request("larq-export-ui", "export_report", "completed", "8", nowMs),
  ];
}

export async function applyLocalActionLaneState() {
  const passportRecord = await this.applyCapabilityPassportState();
  const nowMs = Date.now();
  recordLaneStatus(cannedLocalActionLane(nowMs), cannedLocalActionRequests(nowMs));
  const { token, ...runtime } = readLocalActionLane();
  return {
    runtime: structuredClone(runtime),
    requests: structuredClone(readLocalActionRequests()),
    config: localActionLaneClientConfig(readLocalActionLane(), els.localActionClientSelect?.value || "codex", nowMs),
    token,
    passport: passportRecord.passport ?? readCapabilityPassport(),
    panel: els.localActionLaneBox?.textContent ?? "",
    queue: els.localActionQueue?.textContent ?? "",
  };
}
