import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  buildProofCard,
  comparePrivateMachineProofCards,
  privateMachineProofCardBlockers,
} from "../../src/modules/benchmark-proof-engine/core.js";
import { decimalUnits, roundDecimals, withinOneHundredth } from "../../src/modules/benchmark-proof-engine/values.js";
import { exactBenchmark, protocolOf, scan, sealed } from "./support/proof-fixtures.mjs";

function card(benchmarkFields = {}, input = {}) {
  const benchmark = exactBenchmark(benchmarkFields);
  return buildProofCard({ protocol: protocolOf(benchmark), benchmark, scan: scan(), ...input });
}

describe("proof card", () => {
  test("an exact standard measurement gives the standard badge and no private data", () => {
    const result = card({}, { site_origin: "https://kelvanor.example" });
    assert.equal(result.schema, "kelvanor.proof_card.v1");
    assert.equal(result.badge.key, "standard_measured");
    assert.equal(result.headline, "qwen3:4b · 42.5 tok/s");
    assert.equal(result.machine.os, "Windows");
    assert.equal(result.protocol.public_aggregate_eligible, true);
    assert.equal(result.links.product, "https://kelvanor.example/telecharger-scanner-ia-local");
    // Without a usable origin the links stay paths on the maker's site.
    assert.equal(card({}, { site_origin: "http://kelvanor.example" }).links.product, "/telecharger-scanner-ia-local");
    assert.equal(JSON.stringify(result).includes("local-0123456789abcdef"), false);
    assert.equal("integrity" in result, false);
  });

  test("no card without an exact measurement or with a mismatched model", () => {
    const failed = exactBenchmark({ success: false });
    assert.equal(buildProofCard({ protocol: protocolOf(failed), benchmark: failed, scan: scan() }), null);
    const benchmark = exactBenchmark();
    assert.equal(buildProofCard({ protocol: protocolOf(benchmark), benchmark: { ...benchmark, model: "llama3.2:3b" } }), null);
    assert.equal(buildProofCard({ protocol: protocolOf(benchmark), benchmark: { ...benchmark, estimated_tokens_per_second: 42.6 } }), null);
  });

  // The protocol measured 41.3 tok/s; the result's own speed is the row's.
  const speedRows = [
    [41.3, true],
    [41.29, true],
    [41.31, true],
    [41.32, true],
    [41.25, true],
    [41.249, false],
    [41.35, false],
    [41.2, false],
  ];
  for (const [speed, carded] of speedRows) {
    test(`a result at ${speed} tok/s against a protocol at 41.3 ${carded ? "gets" : "gets no"} card`, () => {
      const measured = exactBenchmark({ estimated_tokens_per_second: 41.3 });
      const benchmark = { ...measured, estimated_tokens_per_second: speed };
      const result = buildProofCard({ protocol: protocolOf(measured), benchmark, scan: scan() });
      assert.equal(result !== null, carded);
    });
  }

  test("the stored card's reuse boundary: within 0.01 once both are rounded to two decimals", () => {
    const rows = [
      [41.3, 41.31, true],
      [41.3, 41.29, true],
      [41.3, 41.305, true],
      [41.3, 41.32, false],
      [41.3, 41.315, false],
      [1.005, 1.02, true],
      [-41.3, -41.31, true],
      [41.3, Number.NaN, false],
    ];
    for (const [left, right, within] of rows) assert.equal(withinOneHundredth(left, right), within, `${left} ~ ${right}`);
  });

  test("rounding works on the shortest decimal text, half away from zero", () => {
    const rows = [
      [1.005, 2, 101n],
      [41.35, 1, 414n],
      [-41.35, 1, -414n],
      [0.05, 1, 1n],
      [1e21, 1, 10n ** 22n],
      [5e-7, 2, 0n],
      [Infinity, 1, null],
    ];
    for (const [value, decimals, units] of rows) assert.equal(decimalUnits(value, decimals), units, `${value}`);
  });

  test("a custom prompt gives the local badge and the custom limitation", () => {
    const result = card({ prompt: "Écris un haïku." });
    assert.equal(result.badge.label, "Mesure locale Kelvanor");
    assert.equal(result.protocol.public_aggregate_eligible, false);
    assert.equal(result.limitations[3], "Un prompt personnalisé n'est pas éligible aux comparaisons publiques standard.");
  });

  const shareLinks = [
    ["https://kelvanor.example/r/Ab_9-x", "https://kelvanor.example/r/Ab_9-x"],
    ["https://kelvanor.example/r/Ab?x=1", ""],
    ["https://kelvanor.example/r/Ab#top", ""],
    ["https://evil.example/r/Ab", ""],
    ["http://kelvanor.example/r/Ab", ""],
    ["https://kelvanor.example/r/", ""],
    ["https://kelvanor.exampleXcom/r/Ab", ""],
  ];
  for (const [link, expected] of shareLinks) {
    test(`share link ${link}`, () => {
      const result = card({}, { share_url: link, site_origin: "https://kelvanor.example" });
      assert.equal(result.links.shared_report, expected);
      assert.equal(result.assurance.revocable_public_link, expected !== "");
    });
  }

  test("the site origin setting moves both links", () => {
    const result = card({}, { site_origin: "https://service.test/", share_url: "https://service.test/r/x1" });
    assert.equal(result.links.product, "https://service.test/telecharger-scanner-ia-local");
    assert.equal(result.links.shared_report, "https://service.test/r/x1");
  });

  const systems = [
    ["Ubuntu 24.04", "Linux"],
    ["Darwin 23", "macOS"],
    ["", "OS non précisé"],
    ["Haiku R1", "Haiku R1"],
  ];
  for (const [osName, label] of systems) {
    test(`broad OS label for "${osName}"`, () => {
      const benchmark = exactBenchmark();
      const result = buildProofCard({ protocol: protocolOf(benchmark), benchmark, scan: scan({ os_name: osName }) });
      assert.equal(result.machine.os, label);
    });
  }

  test("offload is null when the allocation was not measured", () => {
    assert.equal(card({ runtime_evidence_source: "ollama_api" }).measurement.gpu_offload_percent, null);
    assert.equal(card({ runtime_processor: "cpu", runtime_gpu_offload_percent: 0 }).measurement.gpu_offload_percent, 0);
  });
});

describe("private machine comparison", () => {
  const cardA = sealed(card());
  const cardB = sealed(buildProofCard({
    protocol: protocolOf(exactBenchmark({ estimated_tokens_per_second: 50, load_duration_ms: 400 })),
    benchmark: exactBenchmark({ estimated_tokens_per_second: 50, load_duration_ms: 400 }),
    scan: scan({ gpu_name: "AMD Radeon RX 7800 XT" }),
  }));
  const compare = (a, b, owner = true) =>
    comparePrivateMachineProofCards({ card_a: a, card_b: b, integrity_a_verified: true, integrity_b_verified: true, owner_confirmed: owner, generated_at: "t" });

  test("two valid cards of one protocol give measured gaps, no winner", () => {
    const result = compare(cardA, cardB);
    assert.equal(result.status, "measured_difference");
    assert.deepEqual(result.blockers, []);
    const generation = result.metrics[0];
    assert.deepEqual([generation.delta, generation.delta_percent, generation.interpretation], [7.5, 17.6, "b_measured_faster"]);
    const load = result.metrics.find((m) => m.key === "load_duration_ms");
    assert.deepEqual([load.delta_percent, load.observed_faster_slot], [-50, "b"]);
    assert.equal(result.summary.statement, "Le débit de génération mesuré par la machine B est le plus élevé sur ce test exact.");
    assert.equal(result.summary.global_winner, false);
  });

  test("the same card twice is refused as identical", () => {
    const result = compare(cardA, cardA);
    assert.deepEqual(result.blockers, ["Les deux cartes sont identiques"]);
    assert.equal(result.status, "comparison_suspended");
    assert.deepEqual(result.metrics, []);
  });

  test("owner statement is required and integrity flags count only when exactly true", () => {
    const result = comparePrivateMachineProofCards({ card_a: cardA, card_b: cardB, integrity_a_verified: "true", integrity_b_verified: true });
    assert.deepEqual(result.blockers, ["Carte A : SHA-256 non vérifié", "Confirmez que vous contrôlez les deux machines et leurs exports"]);
  });

  test("different settings are named; equal settings in another order are not", () => {
    const other = structuredClone(cardB);
    other.protocol.settings = { ...other.protocol.settings, num_ctx: 4096 };
    assert.deepEqual(compare(cardA, other).blockers, ["réglages d'exécution différents"]);
    const reordered = structuredClone(cardB);
    reordered.protocol.settings = Object.fromEntries(Object.entries(reordered.protocol.settings).reverse());
    assert.deepEqual(compare(cardA, reordered).blockers, []);
  });

  const metricCases = [
    ["40 vs 41 is close", { tokens_per_second: [40, 41] }, "generation_tokens_per_second", [1, 2.5, 2.4, "measured_close", null]],
    ["offload 0 vs 100", { gpu_offload_percent: [0, 100] }, "gpu_offload_percent", [100, null, 100, "measured_difference", null]],
    ["offload absent", { gpu_offload_percent: [null, 100] }, "gpu_offload_percent", [null, null, null, "unavailable", null]],
    ["zero load time is unavailable", { load_duration_ms: [0, 100] }, "load_duration_ms", [null, null, null, "unavailable", null]],
    ["slower load on B", { load_duration_ms: [1000, 2000] }, "load_duration_ms", [1000, 100, 50, "a_measured_faster", "a"]],
  ];
  for (const [name, values, key, [delta, deltaPercent, gap, interpretation, slot]] of metricCases) {
    test(`metric: ${name}`, () => {
      const a = structuredClone(cardA);
      const b = structuredClone(cardB);
      for (const [member, [left, right]] of Object.entries(values)) {
        a.measurement[member] = left;
        b.measurement[member] = right;
      }
      const metric = compare(a, b).metrics.find((m) => m.key === key);
      assert.deepEqual(
        [metric.delta, metric.delta_percent, metric.relative_gap_percent, metric.interpretation, metric.observed_faster_slot],
        [delta, deltaPercent, gap, interpretation, slot],
      );
    });
  }

  const roundings = [
    [-1.5, 0, -2],
    [-0.25, 1, -0.3],
    [0.25, 1, 0.3],
    [2.675, 2, 2.67],
    [1.0005, 3, 1],
  ];
  for (const [value, decimals, expected] of roundings) {
    test(`rounds ${value} to ${decimals} decimals as ${expected}`, () => assert.equal(roundDecimals(value, decimals), expected));
  }

  test("card blockers come in their fixed order with the slot prefix", () => {
    const broken = structuredClone(cardA);
    delete broken.model.execution_mode;
    delete broken.protocol.execution_mode;
    broken.measurement.gpu_offload_percent = 104;
    broken.privacy.raw_prompt_included = true;
    broken.machine.token = "x";
    assert.deepEqual(privateMachineProofCardBlockers(broken, "b", true), [
      "Carte B : données interdites détectées",
      "Carte B : mode d'exécution absent",
      "Carte B : placement GPU hors limites",
      "Carte B : déclaration de confidentialité incompatible",
    ]);
  });

  test("upper-case digests are accepted as well formed", () => {
    const upper = structuredClone(cardA);
    upper.integrity.digest = upper.integrity.digest.toUpperCase();
    assert.deepEqual(privateMachineProofCardBlockers(upper, "a", true), []);
  });

  test("anything that is not a card is refused without throwing", () => {
    for (const value of [null, 3, "x", []]) {
      assert.ok(privateMachineProofCardBlockers(value, "a", true).includes("Carte A : schéma de carte invalide"));
    }
  });
});
