// @ts-check
// The automation hook's canned commons panel: one standard "qwen3:14b"
// measurement on a test machine, and the contribution, prepared request,
// export record and status that the backend would hold at one stage of the
// commons flow. Digests are placeholders; nothing is sent or written.
import { BENCHMARK_PROOF_ENGINE } from "../bootstrap.js";
import { showKeptBenchmark } from "../benchmark/current-benchmark.js";
import { writeBenchmarkHistory } from "../benchmark/benchmark-history-view.js";
import { demoBenchmark, demoCompatibility, demoScan } from "./demo-fixtures.js";
import { renderCompatibility, renderScan } from "../machine-panel/render-pass.js";
import { els } from "../shell/elements.js";
import {
  adoptCannedBenchmarkCommonsStatus,
  benchmarkCommonsActiveExport,
  benchmarkCommonsBenchmarkFingerprint,
  benchmarkCommonsEligibleBenchmark,
  benchmarkCommonsPreparedRequest,
} from "../commons/commons-view.js";
import { commonsExportFilename } from "../commons/commons-text.js";
import { recordAccountConnected, recordBenchmarkSync } from "../account/account-link.js";
import { readScan } from "../machine/machine-slices.js";

const CONTRACT = "2026-07-28";
const CONTRIBUTION_ID = "bc-1234567890abcdef12345678";
const REQUEST_ID = "bcr-1234567890abcdef12345678";
const PSEUDONYM = "anon-1234567890abcdef12345678";
const DAY_MS = 86_400_000;
const placeholder = (digit) => digit.repeat(64);
const SERVER_STAGES = ["network_ready", "server_submitted", "server_revoked"];
const EXPORT_STAGES = ["exported", "revoked", ...SERVER_STAGES];
const PREPARED_STAGES = ["awaiting_human", "approved"];

function commonsScan() {
  return { ...demoScan(), name: "RTX 3090 / Ryzen 9 · test Commons", os_name: "Windows", os_version: "11" };
}

// The standard measurement, bound to the current scan and stamped by the
// proof engine like a measured result.
function commonsBenchmark(nowMs) {
  const result = demoBenchmark("qwen3:14b");
  Object.assign(result, {
    runtime: "native",
    elapsed_ms: 1380,
    total_duration_ms: 1380,
    eval_count: 69,
    estimated_tokens: 69,
    eval_duration_ms: 1200,
    estimated_tokens_per_second: 57.5,
    prompt_eval_count: 31,
    prompt_eval_duration_ms: 155,
    prompt_tokens_per_second: 200,
    runtime_model_size_bytes: 9_100_000_000,
    runtime_vram_bytes: 9_100_000_000,
    runtime_gpu_offload_percent: 100,
    runtime_processor: "gpu",
    runtime_evidence_source: "ollama_api_ps",
    created_at_ms: nowMs - 500,
  });
  result.benchmark_protocol_v2 = BENCHMARK_PROOF_ENGINE.buildBenchmarkProtocol({
    benchmark: result,
    prompt_sha256: result.prompt_sha256,
    runtime: "native",
    ollama_version: result.benchmark_protocol_v2.binding.ollama_version,
    release: result.benchmark_protocol_v2.producer,
  });
  return result;
}

function contributionFor(scan, benchmark, nowMs) {
  return {
    schema: "kelvanor.benchmark_commons.contribution.v1",
    contract_version: CONTRACT,
    contribution_id: CONTRIBUTION_ID,
    contributor: { pseudonym: PSEUDONYM, expires_at_ms: nowMs + 30 * DAY_MS, rotating: true, linked_to_account: false },
    observation: {
      hardware: {
        cpu_name: scan.cpu_name,
        gpu_name: scan.gpu_name,
        gpu_vendor: scan.gpu_vendor,
        vram_gb: scan.vram_gb,
        ram_gb: scan.ram_gb,
        unified_memory: false,
      },
      runtime: {
        kind: "native",
        ollama_version: "0.12.3",
        processor: "gpu",
        gpu_offload_percent: 100,
        evidence_source: "ollama_api_ps",
      },
      model: { reference: benchmark.model, size_bytes: benchmark.runtime_model_size_bytes },
      protocol: {
        id: "kelvanor.benchmark.short.v1",
        source: "ollama_api",
        prompt_sha256: benchmark.prompt_sha256,
        prompt_included: false,
      },
      metrics: {
        elapsed_ms: benchmark.elapsed_ms,
        eval_count: benchmark.eval_count,
        eval_duration_ms: benchmark.eval_duration_ms,
        tokens_per_second: benchmark.estimated_tokens_per_second,
        prompt_eval_count: benchmark.prompt_eval_count,
        prompt_eval_duration_ms: benchmark.prompt_eval_duration_ms,
        prompt_tokens_per_second: benchmark.prompt_tokens_per_second,
      },
    },
    proof: {
      observation_sha256: placeholder("1"),
      app_build: "20260728120000",
      field_test_proof: false,
      community_verified: false,
      leaderboard_eligible: false,
    },
    privacy: {
      machine_name_included: false,
      machine_key_included: false,
      prompt_included: false,
      output_included: false,
      account_included: false,
      sent: false,
    },
    integrity: { algorithm: "sha256", digest: placeholder("2") },
  };
}

function preparedFor(stage, nowMs) {
  const approved = stage === "approved";
  return {
    request_id: REQUEST_ID,
    contribution_id: CONTRIBUTION_ID,
    document_sha256: placeholder("2"),
    observation_sha256: placeholder("1"),
    plan_sha256: placeholder("3"),
    destination: "downloads",
    created_at_ms: nowMs,
    expires_at_ms: nowMs + 15 * 60_000,
    state: approved ? "approved" : "awaiting_human",
    approval: approved ? { approved_at_ms: nowMs, expires_at_ms: nowMs + 2 * 60_000 } : null,
  };
}

function exportFor(stage, nowMs) {
  const revoked = stage === "revoked";
  const server = stage === "server_submitted" ? "accepted" : stage === "server_revoked" ? "revoked" : "not_submitted";
  const submitted = server !== "not_submitted";
  return {
    contribution_id: CONTRIBUTION_ID,
    document_sha256: placeholder("2"),
    observation_sha256: placeholder("1"),
    destination: "downloads",
    filename: commonsExportFilename(CONTRIBUTION_ID),
    exported_at_ms: nowMs,
    revoked_at_ms: revoked ? nowMs + 1000 : null,
    file_deleted: revoked,
    server: {
      status: server,
      submitted_at_ms: submitted ? nowMs + 500 : null,
      receipt_sha256: submitted ? placeholder("4") : null,
      network_received: submitted,
      revoked_at_ms: server === "revoked" ? nowMs + 1500 : null,
    },
    field_test_proof: false,
    community_verified: false,
    leaderboard_eligible: false,
  };
}

// The commons documents at stage `stage`; a stage outside the flow has
// neither a prepared request nor an export.
export function benchmarkCommonsFixture(stage, scan, benchmark, nowMs = Date.now()) {
  const network = SERVER_STAGES.includes(stage);
  const sent = stage === "server_submitted" || stage === "server_revoked";
  const contribution = contributionFor(scan, benchmark, nowMs);
  const status = {
    schema: "kelvanor.benchmark_commons.status.v1",
    contract_version: CONTRACT,
    mode: network ? "local_export_with_guarded_server_candidate" : "local_export_only",
    upload_available: network,
    network_sent: sent,
    network_operation_in_progress: false,
    field_test_proof: false,
    community_verified: false,
    leaderboard_eligible: false,
    registry: {
      pseudonym: { value: PSEUDONYM, issued_at_ms: nowMs, rotation_days: 30 },
      exports: EXPORT_STAGES.includes(stage) ? [exportFor(stage, nowMs)] : [],
    },
    prepared: PREPARED_STAGES.includes(stage) ? [preparedFor(stage, nowMs)] : [],
  };
  return { contribution, status };
}

export function applyBenchmarkCommonsState(stage = "awaiting_human") {
  this.applyDemoState();
  const nowMs = Date.now();
  renderScan(commonsScan());
  renderCompatibility(demoCompatibility());
  const benchmark = commonsBenchmark(nowMs);
  showKeptBenchmark(benchmark);
  writeBenchmarkHistory([benchmark]);
  recordAccountConnected(true);
  recordBenchmarkSync(1, SERVER_STAGES.includes(stage) ? benchmarkCommonsBenchmarkFingerprint(benchmark) : "");
  const { contribution, status } = benchmarkCommonsFixture(stage, readScan(), benchmark, nowMs);
  adoptCannedBenchmarkCommonsStatus(status);
  const disabled = (element) => (element ? element.disabled : true);
  return {
    stage,
    benchmark,
    contribution,
    status,
    prepared: benchmarkCommonsPreparedRequest(status),
    activeExport: benchmarkCommonsActiveExport(status),
    eligible: benchmarkCommonsEligibleBenchmark() !== null,
    ui: els.benchmarkCommonsBox?.textContent ?? "",
    stateLabel: els.benchmarkCommonsState?.textContent ?? "",
    controls: {
      prepareDisabled: disabled(els.prepareBenchmarkCommonsBtn),
      consentDisabled: disabled(els.benchmarkCommonsConsent),
      approveDisabled: disabled(els.approveBenchmarkCommonsBtn),
      exportDisabled: disabled(els.exportBenchmarkCommonsBtn),
      revokeDisabled: disabled(els.revokeBenchmarkCommonsBtn),
      syncNetworkDisabled: disabled(els.syncBenchmarkCommonsBtn),
      networkConsentDisabled: disabled(els.benchmarkCommonsNetworkConsent),
      submitNetworkDisabled: disabled(els.submitBenchmarkCommonsBtn),
      revokeNetworkDisabled: disabled(els.revokeBenchmarkCommonsRemoteBtn),
    },
  };
}
