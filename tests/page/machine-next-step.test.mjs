// The next step the page proposes: the primary action rows, the model of the
// moment, the journey's proof conditions and the action plan and pack.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { MACHINES, benchmark, ctxFor, entry, scan, verdict } from "./machine-fixtures.mjs";
import { primaryActionState, primaryBusyTexts } from "../../src/app/machine-panel/primary-action.js";
import {
  decisionStatusLabel,
  essentialJourneyState,
  modelOfMomentState,
  preferredModelCommand,
  proofBenchmarkFingerprint,
} from "../../src/app/verdict/moment.js";
import { actionPlan, buildDecisionPack, decisionPackMarkdown, shoppingListMarkdown } from "../../src/app/verdict/action-plan.js";
import { currentUpgradeImpact } from "../../src/app/twin/twin.js";

const catalog = [
  entry("Qwen3 test léger", "qwen3:0.6b", { params: "0.6B" }),
  entry("Hermes 3", "hermes3:8b", { params: "8B", vram_q4: 5 }),
  entry("Qwen 3", "qwen3:32b", { params: "32B", vram_q4: 20 }),
];
const installed = (...refs) => refs.map((ref) => ({ model_name: ref.split(":")[0], model_tag: ref.split(":")[1], runtime: "ollama" }));

describe("primary action, first matching row", () => {
  const flow = (fields) => ({ scanned: true, ollamaReady: true, testModel: "qwen3:0.6b", testModelInstalled: true, testBenchmarked: true, arenaDone: false, reportGenerated: false, ...fields });
  const cases = [
    ["scan error", null, { flow: flow({ scanned: false }) }, { analysisError: "x" }, "scan-retry"],
    ["no scan", null, { flow: flow({ scanned: false }) }, {}, "scan"],
    ["no Ollama", MACHINES.rtx3060(), { flow: flow({ ollamaReady: false }) }, {}, "install-ollama"],
    ["no test model", MACHINES.rtx3060(), { flow: flow({ testModelInstalled: false }) }, {}, "install-test-model"],
    ["CUDA blocked", MACHINES.rtx3060(), { flow: flow({ testBenchmarked: false }), runtimeReadiness: () => ({ key: "cuda-blocked" }) }, {}, "benchmark-test-cpu"],
    ["no benchmark", MACHINES.rtx3060(), { flow: flow({ testBenchmarked: false }) }, {}, "benchmark-test"],
    ["CPU only with a driver to fix", scan({ gpu_name: "NVIDIA GeForce RTX 3060", vram_gb: 12 }), { flow: flow({}), runtimeReadiness: () => ({ key: "cpu-only" }) }, {}, "open-gpu-driver"],
    ["recommended missing", MACHINES.rtx3060(), { flow: flow({}) }, {}, "install-recommended"],
    ["recommended installed", scan({ ...MACHINES.rtx3060(), installed_models: installed("hermes3:8b", "qwen3:0.6b") }), { flow: flow({}) }, {}, "benchmark-recommended"],
  ];
  for (const [name, machine, neighbours, extra, key] of cases) {
    test(name, () => {
      const ctx = ctxFor(machine, { compatibility: verdict({ model_recommendations: catalog }), neighbours, ...extra });
      assert.equal(primaryActionState(ctx).key, key);
    });
  }
  test("arena, then report, then save once the recommended model is measured", () => {
    const machine = scan({ ...MACHINES.rtx3060(), installed_models: installed("hermes3:8b", "qwen3:0.6b") });
    const values = { compatibility: verdict({ model_recommendations: catalog }), history: [benchmark("hermes3:8b"), benchmark("qwen3:0.6b")] };
    const base = { scanned: true, ollamaReady: true, testModel: "qwen3:0.6b", testModelInstalled: true, testBenchmarked: true };
    assert.equal(primaryActionState(ctxFor(machine, { ...values, neighbours: { flow: { ...base, arenaDone: false } } })).key, "arena");
    assert.equal(primaryActionState(ctxFor(machine, { ...values, neighbours: { flow: { ...base, arenaDone: true } } })).key, "report");
    assert.equal(primaryActionState(ctxFor(machine, { ...values, neighbours: { flow: { ...base, arenaDone: true, reportGenerated: true } } })).key, "save");
  });
});

describe("model of the moment", () => {
  test("on a constrained legacy machine the starter wins whatever the signals say", () => {
    const legacy = scan({ gpu_name: "NVIDIA GeForce GTX 1060", vram_gb: 6, ram_gb: 16 });
    const signals = { signals: { models: [{ key: "hermes", label: "Hermes / agents", count: 12 }] } };
    const moment = modelOfMomentState(ctxFor(legacy, { compatibility: verdict({ model_recommendations: catalog }), contentSignals: signals }));
    assert.equal(moment.ref, "qwen3:0.6b");
  });
  test("with 24 GB and the chat profile the starter loses and a 32B model may win", () => {
    const moment = modelOfMomentState(
      ctxFor(scan({ gpu_name: "RTX 3090", vram_gb: 24, ram_gb: 64 }), { compatibility: verdict({ model_recommendations: catalog }), profile: { key: "chat", label: "Dialogue" } }),
    );
    assert.notEqual(moment.ref, "qwen3:0.6b");
    assert.equal(moment.reason, "Choix issu du diagnostic et des modèles compatibles.");
  });
  test("a catalogue signal is named in the reason", () => {
    const signals = { signals: { models: [{ key: "hermes3", label: "Hermes 3 / Nous", count: 4 }] } };
    const moment = modelOfMomentState(ctxFor(MACHINES.rtx3060(), { compatibility: verdict({ model_recommendations: catalog }), contentSignals: signals }));
    assert.deepEqual([moment.ref, moment.reason], ["hermes3:8b", "Signal catalogue : Hermes 3 / Nous (4)."]);
  });
  test("without compatible models the card asks for a scan", () => {
    assert.deepEqual([modelOfMomentState(ctxFor(null)).title, modelOfMomentState(ctxFor(null)).ref], ["Après scan", ""]);
  });
  test("the preferred command uses WSL when only WSL Ollama runs", () => {
    const wsl = scan({ gpu_name: "RTX 3060", vram_gb: 12, runtimes: { ollama: { installed: false }, ollama_wsl: { installed: true } } });
    assert.equal(preferredModelCommand(ctxFor(wsl, { compatibility: verdict({ model_recommendations: catalog }) })).command, "wsl.exe ollama run hermes3:8b");
  });
});

describe("installed reference and fingerprint", () => {
  test("a catalogue model installed under an alias is offered under the installed reference", () => {
    const rows = [
      { installed: { model_name: "mistral", model_tag: "latest" }, catalogue: "mistral:7b", ref: "mistral:latest" },
      { installed: { model_name: "qwen3", model_tag: "8b" }, catalogue: "qwen3:8b", ref: "qwen3:8b" },
      { installed: { model_name: "qwen3", model_tag: "14b" }, catalogue: "qwen3:8b", ref: "qwen3:8b" },
    ];
    for (const { installed, catalogue, ref } of rows) {
      const machine = scan({ gpu_name: "RTX 3090", vram_gb: 24, ram_gb: 64, installed_models: [installed] });
      const compatibility = verdict({ model_recommendations: [entry("Modèle", catalogue, { vram_q4: 6 })] });
      const preferred = preferredModelCommand(ctxFor(machine, { compatibility }));
      assert.deepEqual([preferred.ref, preferred.command], [ref, `ollama run ${ref}`], catalogue);
    }
  });

  test("the fingerprint trims and lowers the model and adds no tag", () => {
    const machine = scan({ machine_key: "mk-1" });
    const run = benchmark(" Qwen3 ", { machine_key: "mk-1", created_at_ms: 7, estimated_tokens_per_second: 41.3, elapsed_ms: 900, runtime: "native" });
    assert.equal(proofBenchmarkFingerprint(run, ctxFor(machine)), "mk-1|qwen3|7|41.3|900||native|");
    assert.equal(proofBenchmarkFingerprint({ ...run, machine_key: "other" }, ctxFor(machine)), "");
  });
});

describe("journey", () => {
  const action = { label: "Préparer le benchmark", status: "Ouvre le préflight.", command: "benchmark-test", model: "qwen3:0.6b" };
  const proofRun = (machineKey) =>
    benchmark("hermes3:8b", {
      machine_key: machineKey,
      benchmark_protocol_v2: { binding: { prompt_sha256: "a".repeat(64), runtime: "ollama", ollama_version: "0.9" } },
      proof_card_v1: { model: { reference: "hermes3:8b", runtime: "ollama" } },
    });
  test("a benchmark measured on another machine never completes the test step", () => {
    const journey = essentialJourneyState(action, ctxFor(MACHINES.rtx3060(), { benchmark: proofRun("local-another") }));
    assert.equal(journey.test.complete, false);
    assert.equal(journey.activeStep, 2);
  });
  test("the test step names the model its button installs, once", () => {
    // The catalogue recommends hermes3:8b; the button installs the test model.
    const values = { compatibility: verdict({ model_recommendations: catalog }), neighbours: { flow: { scanned: true, ollamaReady: true, testModel: "qwen3:0.6b", testModelInstalled: false } } };
    const ctx = ctxFor(scan({ ...MACHINES.rtx3060(), installed_models: [] }), values);
    const install = primaryActionState(ctx);
    assert.equal(install.model, "qwen3:0.6b");
    const step = essentialJourneyState(install, ctx).test;
    assert.equal(step.model, "qwen3:0.6b");
    assert.equal(step.detail, "qwen3:0.6b vérifie que téléchargement, lancement et benchmark fonctionnent.");
    assert.equal(essentialJourneyState(action, ctx).test.detail, "qwen3:0.6b · Ouvre le préflight.");
    assert.equal(essentialJourneyState({ ...action, model: "" }, ctx).test.detail, "hermes3:8b · Ouvre le préflight.");
  });
  test("a kept proof neither copied nor shared stays Prête; copied it is Conservée", () => {
    const machine = MACHINES.rtx3060();
    const run = proofRun(machine.machine_key);
    const fingerprint = [machine.machine_key, "hermes3:8b", run.created_at_ms, 42.5, 1800, "a".repeat(64), "ollama", "0.9"].join("|");
    const kept = (copied) => ctxFor(machine, { benchmark: run, neighbours: { keptProof: { fingerprint, copied, shared: false } } });
    assert.equal(essentialJourneyState(action, kept(false)).proof.state, "Prête");
    assert.equal(essentialJourneyState(action, kept(true)).proof.state, "Conservée");
    assert.equal(essentialJourneyState(action, kept(true)).test.detail, "hermes3:8b · 42,5 tok/s · ollama");
  });
  test("a proven benchmark of another model completes the test step while the starter is still missing", () => {
    // hermes3:8b installed and measured; the starter qwen3:0.6b is not installed.
    const machine = scan({ ...MACHINES.rtx3060(), installed_models: installed("hermes3:8b") });
    const flow = { scanned: true, ollamaReady: true, testModel: "qwen3:0.6b", testModelInstalled: false, testBenchmarked: false };
    const values = { compatibility: verdict({ model_recommendations: catalog }), neighbours: { flow } };
    const next = primaryActionState(ctxFor(machine, values));
    assert.equal(next.key, "install-test-model");

    const proven = essentialJourneyState(next, ctxFor(machine, { ...values, benchmark: proofRun(machine.machine_key) }));
    assert.deepEqual(
      [proven.test.complete, proven.test.state, proven.test.label, proven.test.command, proven.test.model, proven.activeStep],
      [true, "Mesuré", "Retester ce modèle", "benchmark-recommended", "hermes3:8b", 3],
    );
    // A result without its proof block proves nothing yet: the step follows the primary action.
    const { benchmark_protocol_v2: _, ...bare } = proofRun(machine.machine_key);
    const unproven = essentialJourneyState(next, ctxFor(machine, { ...values, benchmark: bare }));
    assert.deepEqual([unproven.test.complete, unproven.test.label, unproven.test.command], [false, "Installer le modèle de test", "install-test-model"]);
  });
  test("unknown decision statuses read with blanks", () => {
    assert.equal(decisionStatusLabel("new_status"), "new status");
    assert.equal(decisionStatusLabel("no_change"), "configuration suffisante");
  });
});

describe("action plan and decision pack", () => {
  test("score 85 without blocked, new or upgrades: test the best model, then capitalise", () => {
    const machine = scan({ ...MACHINES.rtx3060(), installed_models: installed("qwen3:0.6b") });
    const ctx = ctxFor(machine, { compatibility: verdict({ score: 85, model_recommendations: catalog }) });
    assert.deepEqual(actionPlan(ctx).map((a) => a.title), ["Tester le meilleur modèle compatible", "Capitaliser"]);
  });
  test("a no_buy twin run keeps the machine and empties upgrades and links in both texts", () => {
    const machine = MACHINES.rtx3060();
    const ctx = ctxFor(machine, {
      compatibility: verdict({ upgrades: [{ name: "RTX 3090", effects: { vram_gb: 24 } }] }),
      twinRun: { binding: { machine_key: machine.machine_key }, decision: { key: "no_buy" } },
    });
    const titles = actionPlan(ctx).map((a) => a.title);
    assert.ok(titles.includes("Conserver la machine") && !titles.includes("Upgrade prioritaire"));
    const pack = buildDecisionPack(ctx);
    assert.deepEqual([pack.upgrades, pack.buying_links, pack.purchases_suppressed_by_digital_twin], [[], [], true]);
    assert.match(decisionPackMarkdown(pack, ctx, currentUpgradeImpact(ctx)), /- Digital Twin : le scénario actif ne justifie aucun achat\.\n[\s\S]*- Aucun lien d'achat : le scénario actif est classé no_buy\./);
    assert.match(shoppingListMarkdown(pack), /1\. N'achetez rien pour ce scénario/);
    assert.match(shoppingListMarkdown(pack), /- Aucun lien d'achat tant que le scénario reste no_buy\./);
  });
  test("a text upgrade keeps its text with empty details; an unsynced machine says so", () => {
    const ctx = ctxFor(MACHINES.rtx3060(), { compatibility: verdict({ upgrades: ["SSD NVMe 2 To"] }) });
    const pack = buildDecisionPack(ctx);
    assert.deepEqual(pack.upgrades, [{ label: "SSD NVMe 2 To", reason: "", price: "", guide: "", avoid: "" }]);
    assert.match(decisionPackMarkdown(pack, ctx, currentUpgradeImpact(ctx)), /- Machine compte: non synchronisee/);
  });
  test("the pack's upgrade impact is the one its caller brings", () => {
    const ctx = ctxFor(MACHINES.rtx3060(), { compatibility: verdict({ upgrades: ["SSD NVMe 2 To"] }) });
    const impact = { current_vram_gb: 12, next_vram_gb: 24, current_ram_gb: 32, next_ram_gb: 64, unlocked: [{ title: "Llama 70B" }] };
    const text = decisionPackMarkdown(buildDecisionPack(ctx), ctx, impact);
    assert.match(text, /## Impact upgrade prioritaire\n\n- VRAM: 12 Go -> 24 Go\n- RAM: 32 Go -> 64 Go\n- Debloque: Llama 70B\n/);
  });
  test("object upgrades get absolute guides; blocked entries read their need", () => {
    const ctx = ctxFor(MACHINES.rtx3060(), {
      compatibility: verdict({ upgrades: [{ name: "RTX 3090", reason: "24 Go", guide_url: "/blog/x", effects: { vram_gb: 24 } }], blocked_next: [{ name: "Llama 70B", vram_q4: 40 }] }),
    });
    const pack = buildDecisionPack(ctx);
    assert.equal(pack.upgrades[0].guide, "https://kelvanor.example/blog/x");
    assert.ok(actionPlan(ctx).some((a) => a.text === "Llama 70B demande environ 40 Go VRAM en Q4."));
  });
});

describe("the primary button while its action runs", () => {
  test("names the action that runs, and the scan only for the scan", () => {
    const rows = [
      [{ command: "analyze", model: "" }, "Analyse en cours...", "détection matériel et modèles"],
      [{ command: "scan", model: "" }, "Analyse en cours...", "détection matériel et modèles"],
      [{ command: "install-test", model: "qwen3:0.6b" }, "Téléchargement en cours...", "installation de qwen3:0.6b"],
      [{ command: "install-recommended", model: "llama3.2:1b" }, "Téléchargement en cours...", "installation de llama3.2:1b"],
      [{ command: "arena", model: "" }, "Arena en cours...", "comparaison des modèles installés"],
      [{ command: "report", model: "" }, "Rapport en cours...", "rapport final local"],
    ];
    for (const [work, label, detail] of rows) assert.deepEqual(primaryBusyTexts(work), { label, detail }, work.command);
  });
});
