// The readiness report built from page facts: its title, status and next
// actions for each stage of the journey, its Markdown (never a blank line,
// the trend delta's sign), the summary, and the passport's source revision
// that tells a passport gone stale.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { canonicalJson } from "../../src/modules/benchmark-proof-engine/canonical.js";
import { buildReadinessReport, readinessArenaRecord } from "../../src/app/readiness/report.js";
import { readinessArenaLabel, readinessMarkdown, readinessSummaryText, trendLine } from "../../src/app/readiness/report-text.js";
import { readinessFigures } from "../../src/app/readiness/panel-text.js";
import {
  capabilityPassportIsCurrent,
  capabilityPassportSourceRevision,
  capabilityPassportSummary,
} from "../../src/app/readiness/passport-state.js";

const LABELS = { ram: "32 Go", gpu: "GeForce RTX 3060", vram: "12 Go", ollama: "0.6.2" };
const SCAN = { machine_key: "mk-1", name: "Ryzen / RTX", cpu_name: "Ryzen 7", os_name: "Linux", os_version: "6.1", ram_gb: 32, vram_gb: 12 };
const ALL = { scanned: true, ollamaReady: true, modelReady: true, benchmarkReady: true, chatReady: false, arenaReady: false, promptReady: false };
const REMEDIATION = { runtime: { driver_intelligence: { remediation: { recommended: true } } } };
const NO_REMEDIATION = { runtime: { driver_intelligence: { backend: { label: "CUDA", ollama_support_tier: "supporté" }, remediation: { recommended: false } } } };

function report(overrides = {}) {
  const { flags = ALL, status = "rapport prêt", runtime = "ready", recommended = {}, ...rest } = overrides;
  return buildReadinessReport({
    now: Date.UTC(2026, 11, 17, 8, 0, 0),
    flow: { flags, status, testModel: "qwen3:0.6b", recommended },
    scan: flags.scanned ? SCAN : null,
    runtime: { key: runtime, label: "Runtime", detail: "détail", tone: "ok" },
    machineLabels: LABELS,
    ...rest,
  });
}

describe("readiness title, status and next actions", () => {
  const cases = [
    {
      name: "before any scan",
      input: { flags: {}, status: "scan requis", runtime: "unscanned" },
      title: "Matériel détecté, Ollama à préparer",
      status: "scan requis",
      next: ["Scanner la machine."],
    },
    {
      name: "CPU only with a driver to fix",
      input: { runtime: "cpu-only", doctor: REMEDIATION, flags: { ...ALL, chatReady: true, promptReady: true } },
      title: "IA locale validée en CPU · pilote GPU à vérifier",
      status: "CPU prêt · pilote GPU à vérifier",
      next: ["Ouvrir la page officielle du pilote, vérifier la version, puis relancer le benchmark automatique."],
    },
    {
      name: "CPU only, no driver fault claimed",
      input: { runtime: "cpu-only", doctor: NO_REMEDIATION, flags: { ...ALL, chatReady: true, promptReady: true } },
      title: "IA locale validée en CPU · backend GPU à mesurer",
      status: "CPU prêt · accélération GPU non validée",
      next: ["Consulter Runtime & Driver Intelligence : CUDA reste supporté, sans défaut pilote affirmé."],
    },
    {
      name: "CUDA blocked",
      input: { runtime: "cuda-blocked", status: "benchmark à lancer", flags: { ...ALL, benchmarkReady: false } },
      title: "Modèle prêt, accélération GPU bloquée",
      status: "benchmark à lancer",
      next: ["Lancer le benchmark qwen3:0.6b."],
    },
    {
      name: "ready with a second model to install, a score of 82",
      input: {
        compatibility: { compatibility: { score: { score: 82 } } },
        flags: { ...ALL, chatReady: true, arenaReady: true, promptReady: true },
        recommended: { ref: "mistral:7b", installed: false },
      },
      title: "Machine prête pour l'IA locale",
      status: "prêt",
      next: ["Installer le deuxième modèle recommandé : mistral:7b.", "Sauvegarder dans Sarvolen, exporter Obsidian ou comparer d'autres modèles dans l'Arena."],
    },
    {
      name: "Ollama missing on a strong machine",
      input: { runtime: "missing", status: "Ollama requis", compatibility: { score: 85 }, flags: { scanned: true } },
      title: "Matériel très solide, Ollama à préparer",
      status: "Ollama requis",
      next: ["Installer Ollama puis relancer le scan."],
    },
  ];
  for (const { name, input, title, status, next } of cases) {
    test(name, () => {
      const built = report(input);
      assert.equal(built.title, title);
      assert.equal(built.status, status);
      assert.deepEqual(built.next, next);
      assert.equal(built.ready, title === "Machine prête pour l'IA locale");
    });
  }

  test("a benchmark of a model since removed is historical", () => {
    const benchmark = { model: "llama3:8b", success: true, estimated_tokens_per_second: 31.5, elapsed_ms: 900 };
    const historical = report({ benchmark, benchmarkModelInstalled: false });
    assert.equal(historical.benchmark_status, "historical_model_absent");
    assert.match(readinessMarkdown(historical), /^- Benchmark historique, modèle absent du scan actuel: llama3:8b - 31,5 tok\/s - 900 ms/m);
    assert.equal(report({ benchmark, benchmarkModelInstalled: true }).benchmark_status, "current");
    assert.equal(report().benchmark_status, "missing");
  });

  test("a no_buy twin suppresses upgrades and buying links", () => {
    const twin = { decision: { key: "no_buy", label: "Ne pas acheter" }, compatibility: { status: "ok", confidence: "haute" }, cost: { min: 0, max: 0 } };
    const built = report({ twin, purchasesSuppressed: true, upgrades: ["GPU 16 Go"], buyingLinks: [{ title: "Guide" }] });
    assert.deepEqual(built.upgrades, []);
    assert.deepEqual(built.buying_links, []);
    assert.match(readinessMarkdown(built), /^- Aucun achat prioritaire: mesurer davantage avant d'acheter\.$/m);
    const buying = report({ upgrades: ["GPU 16 Go", { label: "RAM 64 Go", price_range_eur: "150-200" }] });
    assert.deepEqual(
      buying.upgrades.map(({ title, reason }) => [title, reason]),
      [
        ["GPU 16 Go", ""],
        ["RAM 64 Go", "150-200"],
      ],
    );
  });
});

describe("readiness markdown", () => {
  const explainer = {
    primary: { label: "Goulot non mesuré", confidence: "none" },
    unknowns: ["Placement CPU/GPU inconnu.", "Débit inconnu."],
    purchase: { headline: "Ne rien acheter avant la mesure", summary: "Mesure requise." },
  };

  test("has no blank line and leaves no trace of absent lines", () => {
    const markdown = readinessMarkdown(report({ flags: {}, runtime: "unscanned", explainer }));
    assert.doesNotMatch(markdown, /\n\s*\n/);
    assert.match(markdown, /^- Aucun benchmark lancé\.$/m);
    assert.match(markdown, /^- Décision mesurée: mesure requise\.$/m);
    assert.deepEqual(markdown.match(/^- Inconnu: .*$/gm), ["- Inconnu: Placement CPU/GPU inconnu.", "- Inconnu: Débit inconnu."]);
    assert.doesNotMatch(markdown, /Réponse:|Deuxième modèle recommandé|Rapport partagé|### Signaux/);
  });

  for (const [delta, suffix] of [
    [4.2, " · +4,2 %."],
    [-12, " · -12 %."],
    [null, "."],
  ]) {
    test(`trend delta ${delta}`, () => {
      assert.equal(trendLine({ trend: { label: "Performance locale stable", delta_percent: delta } }), `- Tendance: Performance locale stable${suffix}`);
    });
  }

  test("a running bridge, a passport and a share address reach the texts", () => {
    const built = report({
      passportSummary: { digest: "ab".repeat(32) },
      bridge: { running: true, expires_at_ms: Date.UTC(2026, 11, 17, 9, 0, 0) },
      shareUrl: "https://kelvanor.example/r/abc",
      accountReady: true,
    });
    const markdown = readinessMarkdown(built);
    assert.match(markdown, /^- Instantané de capacités IA: checksum SHA-256 (ab){32}$/m);
    assert.match(markdown, /^- Passerelle locale: active en lecture seule jusqu'à 2026-12-17T09:00:00\.000Z$/m);
    assert.match(markdown, /^- Machine synchronisée: /m);
    const summary = readinessSummaryText(built).split("\n");
    assert.equal(summary.length, 22);
    assert.equal(summary[17], "Passerelle locale: active · 127.0.0.1 · lecture seule");
    assert.equal(summary[21], "Rapport partagé: https://kelvanor.example/r/abc");
  });
});

describe("readiness arena", () => {
  const run = {
    protocol: "kelvanor.arena.objective.v1",
    results: [{ model: "qwen3:4b", arena_objective: { score: 71, passed_count: 5, total_count: 7 } }, { model: "phi4" }],
  };
  const winners = {
    compromise: { model: "qwen3:4b" },
    recommended: { model: "qwen3:4b" },
    fastest: { model: "phi4", estimated_tokens_per_second: 55 },
    code: { model: "qwen3:4b" },
    successful_count: 2,
    failed_count: 0,
  };
  const record = readinessArenaRecord(run, winners, (entry, profile) => (profile === "compromise" ? 71 : 60));

  test("record and label", () => {
    assert.equal(record.objective, true);
    assert.equal(record.fastest_tps, 55);
    assert.equal(record.assistant, "");
    assert.equal(record.assistant_score, 0);
    assert.deepEqual(record.proof_results.map((entry) => [entry.model, entry.checks, entry.score]), [
      ["qwen3:4b", "5/7", 71],
      ["phi4", null, null],
    ]);
    assert.equal(readinessArenaLabel({ arena: record }), "preuve objective v1 · rapide phi4 · code qwen3:4b · compromis qwen3:4b (71/100)");
    assert.equal(readinessArenaLabel({ arena: null }), "Arena locale non lancée");
  });

  test("a run nobody won reads the same everywhere, never a winner nor 'not launched'", () => {
    const none = readinessArenaRecord(run, { successful_count: 0, failed_count: 0 }, () => 0);
    const report = { arena: none };
    assert.equal(readinessArenaLabel(report), "Arena terminée sans gagnant");
    const figure = readinessFigures(report).find(([label]) => label === "Comparaison Arena");
    assert.deepEqual(figure, ["Comparaison Arena", "Arena terminée sans gagnant", "Aucun modèle n'a validé de preuve objective"]);
    assert.deepEqual(readinessFigures({ arena: null }).find(([label]) => label === "Comparaison Arena").slice(1), ["À comparer", "Compare au moins deux modèles installés"]);
  });
});

describe("passport source revision", () => {
  const base = {
    scan: { ...SCAN, installed_models: [{ name: "qwen3", tag: "0.6b" }, { name: "llama3" }] },
    release: { app_version: "0.1.1", build_id: "b-1" },
    latestBenchmark: { created_at_ms: 5, model: "qwen3:0.6b" },
  };

  test("21 parts, absent documents as an empty object", () => {
    const parts = capabilityPassportSourceRevision(base, canonicalJson).split("|");
    assert.equal(parts.length, 21);
    assert.deepEqual(parts.slice(0, 6), ["mk-1", "0.1.1", "b-1", "5", "qwen3:0.6b", "{}"]);
    assert.equal(parts[19], "llama3,qwen3:0.6b");
    assert.equal(capabilityPassportSourceRevision({}, canonicalJson).split("|")[0], "unscanned");
  });

  test("a new recommendation or arena run makes the passport stale", () => {
    const revision = capabilityPassportSourceRevision(base, canonicalJson);
    const passport = { schema: "kelvanor.ai_capability_passport.v1", source_revision: revision, binding: { machine_key: "mk-1" }, integrity: { digest: "d" } };
    assert.equal(capabilityPassportIsCurrent(passport, revision, base.scan), true);
    for (const change of [{ recommendationRun: { created_at_ms: 9 } }, { arenaRun: { id: "arena-2" } }]) {
      const after = capabilityPassportSourceRevision({ ...base, ...change }, canonicalJson);
      assert.notEqual(after, revision);
      assert.equal(capabilityPassportIsCurrent(passport, after, base.scan), false);
      assert.equal(capabilityPassportSummary(passport, false), null);
    }
    assert.equal(capabilityPassportIsCurrent(passport, revision, { machine_key: "other" }), false);
    assert.equal(capabilityPassportSummary(passport, true).digest, "d");
    assert.equal(capabilityPassportSummary(passport, true).upgrade_digital_twin_decision, "not_simulated");
  });
});
