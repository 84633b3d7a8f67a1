// The long benchmark history on the page: the archive entry built from a
// cached record, the comparable series and their verdicts, the curve, the
// recent rows and the Markdown summary.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { describe, test } from "node:test";
import { canonicalJson } from "../../src/modules/benchmark-proof-engine/canonical.js";
import { archiveText, buildArchiveEntry, passesArchiveRules, SHA256_UNAVAILABLE } from "../../src/app/history/archive-entry.js";
import {
  velmoraBenchmarkHistoryMarkdown,
  velmoraBenchmarkSeries,
  velmoraBenchmarkSparkline,
  velmoraBenchmarkTrendLabel,
  velmoraChangeText,
  velmoraRecentEntries,
  velmoraSparklinePoints,
} from "../../src/app/history/history-text.js";

const sha256Hex = async (value) =>
  createHash("sha256")
    .update(typeof value === "string" ? value : canonicalJson(value), "utf8")
    .digest("hex");

const SCAN = { os_name: "Debian", os_version: "13", cpu_name: "Scan CPU", gpu_name: "Scan GPU", ram_gb: 32, vram_gb: 16 };

function entry(speed, createdAt, overrides = {}) {
  const { machine, protocol, provenance, ...rest } = overrides;
  return {
    id: `bench-${createdAt}`,
    created_at_ms: createdAt,
    model: "qwen3:8b",
    runtime: "native",
    execution_mode: "auto",
    success: true,
    machine: { profile_sha256: "a".repeat(64), ...machine },
    protocol: { prompt_sha256: "b".repeat(64), settings_sha256: "c".repeat(64), ollama_version: "0.9.0", ...protocol },
    metrics: { generation_tokens_per_second: speed },
    provenance: { measurement_source: "ollama_api", ...provenance },
    ...rest,
  };
}

describe("velmoraBenchmarkSeries", () => {
  const trend = (speeds) => velmoraBenchmarkSeries(speeds.map((speed, i) => entry(speed, 1000 + i)))[0];

  test("a regression needs two consecutive runs at or under 0.8 × baseline", () => {
    const cases = [
      { speeds: [117, 90, 88], status: "regression", runs: 2, change: "-24,8 %", label: "Régression confirmée · 2 mesures sous -20 %" },
      { speeds: [100, 75], status: "watch", runs: 1, change: "-25,0 %", label: "Écart à surveiller · confirmation requise" },
      { speeds: [100, 75, 90], status: "watch", runs: 0, change: "-10,0 %", label: "Écart à surveiller · confirmation requise" },
      { speeds: [100, 110], status: "improved", runs: 0, change: "+10,0 %", label: "Performance en hausse" },
      { speeds: [100], status: "stable", runs: 0, change: "+0,0 %", label: "Performance stable" },
    ];
    for (const c of cases) {
      const series = trend(c.speeds);
      assert.equal(series.status, c.status, c.speeds.join("/"));
      assert.equal(series.consecutiveRegressions, c.runs, c.speeds.join("/"));
      assert.equal(velmoraChangeText(series.deltaPercent), c.change, c.speeds.join("/"));
      assert.equal(velmoraBenchmarkTrendLabel(series), c.label);
    }
  });

  test("each of the seven key parts splits a series; case and spaces of the model do not", () => {
    const splits = [
      { machine: { profile_sha256: "f".repeat(64) } },
      { model: "llama3.2:3b" },
      { runtime: "wsl" },
      { execution_mode: "cpu" },
      { protocol: { prompt_sha256: "d".repeat(64) } },
      { protocol: { settings_sha256: "e".repeat(64) } },
      { protocol: { ollama_version: "0.9.1" } },
    ];
    for (const change of splits) {
      assert.equal(velmoraBenchmarkSeries([entry(40, 1), entry(41, 2, change)]).length, 2, JSON.stringify(change));
    }
    assert.equal(velmoraBenchmarkSeries([entry(40, 1), entry(41, 2, { model: " QWEN3:8B " })]).length, 1);
  });

  test("failed runs and other sources are counted out; series come newest first", () => {
    const series = velmoraBenchmarkSeries([
      entry(40, 5),
      entry(30, 9, { success: false }),
      entry(30, 8, { provenance: { measurement_source: "ollama_cli_estimate" } }),
      entry(20, 7, { model: "llama3.2:3b" }),
      entry(0, 3, { model: "mistral" }),
    ]);
    assert.deepEqual(
      series.map((s) => [s.model, s.ordered.length]),
      [["llama3.2:3b", 1], ["qwen3:8b", 1]],
    );
  });
});

describe("velmoraBenchmarkSparkline", () => {
  test("equal speeds draw a flat line at y 41; one point sits at x 90", () => {
    assert.equal(velmoraSparklinePoints([entry(50, 1), entry(50, 2), entry(50, 3)]), "0.0,41.0 90.0,41.0 180.0,41.0");
    assert.equal(velmoraSparklinePoints([entry(50, 1)]), "90.0,41.0");
    assert.equal(velmoraSparklinePoints([entry(10, 1), entry(20, 2)]), "0.0,41.0 180.0,5.0");
    assert.match(velmoraBenchmarkSparkline([entry(50, 1)]), /^<svg class="velmora-history-sparkline" viewBox="0 0 180 46" role="img" aria-label="Évolution du débit de génération"><polyline points="90.0,41.0"/);
  });

  test("only the last 24 runs are drawn", () => {
    const runs = Array.from({ length: 30 }, (_, i) => entry(i + 1, i));
    assert.equal(velmoraSparklinePoints(runs).split(" ").length, 24);
  });
});

describe("the recent rows and the summary", () => {
  test("the eight newest measurements, later in the file first on equal times", () => {
    const migrated = [entry(1, 900), entry(1, 800), ...Array.from({ length: 8 }, (_, i) => entry(1, 100 + i)), entry(1, 900, { id: "bench-later" })];
    assert.deepEqual(
      velmoraRecentEntries(migrated).map((e) => e.id),
      ["bench-later", "bench-900", "bench-800", "bench-107", "bench-106", "bench-105", "bench-104", "bench-103"],
    );
  });

  test("the Markdown summary lists every series and ends without a line feed", () => {
    const page = { total: 9, entries: [entry(117, 1), entry(90, 2), entry(88, 3)] };
    const text = velmoraBenchmarkHistoryMarkdown(page, { modelLabel: (m) => `Qwen · ${m}`, now: new Date(Date.UTC(2026, 11, 17, 4, 5, 6, 7)) });
    assert.equal(
      text,
      [
        "# Historique Kelvanor Local Tarvelo",
        "",
        "- Export: 2026-12-17T04:05:06.007Z",
        "- Mesures archivées: 9",
        "- Mesures synthétisées: 3",
        "- Stockage: local uniquement",
        "- Contenu brut: aucun prompt, aucune sortie modèle",
        "- Cause de régression: non prouvée",
        "",
        "## Tendances comparables",
        "",
        "- Qwen · qwen3:8b: 88,0 tok/s · -24,8 % · Régression confirmée · 2 mesures sous -20 %",
      ].join("\n"),
    );
    assert.match(velmoraBenchmarkHistoryMarkdown(null), /- Mesures archivées: 0\n[\s\S]*- Aucune série comparable\.$/);
  });
});

describe("buildArchiveEntry", () => {
  const record = (overrides = {}) => ({
    id: "bench-1765000000000",
    created_at_ms: 1765000000000,
    model: "qwen3:8b",
    runtime: "native",
    prompt: "Pourquoi la VRAM ?",
    estimated_tokens_per_second: 41.3,
    elapsed_ms: 2400.4,
    measurement_source: "ollama_api",
    success: true,
    machine: { name: "Poste de Jeanne", machine_key: "mk-secret", cpu_name: "Record CPU" },
    ...overrides,
  });
  const build = (r, options = {}) => buildArchiveEntry(r, { scan: SCAN, now: 42, sha256Hex, ...options });

  test("a legacy record archives with digests only, in the archive's shape", async () => {
    const built = await build(record());
    assert.equal(built.id, "bench-1765000000000");
    assert.equal(built.machine.name, "Machine locale");
    assert.equal(built.machine.cpu, "Record CPU");
    assert.equal(built.machine.gpu, "Scan GPU");
    assert.equal(built.machine.os, "Debian 13");
    assert.equal(built.protocol.schema, "legacy_history");
    assert.equal(built.protocol.prompt_sha256, await sha256Hex("Pourquoi la VRAM ?"));
    assert.equal(built.protocol.settings_sha256, await sha256Hex({}));
    assert.equal(built.machine.profile_sha256, await sha256Hex({ os: "Debian 13", cpu: "Record CPU", gpu: "Scan GPU", ram_gb: 32, vram_gb: 16 }));
    assert.equal(built.metrics.elapsed_ms, 2400);
    assert.equal(built.metrics.total_duration_ms, 2400);
    assert.equal(built.metrics.gpu_offload_percent, null);
    assert.equal(built.environment.rebar_status, "unknown");
    assert.deepEqual(built.provenance, {
      measurement_source: "ollama_api",
      runtime_evidence_source: "",
      local_only: true,
      raw_prompt_stored: false,
      raw_output_stored: false,
      cause_proven: false,
    });
    const text = JSON.stringify(built);
    for (const secret of ["Pourquoi", "Jeanne", "mk-secret"]) assert.ok(!text.includes(secret), secret);
    assert.ok(passesArchiveRules(built));
  });

  test("a short id falls back to the time and the identity seed; an upper-case digest is lowered", async () => {
    const built = await build(record({ id: "b", prompt_sha256: "AB".repeat(32), prompt: undefined }));
    const seed = await sha256Hex({ created_at_ms: 1765000000000, model: "qwen3:8b", runtime: "native", prompt_sha256: "ab".repeat(32), elapsed_ms: 2400 });
    assert.equal(built.id, `bench-1765000000000-${seed.slice(0, 12)}`);
    assert.equal(built.protocol.prompt_sha256, "ab".repeat(32));
    const unnamed = await build(record({ prompt: undefined }));
    assert.equal(unnamed.protocol.prompt_sha256, await sha256Hex("kelvanor-benchmark-1765000000000"));
  });

  test("the offload comes from the environment, else from measured evidence, clamped", async () => {
    const environment = (percent) => ({ schema: "kelvanor.benchmark_environment.v1", allocation: { gpu_offload_percent: percent, source: "ollama_api_ps" } });
    assert.equal((await build(record({ performance_environment_v1: environment(130) }))).metrics.gpu_offload_percent, 100);
    assert.equal((await build(record({ performance_environment_v1: environment(-5) }))).metrics.gpu_offload_percent, 0);
    assert.equal((await build(record({ runtime_gpu_offload_percent: 60 }))).metrics.gpu_offload_percent, null);
    assert.equal((await build(record({ runtime_gpu_offload_percent: "60", runtime_evidence_source: "ollama_api_ps" }))).metrics.gpu_offload_percent, 60);
  });

  test("texts are cut by UTF-8 bytes at character boundaries, controls become spaces", async () => {
    assert.equal(archiveText("a\tb\u0085c", 80), "a b c");
    assert.equal(archiveText("é".repeat(150), 200), "é".repeat(100));
    assert.equal(archiveText("x" + "€".repeat(100), 200), "x" + "€".repeat(66));
    const built = await build(record({ model: "modèle\n".repeat(60) }));
    assert.ok(new TextEncoder().encode(built.model).length <= 200);
    assert.ok(passesArchiveRules(built));
  });

  test("a record the archive would refuse is caught before the import", async () => {
    assert.equal(passesArchiveRules(await build(record({ model: "   " }))), false);
    assert.equal(passesArchiveRules(await build(record({ elapsed_ms: 1e300 }))), false);
  });

  test("no digest facility, no entry", async () => {
    await assert.rejects(buildArchiveEntry(record(), { sha256Hex: undefined }), { message: SHA256_UNAVAILABLE });
  });
});
