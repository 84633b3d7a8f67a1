// Stamping a benchmark with its proof documents, and the page's handling of
// the proof card: reuse of the stored card, privacy markers, finalising,
// Markdown, file name and the sync envelope.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { describe, test } from "node:test";
import * as engineModule from "../../src/modules/benchmark-proof-engine/core.js";
import { benchmarkEnvironmentSnapshot, benchmarkOllamaVersion, stampBenchmark } from "../../src/app/proof/stamping.js";
import {
  finalizeProofCard,
  privacyMarkers,
  proofCardFileName,
  proofCardMarkdown,
  proofEnvelope,
  storedProofCard,
} from "../../src/app/proof/proof-card-text.js";
import { benchmarkPreparedPrompt } from "../../src/app/benchmark/benchmark-text.js";
import { exactBenchmark, scan } from "./support/proof-fixtures.mjs";

const engine = { ...engineModule };
const { STANDARD_PROMPT, STANDARD_QUESTION } = engineModule;
const ORIGIN = "https://kelvanor.example";
const sha = async (text) => createHash("sha256").update(text, "utf8").digest("hex");
const CAPTURED = Date.UTC(2026, 6, 1, 10, 0, 0);

function measured(fields = {}) {
  const result = exactBenchmark({ machine_key: "local-0123456789abcdef", ...fields });
  delete result.prompt_sha256;
  return result;
}

function page(fields = {}) {
  return {
    engine,
    scan: scan({
      observed_at_ms: CAPTURED - 60_000,
      runtimes: { ollama: { installed: true, version: "0.9.1" }, ollama_wsl: { version: "0.8.0" }, wsl: { ollama_version: "0.7.0" } },
    }),
    doctor: null,
    preflight: null,
    release: { app_version: "0.1.2", build_id: "b1", source_commit: "c1" },
    shareUrl: "",
    siteOrigin: ORIGIN,
    now: CAPTURED + 5_000,
    digest: sha,
    defaultRuntime: () => "native",
    preparedPrompt: (prompt) => benchmarkPreparedPrompt(prompt, STANDARD_PROMPT),
    trendFor: () => null,
    ...fields,
  };
}

describe("attachBenchmarkEvidence", () => {
  const kinds = [
    ["the standard prompt with CR LF and blanks", `  ${STANDARD_PROMPT.replace("\n", "\r\n")} \r\n`, "kelvanor_vram_standard_v1"],
    ["the question alone with blanks", `\r\n ${STANDARD_QUESTION}  `, "kelvanor_vram_question_only_v1"],
    ["any other wording", "Explique la VRAM.", "custom"],
  ];
  for (const [label, prompt, kind] of kinds) {
    test(`prompt kind: ${label}`, async () => {
      const stamped = await stampBenchmark(measured({ prompt }), {}, page());
      assert.equal(stamped.benchmark_protocol_v2.binding.prompt_kind, kind);
      assert.equal(stamped.prompt, prompt, "the result's own prompt is kept as sent");
      assert.equal(stamped.prompt_sha256, await sha(prompt));
      assert.equal(stamped.benchmark_protocol_v2.binding.prompt_sha256, stamped.prompt_sha256);
    });
  }

  test("without a prompt on the result, the prepared prompt of the option is digested", async () => {
    const result = measured();
    delete result.prompt;
    const stamped = await stampBenchmark(result, { prompt: "  Résume  " }, page());
    assert.equal(stamped.prompt, "Résume\nRéponse finale uniquement, une phrase courte en français.");
    const standard = await stampBenchmark({ ...result }, { prompt: "" }, page());
    assert.equal(standard.prompt, STANDARD_PROMPT);
    assert.equal(standard.benchmark_protocol_v2.binding.prompt_kind, "kelvanor_vram_standard_v1");
  });

  test("an exact run carries every document, bound to the runtime's Ollama version", async () => {
    const stamped = await stampBenchmark(measured(), { runtime: "native" }, page());
    assert.equal(stamped.benchmark_protocol, "kelvanor.benchmark_protocol.v2");
    assert.equal(stamped.benchmark_protocol_v2.binding.ollama_version, "0.9.1");
    assert.equal(stamped.benchmark_protocol_v2.producer.build_id, "b1");
    assert.equal(stamped.performance_environment_v1.schema, "kelvanor.benchmark_environment.v1");
    assert.equal(stamped.bottleneck_explainer.schema, "kelvanor.bottleneck_explainer.v1");
    assert.equal(stamped.measured_decision_v1.schema, "kelvanor.measured_decision.v1");
    assert.equal(stamped.measured_decision_v1.trend.key, "baseline_missing", "no flight recorder yet: no reference");
    assert.equal(stamped.proof_card_v1.schema, "kelvanor.proof_card.v1");
    const wsl = await stampBenchmark(measured({ runtime: "wsl" }), {}, page());
    assert.equal(wsl.benchmark_protocol_v2.binding.ollama_version, "0.8.0");
  });

  const inexact = [
    ["a failed run", { success: false, error: "panne", estimated_tokens_per_second: 0 }],
    ["a command-line estimate", { measurement_source: "ollama_cli_estimate", estimated_tokens_per_second: 30 }],
  ];
  for (const [label, fields] of inexact) {
    test(`${label} is no proof and gets no card`, async () => {
      const stamped = await stampBenchmark(measured(fields), {}, page());
      assert.equal(stamped.benchmark_protocol_v2.eligibility.local_measured_proof, false);
      assert.ok(stamped.benchmark_protocol_v2.eligibility.blockers.includes("mesure Ollama API exacte requise"));
      assert.equal(stamped.proof_card_v1, null);
    });
  }

  test("tuning bounds and a forced CPU run reach the protocol's settings", async () => {
    const stamped = await stampBenchmark(measured({ tuning: { num_ctx: 300, num_batch: 4096, num_thread: 0 } }), { force_cpu: true }, page());
    const settings = stamped.benchmark_protocol_v2.binding.settings;
    assert.deepEqual([settings.num_ctx, settings.num_batch, settings.num_thread, settings.num_gpu], [512, 512, 1, 0]);
  });

  const offloads = [
    ["GPU", 104.2, "ollama_api_ps", 100, 104.2],
    ["cpu", -3, "ollama_api_ps", 0, -3],
    ["gpu", 55, "", null, null],
  ];
  for (const [processor, offload, source, protocolOffload, environmentOffload] of offloads) {
    test(`offload ${offload} from ${source || "no /api/ps"} with processor ${processor}`, async () => {
      const stamped = await stampBenchmark(
        measured({ runtime_processor: processor, runtime_gpu_offload_percent: offload, runtime_evidence_source: source }),
        {},
        page(),
      );
      assert.equal(stamped.benchmark_protocol_v2.measurement.gpu_offload_percent, protocolOffload);
      assert.equal(stamped.benchmark_protocol_v2.measurement.runtime_processor, processor);
      assert.equal(stamped.performance_environment_v1.allocation.gpu_offload_percent, environmentOffload);
    });
  }

  test("a digest failure is the stamping's failure", async () => {
    const failing = page({
      digest: async () => {
        throw new Error("SHA-256 indisponible dans ce runtime");
      },
    });
    await assert.rejects(stampBenchmark(measured(), {}, failing), /SHA-256 indisponible dans ce runtime/);
  });
});

describe("environment snapshot", () => {
  const protocol = { binding: { runtime: "native", ollama_version: "0.9.1", execution_mode: "auto", settings: { num_ctx: 2048 } } };
  const doctor = {
    source: "nvidia-smi",
    gpu: { driver_version: "555", cuda_version: "12.5", pcie_link_width_current: 8, pcie_link_width_max: 16, temperature_c: 61, power_draw_w: 0 },
    runtime: { driver_intelligence: { matrix_version: "m1", backend: { recommended: "cuda" } } },
  };
  const cases = [
    ["a scan a minute old is time-bounded", CAPTURED - 60_000, 60_000, true],
    ["exactly thirty minutes still is", CAPTURED - 1_800_000, 1_800_000, true],
    ["older than thirty minutes is not", CAPTURED - 1_800_001, 1_800_001, false],
    ["a scan observed after the run counts as age 0", CAPTURED + 5, 0, true],
    ["a scan without an observation time is not", undefined, null, false],
  ];
  for (const [label, observed, age, bounded] of cases) {
    test(label, () => {
      const snapshot = benchmarkEnvironmentSnapshot(measured(), protocol, scan({ observed_at_ms: observed }), doctor, 0);
      assert.equal(snapshot.scan_observation.age_ms, age);
      assert.equal(snapshot.scan_observation.time_bounded, bounded);
    });
  }

  test("doctor facts and their defaults", () => {
    const snapshot = benchmarkEnvironmentSnapshot(measured(), protocol, scan(), doctor, 0);
    assert.equal(snapshot.captured_at, "2026-07-01T10:00:00.000Z");
    assert.equal(snapshot.gpu.pcie_link, "x8/x16");
    assert.equal(snapshot.gpu.rebar_status, "unknown");
    assert.equal(snapshot.runtime.recommended_gpu_backend, "cuda");
    assert.deepEqual(snapshot.telemetry, { temperature_c: 61, power_draw_w: 0, synchronized_with_generation: false });
    assert.equal(snapshot.source_details.hardware_source, "nvidia-smi");
    const bare = benchmarkEnvironmentSnapshot(measured(), protocol, scan(), null, 0);
    assert.deepEqual([bare.gpu.pcie_link, bare.telemetry.temperature_c, bare.source_details.hardware_source], ["", null, "scan système"]);
    assert.equal(benchmarkEnvironmentSnapshot(measured(), protocol, null, doctor, 0), null);
    assert.equal(benchmarkEnvironmentSnapshot(measured(), null, scan(), doctor, 0), null);
  });

  test("Ollama version by runtime", () => {
    const runtimes = { runtimes: { ollama: { version: "1" }, wsl: { ollama_version: "3" } } };
    assert.equal(benchmarkOllamaVersion(runtimes, "native"), "1");
    assert.equal(benchmarkOllamaVersion(runtimes, "ollama-wsl"), "3");
    assert.equal(benchmarkOllamaVersion(null, "wsl"), "");
  });
});

const sameModel = (left, right) => String(left ?? "").trim().toLowerCase() === String(right ?? "").trim().toLowerCase();

describe("proof cards on the page", () => {
  test("the stored card is reused while it describes the result, else rebuilt", async () => {
    const stamped = await stampBenchmark(measured(), {}, page());
    const protocol = stamped.benchmark_protocol_v2;
    const options = { engine, sameModel, shareUrl: `${ORIGIN}/r/abc_1-2`, siteOrigin: ORIGIN };
    const reused = storedProofCard(stamped, protocol, options);
    assert.equal(reused.links.shared_report, `${ORIGIN}/r/abc_1-2`);
    assert.equal(reused.assurance.revocable_public_link, true);
    assert.equal(stamped.proof_card_v1.links.shared_report, "", "the stored card is not changed");
    const cases = [
      ["a share address with a query", { shareUrl: `${ORIGIN}/r/abc?x=1` }, {}, ""],
      ["a share address on another host", { shareUrl: "https://autre.example/r/abc" }, {}, ""],
      ["a speed 0.02 away", {}, { estimated_tokens_per_second: 42.52 }, null],
      ["another runtime", {}, { benchmark_protocol_v2: { ...protocol, binding: { ...protocol.binding, runtime: "wsl" } } }, null],
      ["another model", {}, { model: "phi4" }, null],
    ];
    for (const [label, optionChange, resultChange, expected] of cases) {
      const changed = { ...stamped, ...resultChange };
      const card = storedProofCard(changed, changed.benchmark_protocol_v2, { ...options, ...optionChange });
      if (expected === null) assert.equal(card, null, label);
      else assert.equal(card.links.shared_report, expected, label);
    }
  });

  test("privacy markers; the scan's name is skipped when it is the CPU's or the GPU's", () => {
    const result = { prompt: "p", output_preview: "o", output_text: "" };
    assert.deepEqual(privacyMarkers(scan(), result), ["local-0123456789abcdef", "Poste bureau", "p", "o"]);
    const cpuOnly = scan({ name: " AMD Ryzen 7 7700 ", gpu_name: "" });
    assert.deepEqual(privacyMarkers(cpuOnly, result), ["local-0123456789abcdef", "p", "o"]);
    assert.deepEqual(privacyMarkers(scan({ name: "NVIDIA GeForce RTX 4070" }), {}), ["local-0123456789abcdef"]);
  });

  test("finalising: the digest covers the card without its integrity; a later change breaks it", async () => {
    const cpuScan = scan({ name: "AMD Ryzen 7 7700", gpu_name: "", vram_gb: 0 });
    const stamped = await stampBenchmark(measured({ runtime_processor: "cpu", runtime_gpu_offload_percent: 0 }), {}, page({ scan: cpuScan }));
    const final = await finalizeProofCard(stamped.proof_card_v1, privacyMarkers(cpuScan, stamped), { engine, digest: sha });
    const { integrity, ...body } = final;
    assert.equal(integrity.digest, await sha(engine.canonicalJson(body)));
    assert.equal(Object.keys(final).at(-1), "integrity");
    const tampered = { ...body, headline: "autre" };
    assert.notEqual(await sha(engine.canonicalJson(tampered)), integrity.digest);
    assert.equal(final.measurement.gpu_offload_percent, 0);
    assert.ok(proofCardMarkdown(final, ORIGIN).includes("0 % sur GPU"));

    await assert.rejects(finalizeProofCard(null, [], { engine, digest: sha }), /Une mesure Ollama API avec protocole v2 est requise/);
    await assert.rejects(
      finalizeProofCard(stamped.proof_card_v1, ["Ryzen"], { engine, digest: sha }),
      /^Error: Carte refusée par le contrôle de confidentialité : content:Ryzen$/,
    );
  });

  test("Markdown lines of a card without allocation proof", async () => {
    const stamped = await stampBenchmark(measured({ runtime_evidence_source: "" }), {}, page());
    const lines = proofCardMarkdown(stamped.proof_card_v1, ORIGIN).split("\n");
    assert.equal(lines[0], "# Mesure locale Kelvanor", "no allocation proof: not the standard protocol");
    assert.equal(lines[1], "**qwen3:4b · 42.5 tok/s**");
    assert.equal(lines[2], "- Machine: AMD Ryzen 7 7700 · NVIDIA GeForce RTX 4070 · 32 Go RAM · 12 Go VRAM");
    assert.equal(lines[3], "- Mesure: 42.5 tok/s · préremplissage 310 tok/s · allocation CPU/GPU non prouvée");
    assert.ok(!lines.some((line) => line.startsWith("- SHA-256")), "no digest before finalising");
    assert.equal(lines.at(-1), `Produit par Kelvanor Local Tarvelo · ${ORIGIN}/telecharger-scanner-ia-local`);
    assert.ok(!lines.includes(""));
    assert.equal(proofCardMarkdown(null, ORIGIN), "");
  });

  const names = [
    ["Library/Llama3.2:3B-Instruct", "kelvanor-proof-card-library-llama3.2-3b-instruct.json"],
    ["  ", "kelvanor-proof-card-modele.json"],
    ["qwen3 : 8b", "kelvanor-proof-card-qwen3-8b.json"],
  ];
  for (const [ref, name] of names) {
    test(`file name of "${ref}"`, () => assert.equal(proofCardFileName({ model: { ref } }), name));
  }

  test("the envelope: null when a part is missing or the audit finds anything", async () => {
    const stamped = await stampBenchmark(measured(), {}, page());
    const parts = {
      protocol: stamped.benchmark_protocol_v2,
      bottleneck: stamped.bottleneck_explainer,
      decision: stamped.measured_decision_v1,
      card: stamped.proof_card_v1,
    };
    const markers = privacyMarkers(page().scan, stamped);
    const envelope = proofEnvelope(parts, markers, engine);
    assert.deepEqual(Object.keys(envelope), ["schema", "protocol", "bottleneck", "decision", "proof_card"]);
    assert.equal(envelope.proof_card.integrity, undefined);
    for (const missing of ["protocol", "decision", "card"]) {
      assert.equal(proofEnvelope({ ...parts, [missing]: null }, markers, engine), null, missing);
    }
    assert.equal(proofEnvelope(parts, [...markers, "qwen3:4b"], engine), null, "a marker found refuses the envelope");
  });
});

// The backend's envelope check reads this committed file: an envelope as the
// page builds it must pass there unchanged. KELVANOR_WRITE_PROOF_FIXTURES=1
// writes it again after a change of the documents.
describe("the envelope fixture of the backend's check", () => {
  test("is what the page builds today", async () => {
    const { readFileSync, writeFileSync } = await import("node:fs");
    const path = new URL("../../desktop/tests/fixtures/proof/page-envelope.json", import.meta.url);
    const stamped = await stampBenchmark(measured(), {}, page());
    // The explainer is dated when it is made; the file holds a fixed date.
    stamped.bottleneck_explainer.generated_at = "2026-07-01T10:00:00.000Z";
    const envelope = proofEnvelope(
      {
        protocol: stamped.benchmark_protocol_v2,
        bottleneck: stamped.bottleneck_explainer,
        decision: stamped.measured_decision_v1,
        card: stamped.proof_card_v1,
      },
      privacyMarkers(page().scan, stamped),
      engine,
    );
    const text = `${JSON.stringify(envelope, null, 2)}\n`;
    if (process.env.KELVANOR_WRITE_PROOF_FIXTURES) writeFileSync(path, text);
    assert.equal(readFileSync(path, "utf8"), text);
  });
});
