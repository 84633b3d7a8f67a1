// The status line at rest (one name per step of the analysis, and a result
// or a failure kept until the next message) and the prepare panel's
// recommended pack, built from the recommendation engine's own pack.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { RESTING_STATUS, restingStatusText, restingStatusUpdate } from "../../src/app/machine/resting-status.js";
import { packCard, usageProfileHead } from "../../src/app/journey/pack-card-text.js";
import { usageProfilePack } from "../../src/app/recommendation/recommendation-text.js";

describe("resting status", () => {
  const scan = { machine_key: "pc" };
  test("the texts follow the analysis: verdict, scan only, scan error, nothing yet", () => {
    const cases = [
      [{ scan, compatibility: { score: 80 } }, "Analyse prête : matériel et modèles détectés"],
      [{ scan, compatibility: { score: 80 }, compatibilityError: "Service injoignable" }, "Scan terminé : recommandations à charger"],
      [{ scan, compatibility: null }, "Scan terminé : recommandations à charger"],
      [{ scan, compatibility: null, analysisError: "délai dépassé" }, "Scan terminé : recommandations à charger"],
      [{ scan: null, compatibility: null, analysisError: "délai dépassé" }, "Analyse à relancer"],
      [{ scan: null, compatibility: null }, "Prêt à analyser ce PC"],
    ];
    for (const [facts, text] of cases) assert.equal(restingStatusText(facts), text, JSON.stringify(facts));
  });

  test("a resting text replaces only a resting text; a result or a failure stays until the next message", () => {
    const cases = [
      [{ text: "", failure: false }, RESTING_STATUS.idle, RESTING_STATUS.idle],
      [{ text: RESTING_STATUS.idle, failure: false }, RESTING_STATUS.scan, RESTING_STATUS.scan],
      [{ text: RESTING_STATUS.scan, failure: false }, RESTING_STATUS.scan, null],
      [{ text: "Test réussi", failure: false }, RESTING_STATUS.verdict, null],
      [{ text: "Analyse prête : matériel et modèles recommandés chargés", failure: false }, RESTING_STATUS.verdict, null],
      [{ text: "Analyse interrompue : délai dépassé", failure: true }, RESTING_STATUS.error, null],
      [{ text: RESTING_STATUS.idle, failure: true }, RESTING_STATUS.error, null],
    ];
    for (const [line, resting, next] of cases) assert.equal(restingStatusUpdate(line, resting), next, `${line.text} -> ${resting}`);
  });
});

describe("recommended pack", () => {
  const scan = { vram_gb: 24, ram_gb: 64 };
  const pack = (model, installed, benchmarked, key = "polyvalent") => usageProfilePack(key, { model, installed, benchmarked, scan });
  const uses = [
    { label: "Utiliser pour benchmark", attribute: "data-usage-pack", value: "benchmark" },
    { label: "Utiliser pour dialogue", attribute: "data-usage-pack", value: "chat" },
  ];
  test("the card's state, cells and buttons follow the pack's model", () => {
    const cases = [
      ["no model", pack("", false, false), "à préparer", "après scan", "Choisir un modèle : Lance le scan et charge les recommandations.", []],
      ["to install", pack("hermes3:8b", false, false), "à préparer", "hermes3:8b", "Installer le modèle du pack : hermes3:8b", [{ label: "Installer le pack", attribute: "data-install-model", value: "hermes3:8b" }]],
      ["installed", pack("hermes3:8b", true, false), "installé", "hermes3:8b", "Benchmarker le pack : hermes3:8b", [{ label: "Benchmarker le pack", attribute: "data-benchmark-model", value: "hermes3:8b" }]],
      ["measured", pack("hermes3:8b", true, true), "mesuré", "hermes3:8b", "Dialoguer avec le pack : hermes3:8b déjà mesuré", [{ label: "Retester le pack", attribute: "data-benchmark-model", value: "hermes3:8b" }]],
    ];
    for (const [name, value, state, model, action, modelButtons] of cases) {
      const card = packCard(value);
      assert.equal(card.title, "Pack conseillé", name);
      assert.equal(card.state, state, name);
      assert.equal(card.action, action, name);
      assert.deepEqual(card.cells, [
        ["Modèle", model],
        ["Test", "Raisonnement court"],
        ["Contexte", "Contexte 8k conseillé après benchmark."],
        ["Quantization", "Q4/Q5 selon qualité voulue, à valider au benchmark."],
      ], name);
      assert.deepEqual(card.buttons, [...uses, ...modelButtons], name);
      assert.equal(usageProfileHead(value).plan.state, state, name);
    }
  });

  test("the profile box names the profile, its model or that one is to choose, and the plan", () => {
    assert.deepEqual(usageProfileHead(pack("", false, false, "portable")), {
      title: "Portable · modèle à choisir",
      detail: "Vieux PC, laptop, faible VRAM ou CPU/RAM.",
      plan: { title: "Plan conseillé", action: "Choisir un modèle : Lance le scan et charge les recommandations.", state: "à préparer" },
    });
    assert.equal(usageProfileHead(pack("qwen3:0.6b", true, true, "portable")).title, "Portable · qwen3:0.6b");
    assert.equal(packCard(pack("qwen3:0.6b", true, true, "portable")).cells[1][1], "Question simple");
  });
});
