import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { describe, test } from "node:test";
import {
  STANDARD_PROMPT,
  STANDARD_QUESTION,
  buildBenchmarkProtocol,
  canonicalJson,
  compareBenchmarkProtocols,
  proofCardPrivacyAudit,
  standardPromptKind,
} from "../../src/modules/benchmark-proof-engine/core.js";
import { PROMPT_DIGEST, exactBenchmark, protocolOf } from "./support/proof-fixtures.mjs";

const DIGEST = PROMPT_DIGEST;

describe("canonical text", () => {
  const cases = [
    ["nested keys sorted, no blanks", { b: 1, a: [2, { d: true, c: null }] }, '{"a":[2,{"c":null,"d":true}],"b":1}'],
    ["ECMAScript numbers", [1.0, 1e16, 0.000001, 1e-7, -0, 1.5e-5, 1e21], "[1,10000000000000000,0.000001,1e-7,0,0.000015,1e+21]"],
    ["non-finite numbers are null", [Number.NaN, Infinity], "[null,null]"],
    ["absent members are left out", { a: undefined, b: 2 }, '{"b":2}'],
    ["controls escaped in lower case", "a\u0001\n\"\\/é", '"a\\u0001\\n\\"\\\\/é"'],
    ["keys by UTF-8 bytes", { é: 1, z: 2, Z: 3, a: 4, aa: 5 }, '{"Z":3,"a":4,"aa":5,"z":2,"é":1}'],
    // Integer-like keys are not moved first, and a key above U+FFFF sorts
    // after U+FF21 as its bytes do (UTF-16 units would put it first).
    ["integer-like keys keep byte order", { 9: "x", 10: "y", b: 0 }, '{"10":"y","9":"x","b":0}'],
    ["astral keys after the BMP", { "\u{1F600}": 1, "\uFF21": 2 }, '{"\uFF21":2,"\u{1F600}":1}'],
  ];
  for (const [name, value, expected] of cases) {
    test(name, () => assert.equal(canonicalJson(value), expected));
  }
  test("a parsed __proto__ member stays data", () => {
    const parsed = JSON.parse('{"z":1,"__proto__":{"x":2}}');
    assert.equal(canonicalJson(parsed), '{"__proto__":{"x":2},"z":1}');
  });
  test("digest is the SHA-256 of the UTF-8 text", () => {
    const text = canonicalJson({ modèle: "é" });
    assert.equal(createHash("sha256").update(text, "utf8").digest("hex").length, 64);
    assert.equal(text, '{"modèle":"é"}');
  });
});

describe("prompt kind", () => {
  const cases = [
    [`  ${STANDARD_QUESTION}\r\n`, "kelvanor_vram_question_only_v1"],
    [STANDARD_PROMPT.replace("\n", "\r\n"), "kelvanor_vram_standard_v1"],
    [`\t${STANDARD_PROMPT}  `, "kelvanor_vram_standard_v1"],
    ["Pourquoi la VRAM compte ?", "custom"],
    [undefined, "custom"],
  ];
  for (const [prompt, kind] of cases) {
    test(JSON.stringify(prompt), () => assert.equal(standardPromptKind(prompt), kind));
  }
});

describe("benchmark protocol", () => {
  test("an exact standard run is eligible for everything", () => {
    const protocol = protocolOf(exactBenchmark());
    assert.equal(protocol.schema, "kelvanor.benchmark_protocol.v2");
    assert.equal(protocol.captured_at, "2026-07-01T10:00:00.000Z");
    assert.deepEqual(protocol.eligibility, { local_measured_proof: true, standard_comparison: true, public_aggregate: true, blockers: [] });
    assert.deepEqual(protocol.binding.settings, DEFAULT_ORDERED);
    assert.deepEqual(Object.keys(protocol.binding.settings), Object.keys(DEFAULT_ORDERED));
  });

  test("a failed run is never a proof", () => {
    const protocol = protocolOf(exactBenchmark({ success: false, error: "timeout" }));
    assert.equal(protocol.eligibility.local_measured_proof, false);
    assert.ok(protocol.eligibility.blockers.includes("mesure Ollama API exacte requise"));
  });

  test("blockers appear in their fixed order", () => {
    const protocol = buildBenchmarkProtocol({ benchmark: { success: false, prompt: "autre" } });
    assert.deepEqual(protocol.eligibility.blockers, [
      "mesure Ollama API exacte requise",
      "prompt standard complet requis",
      "allocation CPU/GPU Ollama /api/ps requise",
      "liaison modèle/prompt/runtime/version Ollama incomplète",
    ]);
  });

  const exactness = [
    ["CLI estimate with a speed", { measurement_source: "ollama_cli_estimate" }, false],
    ["zero speed", { estimated_tokens_per_second: 0 }, false],
    ["speed as text", { estimated_tokens_per_second: "12.5" }, true],
    ["success as text", { success: "true" }, false],
  ];
  for (const [name, change, exact] of exactness) {
    test(`exactness: ${name}`, () => assert.equal(protocolOf(exactBenchmark(change)).measurement.exact, exact));
  }

  test("upper-case processor counts as measured and keeps its case", () => {
    const measurement = protocolOf(exactBenchmark({ runtime_processor: "GPU" })).measurement;
    assert.equal(measurement.allocation_measured, true);
    assert.equal(measurement.runtime_processor, "GPU");
  });

  const offloads = [
    [104.2, "ollama_api_ps", 100],
    [-3, "ollama_api_ps", 0],
    [55, "ollama_api", null],
  ];
  for (const [offload, source, expected] of offloads) {
    test(`offload ${offload} via ${source}`, () => {
      const protocol = protocolOf(exactBenchmark({ runtime_gpu_offload_percent: offload, runtime_evidence_source: source }));
      assert.equal(protocol.measurement.gpu_offload_percent, expected);
    });
  }

  const tunings = [
    [{ num_ctx: 300, num_batch: 4096, num_thread: 0 }, { num_ctx: 512, num_batch: 512, num_thread: 1 }],
    [{ num_ctx: 100000 }, { num_ctx: 32768 }],
    [{ num_ctx: 4096, num_batch: 8 }, { num_ctx: 4096, num_batch: 32 }],
    [{ num_ctx: "nope", num_thread: 99.9 }, { num_ctx: 2048, num_thread: 64 }],
  ];
  for (const [tuning, expected] of tunings) {
    test(`tuning ${JSON.stringify(tuning)}`, () => {
      const settings = protocolOf(exactBenchmark({ tuning })).binding.settings;
      for (const [key, value] of Object.entries(expected)) assert.equal(settings[key], value, key);
      if (!("num_batch" in expected)) assert.equal("num_batch" in settings, false);
    });
  }

  test("a forced CPU run adds num_gpu 0", () => {
    assert.equal(protocolOf(exactBenchmark(), { force_cpu: true }).binding.settings.num_gpu, 0);
    assert.equal(protocolOf(exactBenchmark({ execution_mode: "cpu" })).binding.settings.num_gpu, 0);
    assert.equal("num_gpu" in protocolOf(exactBenchmark()).binding.settings, false);
  });

  test("binding text is cleaned, cut and lower-cased", () => {
    const protocol = protocolOf(exactBenchmark({ model: "  qwen3:4b \n instruct ", prompt_sha256: "C".repeat(64) }));
    assert.equal(protocol.binding.model, "qwen3:4b instruct");
    assert.equal(protocol.binding.prompt_sha256, DIGEST);
    assert.equal(protocol.eligibility.standard_comparison, true);
  });

  test("a missing Ollama version leaves the binding incomplete", () => {
    const protocol = buildBenchmarkProtocol({ benchmark: exactBenchmark() });
    assert.deepEqual(protocol.eligibility.blockers, ["liaison modèle/prompt/runtime/version Ollama incomplète"]);
  });

  test("an out-of-range creation time does not throw", () => {
    const protocol = protocolOf(exactBenchmark({ created_at_ms: 1e20 }));
    assert.match(protocol.captured_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  test("total duration falls back to the elapsed time", () => {
    assert.equal(protocolOf(exactBenchmark({ total_duration_ms: 0 })).measurement.total_duration_ms, 2400);
    assert.equal(protocolOf(exactBenchmark({ total_duration_ms: 3000 })).measurement.total_duration_ms, 3000);
  });
});

const DEFAULT_ORDERED = { num_ctx: 2048, num_predict: 96, seed: 42, temperature: 0, stream: false, think: false, keep_alive: "2m" };

describe("protocol comparison", () => {
  test("two equal protocols compare; settings order does not matter", () => {
    const reference = protocolOf(exactBenchmark());
    const current = protocolOf(exactBenchmark());
    current.binding.settings = Object.fromEntries(Object.entries(current.binding.settings).reverse());
    assert.deepEqual(compareBenchmarkProtocols(reference, current), {
      schema: "kelvanor.benchmark_protocol_comparison.v1",
      comparable: true,
      blockers: [],
      reference_schema: "kelvanor.benchmark_protocol.v2",
      current_schema: "kelvanor.benchmark_protocol.v2",
    });
  });
  test("an absent reference lists every filled member", () => {
    const result = compareBenchmarkProtocols(undefined, protocolOf(exactBenchmark()));
    assert.deepEqual(result.blockers, [
      "protocole v2 absent",
      "modèle différent",
      "prompt différent",
      "runtime différent",
      "version Ollama différente",
      "mode CPU/GPU différent",
      "réglages d'exécution différents",
      "mesure exacte absente",
    ]);
    assert.equal(result.reference_schema, "legacy");
  });
  test("model names are compared exactly, without aliases", () => {
    const result = compareBenchmarkProtocols(protocolOf(exactBenchmark()), protocolOf(exactBenchmark({ model: "qwen3:4b-q4_K_M" })));
    assert.deepEqual(result.blockers, ["modèle différent"]);
  });
});

describe("privacy audit", () => {
  const cases = [
    ["nested forbidden key keeps its case", { machine: { Local_Path: "x" } }, ["machine.Local_Path"]],
    ["list index in path", { list: [{ token: "x" }] }, ["list.0.token"]],
    ["suffix after underscore", { user_prompt: "x", raw_prompt_included: false }, ["user_prompt"]],
    ["key that merely contains a name", { prompts: 1, tokens_per_second: 2, ipv6: 3 }, []],
    ["walks under a forbidden key too", { account: { email: "a" } }, ["account", "account.email"]],
  ];
  for (const [name, value, violations] of cases) {
    test(name, () => assert.deepEqual(proofCardPrivacyAudit(value), { ok: violations.length === 0, violations }));
  }
  test("markers found in the canonical text, empty markers skipped, duplicates removed", () => {
    const audit = proofCardPrivacyAudit({ cpu: "DESKTOP-42 i7", gpu: "DESKTOP-42" }, ["DESKTOP-42", "", null, "DESKTOP-42", "absent"]);
    assert.deepEqual(audit, { ok: false, violations: ["content:DESKTOP-42"] });
  });
  test("an absent value is audited as an empty object", () => {
    assert.deepEqual(proofCardPrivacyAudit(undefined, ["{}"]), { ok: false, violations: ["content:{}"] });
  });
});
