// The "Historique local" texts: the entry line, the whole list as Markdown
// and the comparison a catalogue refresh shows.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  historyEntryLine,
  localHistoryMarkdown,
  modelIdentity,
  newModelTitles,
  newUpgradeTitles,
  snapshotRefreshDeltaMarkdown,
  upgradeLabel,
} from "../../src/app/local-history/local-history-text.js";

const NOW = Date.UTC(2026, 11, 17, 7, 0, 0);
const fr = (ms) => new Date(ms).toLocaleString("fr-FR");

function record(id, extra = {}) {
  return {
    id,
    saved_at_ms: NOW - 1000,
    scan: { name: "PC Salon", cpu_name: "Ryzen 7", cpu_cores: 8, ram_gb: 32, vram_gb: 12, gpu_name: "RTX 4070", os_name: "Linux", os_version: "6.1" },
    compatibility: null,
    benchmark: null,
    ...extra,
  };
}

test("an entry shows the date, the score and only a measured rate", () => {
  const scored = record("a", {
    compatibility: { compatibility: { score: { score: 72 } } },
    benchmark: { model: "qwen3:8b", estimated_tokens_per_second: 41.5 },
  });
  assert.equal(historyEntryLine(scored, NOW), `${fr(NOW - 1000)} - score 72/100 - qwen3:8b 41,5 tok/s`);
  const zero = record("b", { benchmark: { estimated_tokens_per_second: 0 } });
  assert.equal(historyEntryLine(zero, NOW), `${fr(NOW - 1000)} - score non calculé`);
  assert.equal(historyEntryLine({ id: "c" }, NOW), `${fr(NOW)} - score non calculé`);
});

// Every form of the verdict's score the backend accepts, nested under
// `compatibility` or not: the saved diagnosis keeps its score in each.
test("an entry reads the score in every form the service answers it", () => {
  const cases = [
    ["nested, a number", { compatibility: { score: 62 } }],
    ["nested, an object", { compatibility: { score: { score: 62, label: "Bon" } } }],
    ["nested, top-level compatibility_score", { compatibility: { compatibility_score: 62 } }],
    ["flat, top-level compatibility_score", { compatibility_score: 62, summary: "ok" }],
    ["flat, a number", { score: 62 }],
    ["flat, an object", { score: { score: 62 } }],
  ];
  for (const [name, compatibility] of cases) {
    assert.equal(historyEntryLine(record(name, { compatibility }), NOW), `${fr(NOW - 1000)} - score 62/100`, name);
  }
  assert.equal(historyEntryLine(record("none", { compatibility: { compatibility: { score: "62" } } }), NOW), `${fr(NOW - 1000)} - score non calculé`);
});

test("the Markdown lists every record, the empty list in one line", () => {
  assert.equal(
    localHistoryMarkdown([], NOW),
    `# Historique local Kelvanor Local Tarvelo\n\n- Snapshots: 0\n- Généré: ${fr(NOW)}\n\nAucun diagnostic sauvegardé.`,
  );
  const full = record("snapshot-1", {
    compatibility: {
      compatibility: {
        score: 64,
        compatible: [{ name: "Qwen3", params: "8B" }],
        blocked: [{ name: "Llama", params: "70B" }],
        shopping_list: [{ component: "RAM" }, "SSD"],
      },
    },
    benchmark: { model: "qwen3:8b", estimated_tokens_per_second: 0 },
  });
  full.scan.installed_models = [{ model_name: "qwen3", model_tag: "8b" }];
  const many = Array.from({ length: 25 }, (_, i) => record(`s-${i}`));
  const text = localHistoryMarkdown([full, ...many], NOW);
  assert.ok(
    text.includes(
      [
        "## PC Salon",
        "",
        "- Snapshot: snapshot-1",
        `- Date: ${fr(NOW - 1000)}`,
        "- Score: 64/100",
        "- CPU: Ryzen 7 (8 coeurs)",
        "- RAM: 32 Go",
        "- GPU: RTX 4070",
        "- VRAM: 12 Go",
        "- OS: Linux 6.1",
        "- Ollama: Ollama non détecté",
        "- Modèles installés: qwen3:8b",
        "- Modèles conseillés: Qwen3 8B",
        "- Paliers bloqués: Llama 70B",
        "- Upgrades prioritaires: RAM, SSD",
        "- Benchmark: qwen3:8b - 0 tok/s estimés",
        "",
      ].join("\n"),
    ),
    text,
  );
  assert.equal(text.match(/^## /gm).length, 26, "every record, not only the eight shown");
  assert.ok(text.includes("- Modèles installés: aucun\n- Modèles conseillés: non calculés\n- Paliers bloqués: aucun"));
});

test("a refresh names new models by identity and new upgrades by label", () => {
  assert.equal(modelIdentity({ id: "Q", ollama: "qwen3:8b", model_name: "Qwen3", params: "" }), "q|qwen3:8b|qwen3");
  const cases = [
    [null, "upgrade"],
    ["RAM 64 Go", "RAM 64 Go"],
    [{ label: "GPU" }, "GPU"],
    [{ component: "SSD" }, "SSD"],
    [{ price: 3 }, "upgrade"],
  ];
  for (const [upgrade, label] of cases) assert.equal(upgradeLabel(upgrade), label);

  const previous = { score: 60, compatible: [{ name: "Qwen3", params: "8B" }], upgrades: ["RAM"] };
  const current = {
    score: { score: 70 },
    catalog_version: "2026.12",
    compatible: [{ name: "QWEN3", params: "8b" }, { name: "Mistral", params: "24B" }, {}],
    recommended_upgrades: ["RAM"],
    upgrades: ["RAM", { title: "GPU 16 Go" }],
  };
  assert.deepEqual(newModelTitles(previous, current), ["Mistral 24B"]);
  assert.deepEqual(newUpgradeTitles(previous, current), ["GPU 16 Go"]);
  const markdown = snapshotRefreshDeltaMarkdown(record("snapshot-9"), previous, current, NOW);
  assert.equal(
    markdown,
    [
      "# Actualisation catalogue Kelvanor",
      "",
      "- Date: 2026-12-17T07:00:00.000Z",
      "- Snapshot source: snapshot-9",
      "- Machine: PC Salon",
      "- Catalogue modèles: 2026.12",
      "- Catalogue upgrades: non communiqué",
      "- Score avant: 60/100",
      "- Score après: 70/100",
      "",
      "## Nouveaux modèles détectés",
      "",
      "- Mistral 24B",
      "",
      "## Nouveaux upgrades proposés",
      "",
      "- GPU 16 Go",
    ].join("\n"),
  );
  assert.ok(snapshotRefreshDeltaMarkdown({}, {}, {}, NOW).endsWith("- Aucun nouvel upgrade prioritaire par rapport au snapshot source."));
});
