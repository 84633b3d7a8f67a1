// @ts-check
// The automation hook's canned two-machine comparison: the demo machine's
// finalised card as machine A and a card the proof engine builds for a
// second machine, sealed the same way, as machine B, with the variations a
// script asks for (another runtime, another Ollama version, the same card
// twice, the owner's statement withheld).
import { BENCHMARK_PROOF_ENGINE as engine } from "../bootstrap.js";
import { demoScan } from "./demo-fixtures.js";
import { els } from "../shell/elements.js";
import { finalizeProofCard } from "../proof/proof-card-text.js";
import {
  comparePrivateMachines,
  privateMachineComparisonMarkdown,
  privateMachineComparisonMemory,
  handlePrivateMachineOwnerConsent,
  resetPrivateMachineComparison,
  setPrivateMachineComparisonCard,
} from "../proof/comparison-view.js";
import { sha256Hex } from "../proof/proof-view.js";
import { finalizedProofCard } from "../proof/proof-card-actions.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";

function machineB() {
  const scan = demoScan();
  return {
    ...scan,
    name: "Machine B de démonstration",
    machine_key: "demo-private-machine-b",
    cpu_name: "Intel Core i7-4790K",
    ram_gb: 32,
    gpu_name: "NVIDIA GeForce GTX 1080 Ti",
    vram_gb: 11,
    os_name: "Windows 11",
    raw_scan: { ...scan.raw_scan, gpu_probe: { ...scan.raw_scan.gpu_probe, name: "NVIDIA GeForce GTX 1080 Ti", vram_gb: 11 } },
  };
}

async function cardForMachineB(model, { runtimeMismatch, versionMismatch }) {
  const scan = machineB();
  /** @type {Record<string, any>} */
  const benchmark = {
    ...structuredClone(readCurrentBenchmark()),
    model,
    machine_key: scan.machine_key,
    runtime: runtimeMismatch ? "wsl" : "native",
    estimated_tokens_per_second: 24.8,
    prompt_tokens_per_second: 128.2,
    elapsed_ms: 2480,
    total_duration_ms: 2400,
    load_duration_ms: 360,
    eval_duration_ms: 1820,
  };
  delete benchmark.proof_card_v1;
  const protocol = engine.buildBenchmarkProtocol({
    benchmark,
    prompt_sha256: benchmark.prompt_sha256,
    runtime: benchmark.runtime,
    ollama_version: versionMismatch ? "0.31.2-demo" : "0.31.1-demo",
    release: { app_version: "0.1.2", build_id: "browser-demo-rc19", source_commit: "demo-rc19" },
  });
  benchmark.benchmark_protocol_v2 = protocol;
  const bottleneck = engine.explainBottleneck({ benchmark, scan });
  const decision = engine.buildMeasuredDecision({ benchmark, protocol, bottleneck, trend: null });
  const card = engine.buildProofCard({ protocol, benchmark, scan, bottleneck, decision, trend: null, share_url: "", site_origin: "" });
  return finalizeProofCard(card, [], { engine, digest: sha256Hex });
}

/** @param {Record<string, any>} input */
export async function applyPrivateMachineComparisonState(input = {}) {
  this.applyDemoState();
  const given = input !== null && typeof input === "object" ? input : {};
  resetPrivateMachineComparison();
  const benchmark = readCurrentBenchmark();
  const cardA = await finalizedProofCard(benchmark);
  const cardB = given.duplicate === true ? cardA : await cardForMachineB(benchmark.model, {
    runtimeMismatch: given.runtime_mismatch === true,
    versionMismatch: given.version_mismatch === true,
  });
  await setPrivateMachineComparisonCard("a", cardA);
  await setPrivateMachineComparisonCard("b", cardB);
  // The owner ticks the box as a user would; the panel takes the statement and redraws.
  if (els.privateMachineOwnerConsent) els.privateMachineOwnerConsent.checked = given.owner_confirmed !== false;
  handlePrivateMachineOwnerConsent();
  const memory = privateMachineComparisonMemory();
  const disabledOf = (element) => (element ? element.disabled : true);
  return {
    result: comparePrivateMachines(),
    markdown: privateMachineComparisonMarkdown(),
    panel: els.privateMachineComparisonBox?.textContent ?? "",
    stateLabel: els.privateMachineComparisonState?.textContent ?? "",
    controls: {
      consentDisabled: disabledOf(els.privateMachineOwnerConsent),
      compareDisabled: disabledOf(els.comparePrivateMachinesBtn),
      copyDisabled: disabledOf(els.copyPrivateMachineComparisonBtn),
      resetDisabled: disabledOf(els.resetPrivateMachineComparisonBtn),
    },
    integrity: { ...memory.integrity },
  };
}
