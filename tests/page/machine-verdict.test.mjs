// Reading the maker's verdict and the machine labels: score bands, fallback
// texts, encouragement rows, ranking, blocking, the recommended model and
// the upgrades and guides that stay after filtering.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { MACHINES, benchmark, ctxFor, entry, scan, verdict } from "./machine-fixtures.mjs";
import {
  effectiveModelMemory,
  fallbackVerdict,
  machineEncouragement,
  ollamaRuntimeLabel,
  runtimeVersionNumber,
  ollamaRuntimeShortLabel,
  readableAnalysisError,
  runtimeSummaryLabel,
  scoreLabel,
  scoreTone,
} from "../../src/app/machine/scan-facts.js";
import {
  actionability,
  buildBuyingLinks,
  effectiveUpgrades,
  orderedCompatible,
  splitBlocked,
  topRecommendedModel,
  usableRef,
  verdictOf,
  verdictScore,
  verdictText,
} from "../../src/app/verdict/verdict.js";

const gtx1060 = () => scan({ gpu_name: "NVIDIA GeForce GTX 1060 6GB", gpu_vendor: "NVIDIA", vram_gb: 6, ram_gb: 16 });
const noBuyRun = (machineKey) => ({ binding: { machine_key: machineKey }, decision: { key: "no_buy" } });

describe("verdict members are read defensively", () => {
  const cases = [
    ["score number", { score: 72 }, 72, ""],
    ["score object", { score: { score: 61, label: "Assez bon" } }, 61, "Assez bon"],
    ["compatibility_score fallback", { compatibility_score: 44 }, 44, ""],
    ["score of wrong type", { score: "90", summary: "ok" }, null, "ok"],
    ["verdict text order", { verdict: "v", recommendation: "r" }, null, "v"],
  ];
  for (const [name, value, score, textValue] of cases) {
    test(name, () => {
      assert.equal(verdictScore(value), score);
      assert.equal(verdictText(value), textValue);
    });
  }
  test("the reply itself is the verdict when it has no compatibility member", () => {
    assert.deepEqual(verdictOf({ score: 3 }), { score: 3 });
    assert.deepEqual(verdictOf(null), {});
  });
});

describe("score bands", () => {
  const cases = [
    [80, MACHINES.rtx3060(), "ok", "Très solide"],
    [55, MACHINES.rtx3060(), "warn", "Correct"],
    [54, scan({ gpu_name: "NVIDIA GeForce GTX 1080", vram_gb: 8 }), "bad", "Ancien mais utile"],
    [54, MACHINES.rtx3060(), "bad", "Limité"],
    [85, MACHINES.rtx3060(), "ok", "Excellent"],
    [34, MACHINES.rtx3060(), "bad", "À upgrader"],
    [null, MACHINES.rtx3060(), "neutral", "À vérifier"],
  ];
  for (const [score, machine, tone, label] of cases) {
    test(`${score} on ${machine.gpu_name}`, () => {
      assert.equal(scoreTone(score), tone);
      assert.equal(scoreLabel(score, machine), label);
    });
  }
});

describe("machine texts", () => {
  test("fallback verdict: first matching row", () => {
    assert.match(fallbackVerdict(scan({ vram_gb: 24 })), /^Machine tres solide/);
    assert.match(fallbackVerdict(MACHINES.unified96()), /^Machine mémoire unifiée très intéressante/);
    assert.match(fallbackVerdict(MACHINES.unified64()), /^Bonne machine à mémoire unifiée/);
    assert.match(fallbackVerdict(MACHINES.rtx3060()), /^Bon ticket d'entree/);
    assert.match(fallbackVerdict(MACHINES.noGpu()), /^Machine limitee/);
  });

  const encouragement = [
    ["no scan", null, "Diagnostic à lancer"],
    ["GPU unproven", MACHINES.noGpu(), "GPU à confirmer"],
    ["1080 Ti before its VRAM row", MACHINES.gtx1080ti(), "Ancien GPU encore intéressant"],
    ["24 GB", MACHINES.rx7900xtx(), "Grosse marge VRAM"],
    ["12 GB", MACHINES.rtx3060(), "Bon ticket d'entrée"],
    ["6 GB", gtx1060(), "GPU limité mais exploitable"],
    ["no VRAM, 32 GB RAM", scan({ gpu_name: "Intel UHD Graphics", vram_gb: 0, ram_gb: 32 }), "CPU/RAM à tester"],
    ["no VRAM, 8 GB RAM", scan({ gpu_name: "Intel UHD Graphics", vram_gb: 0, ram_gb: 8 }), "Départ possible en léger"],
  ];
  for (const [name, machine, title] of encouragement) {
    test(`encouragement: ${name}`, () => assert.equal(machineEncouragement(machine).title, title));
  }
  test("big VRAM with little free storage names storage as the blocker", () => {
    assert.equal(machineEncouragement(scan({ vram_gb: 24, gpu_name: "RTX 3090", storage_free_gb: 40 })).blocker, "Surveille surtout le stockage disponible pour les gros modèles.");
  });

  test("analysis errors lose user folders, collapse spaces and are cut", () => {
    assert.equal(readableAnalysisError("échec  lecture C:\\Users\\marie\\AppData\\x.json\n ici"), "échec lecture dossier utilisateur ici");
    assert.equal(readableAnalysisError("open /home/bob/.local/share/k failed"), "open dossier utilisateur failed");
    assert.equal(readableAnalysisError(""), "Le système n'a pas répondu dans le délai prévu.");
    assert.equal(Array.from(readableAnalysisError("é".repeat(400))).length, 220);
  });

  test("effective model memory of unified machines is a prudent floor", () => {
    assert.equal(effectiveModelMemory(MACHINES.unified64()), 24);
    assert.equal(effectiveModelMemory(MACHINES.unified96()), 36);
    assert.equal(effectiveModelMemory(scan({ unified_memory: true, ram_gb: 16, vram_gb: 2 })), 2);
    assert.equal(effectiveModelMemory(MACHINES.rtx3060()), 12);
  });

  test("runtime labels: main runtime, extras and the WSL-only case", () => {
    const wslOnly = scan({
      runtimes: { ollama: { installed: false }, ollama_wsl: { installed: true, version: null }, wsl: { installed: true }, docker: { installed: true } },
      installed_models: [{ model_name: "qwen3", model_tag: "0.6b", runtime: "ollama-wsl" }],
    });
    assert.equal(ollamaRuntimeLabel(wslOnly), "Ollama WSL installé + Docker");
    assert.equal(ollamaRuntimeShortLabel(wslOnly), "WSL prêt · Ollama WSL · Docker");
    assert.equal(runtimeSummaryLabel(wslOnly), "Ollama WSL");
    const both = scan({ runtimes: { ollama_wsl: { installed: true }, wsl: { installed: true } }, installed_models: [{ model_name: "a", runtime: "ollama-wsl" }] });
    assert.equal(ollamaRuntimeLabel(both), "Ollama 0.9.0 + Ollama WSL");
    assert.equal(runtimeSummaryLabel(both), "Ollama WSL · Windows prêt");
    assert.equal(runtimeSummaryLabel(scan({ runtimes: { ollama: { installed: false }, wsl: { installed: true } } })), "WSL détecté, Ollama absent");
  });

  test("a runtime's version is read out of its CLI's line", () => {
    const cases = [
      ["ollama version is 0.6.2", "0.6.2"],
      ["ollama version is 0.6.2\nWarning: client version is 0.5.1", "0.6.2"],
      ["0.31.1-demo", "0.31.1-demo"],
      ["ollama version is", ""],
      ["", ""],
      [null, ""],
    ];
    for (const [line, version] of cases) assert.equal(runtimeVersionNumber(line), version, String(line));
    const raw = scan({ runtimes: { ollama: { installed: true, version: "ollama version is 0.6.2" }, docker: { installed: true } } });
    assert.equal(ollamaRuntimeLabel(raw), "Ollama 0.6.2 + Docker");
    const bare = scan({ runtimes: { ollama: { installed: true, version: "ollama" } } });
    assert.match(ollamaRuntimeLabel(bare), /^Ollama \S+ installé$/);
  });
});

describe("usable references", () => {
  const ctx = ctxFor(MACHINES.rtx3060());
  const cases = [
    ["plain reference", entry("Qwen", "Qwen3:8B"), "qwen3:8b", "Pilotable dans l'app"],
    ["command without prefix", { name: "Mistral", command: "wsl.exe ollama run mistral:7b" }, "mistral:7b", "Pilotable dans l'app"],
    ["legacy hermes name", entry("Hermes", "nous-hermes2theta-llama3-8b:q4"), "hermes3:8b", "Pilotable dans l'app"],
    ["whisper is never driven", entry("Whisper", "whisper-large-v3"), "", "Compatibilité matériel seulement"],
    ["whisper reference under a text title", entry("Transcripteur", "whisper-large-v3"), "", "Commande non validée"],
    ["image kind", { name: "Flux Schnell", kind: "image", ollama: "flux:schnell" }, "", "Compatibilité matériel seulement"],
    ["watch-list entry", entry("Frontier", "frontier:1", { runtime_status: "ollama_watchlist" }), "", "Surveillance catalogue"],
    ["explicit pilotable flag wins", entry("Frontier", "frontier:1", { runtime_status: "ollama_watchlist", pilotable_text: true }), "frontier:1", "Pilotable dans l'app"],
    ["bad pattern", entry("Odd", "Odd Name!"), "", "Commande non validée"],
  ];
  for (const [name, model, ref, label] of cases) {
    test(name, () => {
      assert.equal(usableRef(model, ctx), ref);
      assert.equal(actionability(model, ctx).label, label);
    });
  }
});

describe("ranking and the recommended model", () => {
  const catalog = [
    entry("Qwen3 test léger", "qwen3:0.6b", { params: "0.6B" }),
    entry("Qwen 3", "qwen3:32b", { params: "32B", vram_q4: 20 }),
    entry("Hermes 3", "hermes3:8b", { params: "8B", vram_q4: 5 }),
    { name: "Flux", kind: "image" },
    entry("Qwen 3", "qwen3:14b", { params: "14B", vram_q4: 10 }),
  ];

  test("usable entries are ranked, the others follow in list order", () => {
    const ctx = ctxFor(MACHINES.rtx3060(), { compatibility: verdict({ model_recommendations: catalog }) });
    const order = orderedCompatible(verdictOf(ctx.compatibility), ctx).map((item) => item.ollama ?? item.name);
    assert.deepEqual(order, ["hermes3:8b", "qwen3:14b", "qwen3:0.6b", "qwen3:32b", "Flux"]);
  });

  test("the starter is recommended on a GTX 1060 until it has a successful benchmark", () => {
    const reply = verdict({ model_recommendations: catalog });
    const before = ctxFor(gtx1060(), { compatibility: reply });
    assert.equal(usableRef(topRecommendedModel(verdictOf(reply), before), before), "qwen3:0.6b");
    const after = ctxFor(gtx1060(), { compatibility: reply, history: [benchmark("qwen3:0.6b")] });
    assert.equal(usableRef(topRecommendedModel(verdictOf(reply), after), after), "hermes3:8b");
  });

  test("a 32B model is never recommended below 20 GB of VRAM, but is on 24 GB", () => {
    const reply = verdict({ model_recommendations: [entry("Qwen 3", "qwen3:32b", { params: "32B", vram_q4: 11 })] });
    const small = ctxFor(MACHINES.rtx3060(), { compatibility: reply });
    assert.equal(usableRef(topRecommendedModel(verdictOf(reply), small), small), "qwen3:32b", "kept by the last-resort rule");
    const mixed = verdict({ model_recommendations: [entry("Qwen 3", "qwen3:32b", { params: "32B", vram_q4: 11 }), entry("Mistral", "mistral:7b")] });
    assert.equal(usableRef(topRecommendedModel(verdictOf(mixed), small), small), "mistral:7b");
  });
});

describe("blocked models", () => {
  const blocked = [entry("A", "a:20", { vram_q4: 20 }), entry("B", "b:21", { vram_q4: 21 }), { name: "C" }];
  test("on a 12 GB machine 20 GB is near and 21 GB is to avoid; no need is near", () => {
    const split = splitBlocked({ blocked_next: blocked }, MACHINES.rtx3060());
    assert.deepEqual(split.avoid.map((b) => b.name), ["B"]);
    assert.deepEqual(split.near.map((b) => b.name), ["A", "C"]);
  });
  test("a unified 64 GB machine without VRAM counts 24 GB", () => {
    const split = splitBlocked({ blocked_next: [entry("X", "x", { vram_q4: 40 }), entry("Y", "y", { vram_q4: 41 })] }, MACHINES.unified64());
    assert.deepEqual(split.avoid.map((b) => b.name), ["Y"]);
  });
});

describe("upgrades and buying guides", () => {
  const upgrades = [
    { name: "RTX 4060 Ti", effects: { vram_gb: 16 } },
    { name: "RAM 64", effects: { ram_gb: 64 } },
    "SSD NVMe 2 To",
  ];
  test("an upgrade that raises nothing measured is dropped", () => {
    const ctx = ctxFor(MACHINES.rx7900xtx(), { compatibility: verdict({ upgrades }) });
    assert.deepEqual(effectiveUpgrades(ctx).map((u) => u.name ?? u), ["SSD NVMe 2 To"]);
  });
  test("a no_buy twin run on the scanned machine removes upgrades and guides; another machine's run does not", () => {
    const machine = MACHINES.rtx3060();
    const ctx = ctxFor(machine, { compatibility: verdict({ upgrades }), twinRun: noBuyRun(machine.machine_key) });
    assert.deepEqual(effectiveUpgrades(ctx), []);
    assert.deepEqual(buildBuyingLinks(ctx), []);
    const other = ctxFor(machine, { compatibility: verdict({ upgrades }), twinRun: noBuyRun("local-other") });
    assert.equal(effectiveUpgrades(other).length, 3);
  });
  test("built guides follow the machine, keep one of each address and end with the account page", () => {
    const links = buildBuyingLinks(ctxFor(scan({ gpu_name: "RTX 4070", vram_gb: 12, ram_gb: 16, storage_free_gb: 40 }), { compatibility: verdict() }));
    assert.deepEqual(
      links.map((link) => link.title),
      ["Comparer les GPU IA locale", "12 Go ou 16 Go VRAM ?", "RAM pour IA locale", "Stockage modèles Ollama", "Sauver cette config"],
    );
    assert.equal(links[0].url, "https://kelvanor.example/materiel");
  });
  test("the verdict's own guides win, with defaults for missing fields", () => {
    const links = buildBuyingLinks(ctxFor(MACHINES.rtx3060(), { compatibility: verdict({ buying_guides: [{}, { title: "X", url: "https://kelvanor.example/materiel" }] }) }));
    assert.deepEqual(links, [{ title: "Guide Kelvanor", text: "Ouvrir le guide adapte a cette machine.", url: "https://kelvanor.example/materiel" }]);
  });
});

describe("catalogue state", () => {
  test("versions fall back from the verdict to the manifest to 'non chargé'", async () => {
    const { catalogSnapshot, catalogReportMarkdown } = await import("../../src/app/verdict/catalog.js");
    const ctx = ctxFor(MACHINES.rtx3060(), {
      compatibility: verdict({ catalog_version: "m-1", new_models: [{ name: "Qwen 3.6" }] }),
      manifest: { upgrade_catalog_version: "u-2" },
    });
    const snapshot = catalogSnapshot(ctx);
    assert.deepEqual([snapshot.catalog_version, snapshot.upgrade_catalog_version, snapshot.content_signals_version], ["m-1", "u-2", "non chargé"]);
    const report = catalogReportMarkdown(snapshot);
    assert.match(report, /^# État catalogues Kelvanor Local Tarvelo\n/);
    assert.match(report, /## Nouveaux modèles\n\n- Qwen 3\.6\n/);
    assert.match(report, /## Signaux éditoriaux\n\n- En attente du radar éditorial\.\n/);
  });
});
