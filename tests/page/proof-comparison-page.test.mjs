// The private comparison on the page: a card is verified before it may enter
// a slot, values are told in French, and the summary reads as Markdown.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { describe, test } from "node:test";
import * as engineModule from "../../src/modules/benchmark-proof-engine/core.js";
import {
  PRIVATE_MACHINE_CARD_MAX_BYTES,
  metricGapLine,
  privateMachineComparisonMarkdown,
  privateMachineMetricValue,
  slotLines,
  utf8Length,
  validateComparisonCard,
} from "../../src/app/proof/comparison-text.js";
import { exactBenchmark, protocolOf, scan, sealed } from "./support/proof-fixtures.mjs";

const engine = { ...engineModule };
const sha = async (text) => createHash("sha256").update(text, "utf8").digest("hex");
const check = (card, slot = "a") => validateComparisonCard(card, slot, { engine, digest: sha });

function card(benchmarkFields = {}, scanFields = {}) {
  const benchmark = exactBenchmark(benchmarkFields);
  const built = engine.buildProofCard({ protocol: protocolOf(benchmark), benchmark, scan: scan(scanFields) });
  return sealed(built);
}

function compare(a, b, owner = true) {
  return engine.comparePrivateMachineProofCards({
    card_a: a,
    card_b: b,
    integrity_a_verified: true,
    integrity_b_verified: true,
    owner_confirmed: owner,
    generated_at: "2026-12-17T00:00:00.000Z",
  });
}

describe("verifying a card", () => {
  const reseal = (change) => {
    const { integrity: _unused, ...body } = card();
    change(body);
    return sealed(body);
  };
  const cases = [
    ["a list", [], "Le JSON ne contient pas une carte de preuve"],
    ["null", null, "Le JSON ne contient pas une carte de preuve"],
    ["a constructor key deep inside", reseal((body) => (body.machine.nested = JSON.parse('{"constructor":1}'))), "Le JSON contient une clé interdite"],
    ["a parsed __proto__ key", JSON.parse('{"__proto__":{"x":1},"schema":"kelvanor.proof_card.v1"}'), "Le JSON contient une clé interdite"],
    ["another schema", { ...card(), schema: "kelvanor.proof_card.v2" }, "Schéma kelvanor.proof_card.v1 requis"],
    ["another canonicalization", { ...card(), integrity: { ...card().integrity, canonicalization: "x" } }, "Métadonnées SHA-256 absentes ou incompatibles"],
    ["a changed figure under the old digest", (() => {
      const kept = card();
      kept.measurement.tokens_per_second = 99;
      return kept;
    })(), "SHA-256 incohérent : la carte a été modifiée"],
    ["a forbidden key, sealed again", reseal((body) => (body.machine.hostname = "pc")), "Carte refusée par le contrôle de confidentialité : machine.hostname"],
    ["no execution mode at all", reseal((body) => {
      body.protocol.execution_mode = "";
      body.model.execution_mode = " ";
    }), "Carte antérieure à RC19 : exportez une carte fraîche avec le mode CPU/GPU"],
    ["no Ollama version", reseal((body) => (body.model.ollama_version = "")), "Carte incompatible : Carte A : version Ollama absente"],
  ];
  for (const [label, value, message] of cases) {
    test(label, async () => {
      await assert.rejects(check(value), (error) => {
        assert.equal(error.message, message);
        return true;
      });
    });
  }

  test("an upper-case digest verifies, and the answer is a copy", async () => {
    const original = card();
    const upper = { ...original, integrity: { ...original.integrity, digest: original.integrity.digest.toUpperCase() } };
    const verified = await check(upper, "b");
    assert.deepEqual(verified, upper);
    assert.notEqual(verified, upper);
  });

  test("the size limit counts UTF-8 bytes", () => {
    assert.equal(PRIVATE_MACHINE_CARD_MAX_BYTES, 524_288);
    assert.equal(utf8Length("é".repeat(262_144)), 524_288);
  });
});

describe("comparing", () => {
  test("the same card twice is suspended as identical, with no metric", () => {
    const same = card();
    const result = compare(same, same);
    assert.deepEqual(result.blockers, ["Les deux cartes sont identiques"]);
    assert.equal(result.status, "comparison_suspended");
    assert.deepEqual(result.metrics, []);
  });

  const metricCases = [
    ["generation 40 vs 41", { estimated_tokens_per_second: 40 }, { estimated_tokens_per_second: 41 }, 0, { delta: 1, delta_percent: 2.5, relative_gap_percent: 2.4, interpretation: "measured_close" }],
    ["generation 40 vs 50", { estimated_tokens_per_second: 40 }, { estimated_tokens_per_second: 50 }, 0, { delta_percent: 25, interpretation: "b_measured_faster", observed_faster_slot: "b" }],
    ["load 2000 vs 1000 ms", { load_duration_ms: 2000 }, { load_duration_ms: 1000 }, 2, { delta_percent: -50, interpretation: "b_measured_faster" }],
    ["offload 0 vs 100", { runtime_gpu_offload_percent: 0 }, { runtime_gpu_offload_percent: 100 }, 4, { delta_percent: null, relative_gap_percent: 100, interpretation: "measured_difference", observed_faster_slot: null }],
    ["offload absent on one card", { runtime_evidence_source: "" }, {}, 4, { interpretation: "unavailable", delta: null }],
  ];
  for (const [label, a, b, index, expected] of metricCases) {
    test(label, () => {
      const result = compare(card(a), card({ ...b, elapsed_ms: 2401 }));
      assert.equal(result.comparable, true, result.blockers.join(" · "));
      const metric = result.metrics[index];
      for (const [key, value] of Object.entries(expected)) assert.equal(metric[key], value, key);
    });
  }

  test("settings: num_ctx differs; the same members in another order do not", () => {
    const a = card({ tuning: { num_ctx: 4096 } });
    assert.ok(compare(a, card({ tuning: { num_ctx: 8192 }, elapsed_ms: 1 })).blockers.includes("réglages d'exécution différents"));
    const { integrity: _unused, ...body } = card({ tuning: { num_ctx: 4096 }, elapsed_ms: 1 });
    body.protocol.settings = Object.fromEntries(Object.entries(body.protocol.settings).reverse());
    const result = compare(a, sealed(body));
    assert.equal(result.comparable, true, result.blockers.join(" · "));
  });
});

describe("French values and texts", () => {
  const values = [
    [1234.56, "tok/s", "1\u202F234,6 tok/s"],
    [1234567, "ms", "1\u202F234\u202F567 ms"],
    [40, "tok/s", "40 tok/s"],
    [2.95, "tok/s", "3 tok/s"],
    [0.05, "points", "0,1 points"],
    [-12.25, "ms", "-12,3 ms"],
    [null, "ms", "n/a"],
    [Number.NaN, "ms", "n/a"],
  ];
  for (const [value, unit, expected] of values) {
    test(`${value} ${unit}`, () => assert.equal(privateMachineMetricValue(value, unit), expected));
  }

  test("gap lines", () => {
    assert.equal(metricGapLine({ interpretation: "a_measured_faster", relative_gap_percent: 12.5 }), "A mesurée plus rapide · écart 12.5 %");
    assert.equal(metricGapLine({ interpretation: "unavailable", relative_gap_percent: null }), "Écart non interprétable");
  });

  test("slot lines", () => {
    assert.deepEqual(slotLines("b", null), ["Machine B", "Carte requise", "Importe la carte exportée sur l'autre PC."]);
    const lines = slotLines("a", card());
    assert.equal(lines[0], "Machine A · SHA vérifié");
    assert.equal(lines[1], "NVIDIA GeForce RTX 4070 · 42,5 tok/s");
    assert.ok(lines[3].startsWith("native · Ollama 0.9.1 · auto · ") && lines[3].endsWith("…"), lines[3]);
  });

  test("Markdown of a comparable and a suspended result", () => {
    const comparable = privateMachineComparisonMarkdown(compare(card(), card({ estimated_tokens_per_second: 50 })));
    assert.ok(comparable.startsWith("# Comparaison privée de deux machines\n\n- État : Écart mesuré sur protocole identique\n"), comparable);
    assert.ok(comparable.includes("\n- Protocole : qwen3:4b · native · Ollama 0.9.1 · mode auto\n\n## Mesures\n\n- Génération : A 42,5 tok/s · B 50 tok/s\n"), comparable);
    assert.ok(comparable.endsWith("- Synchronisation implicite : aucune.\n\nProduit localement par Kelvanor Local Tarvelo."));
    const same = card();
    const suspended = privateMachineComparisonMarkdown(compare(same, same, false));
    assert.ok(suspended.includes("\n- Protocole : comparaison suspendue\n\n## Blocages\n\n- Confirmez que vous contrôlez les deux machines et leurs exports\n- Les deux cartes sont identiques\n"), suspended);
    assert.equal(privateMachineComparisonMarkdown(null), "");
  });
});
