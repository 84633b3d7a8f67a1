// Model comparisons on the built page with a recording fake of the shell's
// page API: what each campaign sends to `benchmark_ollama`, what a declined
// consent leaves behind, and that private runs keep no raw text.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { fakeShell } from "./support/fake-shell.mjs";
import { testScan } from "./support/test-scan.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const installed = (label, size) => {
  const [name, tag] = label.split(":");
  return { model_name: name, model_tag: tag, size_gb: size, runtime: "ollama" };
};

async function openPage(scan, answers, { acceptConfirm = true } = {}) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  const dialogs = [];
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    return acceptConfirm ? dialog.accept() : dialog.dismiss();
  });
  await page.addInitScript(fakeShell, { scan, answers });
  await page.goto(server.url, { waitUntil: "load" });
  // The browser profile is shared by the file's tests: each starts with an
  // empty storage.
  await page.evaluate(() => localStorage.clear());
  await page.reload({ waitUntil: "load" });
  const scanned = page.waitForFunction(() => window.__fake.calls.some((call) => call.name === "scan_machine"));
  await page.evaluate(() => document.getElementById("scanBtn").click());
  await scanned;
  await page.evaluate(() => window.__KELVANOR_TEST__?.setWorkspaceTab?.("tests"));
  return { page, errors, dialogs, close: () => page.close() };
}

const calls = (page, name) => page.evaluate((wanted) => window.__fake.calls.filter((call) => call.name === wanted), name);
const status = (page) => page.evaluate(() => document.getElementById("statusText").textContent);
const storage = (page) => page.evaluate(() => JSON.stringify({ ...localStorage }));

describe("private workload packs", () => {
  const MARKER = "MARQUEUR-PRIVE-7731";
  // Each model answers with the marker in its answer; the second one fails
  // with the marker in its error.
  const answer = `(args) => {
    const model = args.request.model;
    if (model === "mistral:7b") throw "Erreur locale ${MARKER}";
    return { model, success: true, timed_out: false, elapsed_ms: 800, estimated_tokens: 40, estimated_tokens_per_second: 42,
      output_preview: JSON.stringify({ answer: "${MARKER} alpha livraison", evidence: "ok", action: "Valider" }) };
  }`;

  test("a custom pack runs each model with the pack protocol and 60 s, and keeps no raw text", async () => {
    const scan = testScan([installed("qwen3:0.6b", 0.5), installed("mistral:7b", 4.1)]);
    const { page, errors, dialogs, close } = await openPage(scan, { benchmark_ollama: answer });
    try {
      await page.evaluate((marker) => {
        const select = document.getElementById("privateWorkloadPackSelect");
        select.value = "custom";
        select.dispatchEvent(new Event("change"));
        const prompt = document.getElementById("privateWorkloadCustomPrompt");
        prompt.value = `Rédige un avis client ${marker} en trois phrases`;
        prompt.dispatchEvent(new Event("input"));
        const terms = document.getElementById("privateWorkloadRequiredTerms");
        terms.value = "Alpha; livraison";
        terms.dispatchEvent(new Event("input"));
      }, MARKER);
      assert.equal(await page.evaluate(() => document.getElementById("runPrivateWorkloadBtn").disabled), false);
      await page.evaluate(() => document.getElementById("runPrivateWorkloadBtn").click());
      await page.waitForFunction(() => document.getElementById("statusText").textContent.startsWith("Tests privés"));
      assert.equal(await status(page), "Tests privés : qwen3:0.6b gagne 100/100");
      assert.deepEqual(dialogs, ["Lancer Métier personnalisé sur 2 modèles déjà installés ? Aucun téléchargement ni envoi cloud."]);

      const sent = await calls(page, "benchmark_ollama");
      assert.deepEqual(
        sent.map((call) => [call.args.request.model, call.args.request.timeout_seconds, call.args.request.protocol]),
        [
          ["qwen3:0.6b", 60, "kelvanor.private_workload_pack.v1"],
          ["mistral:7b", 60, "kelvanor.private_workload_pack.v1"],
        ],
      );
      assert.ok(sent[0].args.request.prompt.includes(`Demande : Rédige un avis client ${MARKER} en trois phrases`));

      const stored = await storage(page);
      assert.ok(!stored.includes(MARKER), "storage keeps no raw text");
      const runs = JSON.parse(await page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.privateWorkloadRuns.v1")));
      assert.equal(runs.length, 1);
      assert.deepEqual(runs[0].results.map((result) => result.error), ["", "Échec local ; détails bruts non conservés"]);
      assert.equal(await page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.benchmarkHistory.v1")), null);
      const panel = await page.evaluate(() => document.querySelector(".private-workload-panel").textContent);
      assert.ok(panel.includes("Gagnant : qwen3:0.6b · 100/100"), panel);
      assert.ok(!panel.includes(MARKER));
      const markdown = await page.evaluate(() => window.__KELVANOR_TEST__.privateWorkloadMarkdown());
      assert.ok(markdown.startsWith("# Tests privés Kelvanor") && !markdown.includes(MARKER));
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test("models that answer but pass no check leave the run without a winner", async () => {
    const scan = testScan([installed("qwen3:0.6b", 0.5), installed("llama3.2:1b", 1.3)]);
    const unusable = `(args) => ({ model: args.request.model, success: true, timed_out: false, elapsed_ms: 300, estimated_tokens: 3,
      estimated_tokens_per_second: 90, output_preview: "Je ne sais pas." })`;
    const { page, errors, close } = await openPage(scan, { benchmark_ollama: unusable });
    try {
      await page.evaluate(() => document.getElementById("runPrivateWorkloadBtn").click());
      await page.waitForFunction(() => document.getElementById("statusText").textContent.startsWith("Tests privés"));
      assert.equal(await status(page), "Tests privés terminés sans gagnant");
      assert.equal(await page.evaluate(() => document.getElementById("privateWorkloadState").textContent), "aucun gagnant");
      const [run] = JSON.parse(await page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.privateWorkloadRuns.v1")));
      assert.deepEqual(run.results.map((result) => [result.success, result.passed_count]), [[true, 0], [true, 0]]);
      assert.equal(run.winner, null);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test("two models start ticked; a fourth is unticked again with a warning; unticking always works", async () => {
    const scan = testScan(["qwen3:0.6b", "hermes3:8b", "mistral:7b", "phi3:mini"].map((ref) => installed(ref, 2)));
    const { page, errors, close } = await openPage(scan, {});
    try {
      const ticked = () => page.evaluate(() => [...document.querySelectorAll("[data-private-workload-model]")].map((box) => box.checked));
      const click = (index) => page.evaluate((at) => document.querySelectorAll("[data-private-workload-model]")[at].click(), index);
      assert.deepEqual(await ticked(), [true, true, false, false]);
      await click(2);
      assert.deepEqual(await ticked(), [true, true, true, false]);
      await click(3);
      assert.deepEqual(await ticked(), [true, true, true, false]);
      assert.equal(await status(page), "Maximum 3 modèles par test privé");
      await click(0);
      assert.deepEqual(await ticked(), [false, true, true, false]);
      await click(3);
      assert.deepEqual(await ticked(), [false, true, true, true]);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test("a declined confirmation sends nothing and stores nothing", async () => {
    const scan = testScan([installed("qwen3:0.6b", 0.5), installed("mistral:7b", 4.1)]);
    const { page, errors, close } = await openPage(scan, { benchmark_ollama: answer }, { acceptConfirm: false });
    try {
      await page.evaluate(() => document.getElementById("runPrivateWorkloadBtn").click());
      assert.equal((await calls(page, "benchmark_ollama")).length, 0);
      assert.equal(await page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.privateWorkloadRuns.v1")), null);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
});

describe("model arena", () => {
  const GOOD = JSON.stringify({
    instruction: "BLEU-47",
    memory: "RIVIERE-29",
    calculation: 42,
    correction: "La VRAM accélère l'inférence locale.",
    action: "Tester le modèle puis comparer les résultats.",
  });
  // The second model's consent is declined in the native dialog.
  const answer = `(args) => {
    const model = args.request.model;
    if (model === "hermes3:8b") throw "benchmark_cancelled_by_user: Benchmark refusé dans la boîte de dialogue.";
    return { model, success: true, timed_out: false, elapsed_ms: model === "mistral:7b" ? 900 : 2500, estimated_tokens: 60,
      estimated_tokens_per_second: model === "mistral:7b" ? 80 : 40, measurement_source: "ollama_api", output_preview: ${JSON.stringify(GOOD)} };
  }`;
  const scan = testScan([installed("qwen3:0.6b", 0.5), installed("hermes3:8b", 4.7), installed("mistral:7b", 4.1)]);

  test("three candidates run in order; the declined one fails, the third still runs, the history keeps only answers", async () => {
    const { page, errors, dialogs } = await openPage(scan, { benchmark_ollama: answer });
    try {
      assert.equal(await page.evaluate(() => document.getElementById("runArenaBtn").textContent), "Lancer Arena · ≤ 3 min");
      await page.evaluate(() => document.getElementById("runArenaBtn").click());
      await page.waitForFunction(() => document.getElementById("statusText").textContent.startsWith("Arena terminée"));
      assert.equal(await status(page), "Arena terminée: mistral:7b gagne");
      assert.ok(dialogs[0].startsWith("Lancer la même épreuve sur 3 modèles installés ?"), dialogs[0]);

      const sent = await calls(page, "benchmark_ollama");
      assert.deepEqual(
        sent.map((call) => [call.args.request.model, call.args.request.timeout_seconds, call.args.request.protocol]),
        [
          ["qwen3:0.6b", 60, "kelvanor.arena.objective.v1"],
          ["hermes3:8b", 60, "kelvanor.arena.objective.v1"],
          ["mistral:7b", 60, "kelvanor.arena.objective.v1"],
        ],
      );
      const run = JSON.parse(await page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.lastArenaRun.v1")));
      assert.deepEqual(
        run.results.map((result) => [result.model, result.success, result.arena_objective.score]),
        [
          ["qwen3:0.6b", true, 100],
          ["hermes3:8b", false, 0],
          ["mistral:7b", true, 100],
        ],
      );
      assert.equal(run.preflight.schema, "kelvanor.arena.preflight.v1");
      const history = JSON.parse(await page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.benchmarkHistory.v1")));
      assert.deepEqual(history.map((entry) => entry.model).sort(), ["mistral:7b", "qwen3:0.6b"]);
      const panel = await page.evaluate(() => document.getElementById("arenaBox").textContent);
      assert.ok(panel.includes("Meilleur compromis : mistral:7b"), panel);
      assert.ok(panel.includes("2 succès · 0 incomplet(s) · 1 erreur(s)"), panel);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("two models that answer but validate no proof: no winner anywhere the user looks", async () => {
    const pair = testScan([installed("qwen3:0.6b", 0.5), installed("llama3.2:1b", 1.3)]);
    const unusable = `(args) => ({ model: args.request.model, success: true, timed_out: false, elapsed_ms: 300, estimated_tokens: 3,
      estimated_tokens_per_second: args.request.model === "qwen3:0.6b" ? 90 : 30, output_preview: "Je ne sais pas." })`;
    const { page, errors, close } = await openPage(pair, { benchmark_ollama: unusable });
    try {
      await page.evaluate(() => document.getElementById("runArenaBtn").click());
      await page.waitForFunction(() => document.getElementById("statusText").textContent.startsWith("Arena terminée"));
      assert.equal(await status(page), "Arena terminée sans gagnant");
      const panel = await page.evaluate(() => document.getElementById("arenaBox").textContent);
      assert.ok(panel.includes("Arena terminée sans gagnant"), panel);
      assert.ok(panel.includes("0 succès · 2 sans preuve validée · 0 incomplet(s) · 0 erreur(s)"), panel);
      assert.doesNotMatch(panel, /Meilleur (compromis|code) :|dernier gagnant/);
      const grid = await page.evaluate(() => document.querySelector("#readinessBox .readiness-proof-grid")?.textContent ?? "");
      assert.ok(grid.includes("Comparaison ArenaArena terminée sans gagnantAucun modèle n'a validé de preuve objective"), grid);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test("while it runs, the heading and the progress line stand apart", async () => {
    const { page, errors, close } = await openPage(scan, { benchmark_ollama: "hold" });
    try {
      await page.evaluate(() => document.getElementById("runArenaBtn").click());
      await page.waitForFunction(() => window.__fake.isHeld("benchmark_ollama"));
      const seen = await page.evaluate(() => {
        const box = document.querySelector("#arenaBox .arena-progress");
        const [heading, line] = [box.querySelector("strong"), box.querySelector("strong + *, strong ~ p")];
        return { text: box.textContent, apart: heading.getBoundingClientRect().bottom <= line.getBoundingClientRect().top };
      });
      assert.match(seen.text, /^Arena automatique en cours Micro-test objectif : 0 \/ 3 modèle\(s\) terminé\(s\)\./);
      assert.equal(seen.apart, true);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test("a declined confirmation makes no call and keeps the stored run", async () => {
    const { page, errors, close } = await openPage(scan, { benchmark_ollama: answer }, { acceptConfirm: false });
    try {
      await page.evaluate(() => document.getElementById("runArenaBtn").click());
      assert.equal(await status(page), "Campagne Arena annulée avant exécution");
      assert.equal((await calls(page, "benchmark_ollama")).length, 0);
      assert.equal(await page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.lastArenaRun.v1")), null);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test("a machine whose VRAM the scan could not read says so in words, never 0 Go", async () => {
    const cases = [
      [{ gpu_name: "", vram_gb: null }, "GPU non déterminé · VRAM non déterminée · 32 Go RAM"],
      [{ gpu_name: "Test GPU", vram_gb: 12 }, "Test GPU · 12 Go VRAM · 32 Go RAM"],
    ];
    for (const [machine, expected] of cases) {
      const { page, errors, close } = await openPage({ ...scan, ...machine }, {});
      try {
        const line = await page.evaluate(() => document.querySelector("#arenaBox .arena-summary span")?.textContent ?? "");
        assert.equal(line, expected);
        assert.deepEqual(errors, []);
      } finally {
        await close();
      }
    }
  });
});

describe("recommendation engine", () => {
  const PROBE = `(args) => ({ schema: "kelvanor.install_safety_preflight.v1", model: args.request.model, runtime: "ollama", runtime_ready: true,
    model_already_installed: false, storage_free_gb: 300, storage_scope: "default_model_store", storage_source: "native_model_store_volume",
    storage_path_exposed: false, checked_at_ms: 1 })`;
  const CATALOG = `() => ({ compatibility: { compatible: [
    { name: "Hermes 3", params: "8B", kind: "text", ollama: "hermes3:8b", vram_q4: 5.5, use_case: "assistant" }
  ] } })`;
  // Each model answers the engine's JSON with the profile's usage line.
  const answer = `(args) => {
    const usage = "Tester, comparer et garder le modèle le plus adapté.";
    return { model: args.request.model, success: true, timed_out: false, elapsed_ms: 1200, estimated_tokens: 50,
      estimated_tokens_per_second: args.request.model === "hermes3:8b" ? 45 : 90, measurement_source: "ollama_api",
      output_preview: JSON.stringify({ instruction: "BLEU-47", memory: "RIVIERE-29", calculation: 42,
        correction: "La VRAM accélère l'inférence locale.", action: "Tester le modèle puis comparer les résultats.", usage }) };
  }`;

  test("a missing candidate is installed after the click, then both are measured with the engine protocol", async () => {
    const scan = testScan([installed("qwen3:0.6b", 0.5)]);
    const pulled = testScan([installed("qwen3:0.6b", 0.5), installed("hermes3:8b", 4.7)]);
    const { page, errors } = await openPage(scan, {
      // The scan after the pull finds the new model.
      scan_machine: `() => window.__fake.calls.some((call) => call.name === "install_ollama_model") ? ${JSON.stringify(pulled)} : ${JSON.stringify(scan)}`,
      check_compatibility: CATALOG,
      preflight_ollama_install: PROBE,
      install_ollama_model: `(args) => ({ success: true, model: args.request.model, output_preview: "success" })`,
      benchmark_ollama: answer,
    });
    try {
      await page.evaluate(() => document.getElementById("checkBtn").click());
      await page.waitForFunction(() => window.__fake.calls.some((call) => call.name === "check_compatibility"));
      await page.waitForFunction(() => document.querySelector("[data-run-recommendation]")?.textContent === "Installer 1 modèle(s), puis comparer");
      assert.equal((await calls(page, "install_ollama_model")).length, 0, "nothing is installed before the click");
      await page.evaluate(() => document.querySelector("[data-run-recommendation]").click());
      await page.waitForFunction(() => window.__fake.calls.filter((call) => call.name === "benchmark_ollama").length === 2);
      await page.waitForFunction(() => document.getElementById("statusText").textContent.includes("qwen3:0.6b") || document.getElementById("statusText").textContent.includes("hermes3:8b"));

      assert.deepEqual((await calls(page, "install_ollama_model")).map((call) => call.args.request.model), ["hermes3:8b"]);
      const sent = await calls(page, "benchmark_ollama");
      assert.deepEqual(
        sent.map((call) => [call.args.request.model, call.args.request.timeout_seconds, call.args.request.protocol]),
        [
          ["qwen3:0.6b", 75, "kelvanor.recommendation.v2"],
          ["hermes3:8b", 75, "kelvanor.recommendation.v2"],
        ],
      );
      assert.ok(sent[0].args.request.prompt.includes("6. Pour le champ usage (Décision polyvalente)"));
      const run = JSON.parse(await page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.recommendationRun.v2")));
      assert.deepEqual(run.candidate_refs, ["qwen3:0.6b", "hermes3:8b"]);
      assert.deepEqual(run.results.map((result) => result.recommendation_proof.passed_count), [7, 7]);
      const history = JSON.parse(await page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.benchmarkHistory.v1")));
      assert.equal(history.length, 2);
      const card = await page.evaluate(() => document.querySelector(".recommendation-engine-card").textContent);
      assert.ok(card.includes("Décision mesurée"), card);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("model autopilot", () => {
  // The balanced profile's consent is declined in the native dialog.
  const answer = `(args) => {
    const request = args.request;
    if (request.protocol === "kelvanor.autopilot.v1" && request.tuning.num_ctx === 4096) throw "benchmark_cancelled_by_user: refusé";
    return { model: request.model, success: true, timed_out: false, elapsed_ms: 900, estimated_tokens: 40,
      estimated_tokens_per_second: 2000 / request.tuning?.num_ctx || 30, prompt_tokens_per_second: 200, measurement_source: "ollama_api",
      output_preview: "AUTO-42 | VRAM | benchmark local." };
  }`;
  const scan = { ...testScan([installed("qwen3:0.6b", 0.5)]), cpu_cores: 12, ram_gb: 16, vram_gb: 8 };
  const benchmarks = (page) => calls(page, "benchmark_ollama");

  test("a campaign with a declined profile, apply, a benchmark with the tuning, rollback, one without", async () => {
    const { page, errors, dialogs } = await openPage(scan, { benchmark_ollama: answer });
    try {
      await page.evaluate(() => {
        const input = document.getElementById("benchmarkModelInput");
        input.value = "qwen3:0.6b";
        input.dispatchEvent(new Event("input"));
      });
      assert.ok((await page.evaluate(() => document.getElementById("modelAutopilotBox").textContent)).includes("Durée max3 min"));
      await page.evaluate(() => document.getElementById("runModelAutopilotBtn").click());
      await page.waitForFunction(() => /recommandé|Aucun profil/.test(document.getElementById("statusText").textContent));
      assert.equal(await status(page), "Rapide recommandé, application manuelle requise");
      assert.ok(dialogs[0].startsWith("Tester 3 profils Ollama sur qwen3:0.6b ?\n\nBudget maximum : 3 minutes."), dialogs[0]);
      const campaign = await benchmarks(page);
      assert.deepEqual(
        campaign.map((call) => [call.args.request.protocol, call.args.request.tuning.num_ctx, call.args.request.timeout_seconds]),
        [
          ["kelvanor.autopilot.v1", 2048, 55],
          ["kelvanor.autopilot.v1", 4096, 55],
          ["kelvanor.autopilot.v1", 6144, 55],
        ],
      );
      assert.equal(await page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.benchmarkHistory.v1")), null);

      await page.evaluate(() => document.getElementById("applyModelAutopilotBtn").click());
      assert.equal(await status(page), "Profil Rapide appliqué à qwen3:0.6b dans Kelvanor");
      const history = JSON.parse(await page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.benchmarkHistory.v1")));
      assert.equal(history.length, 1);
      assert.equal(await page.evaluate(() => document.getElementById("applyModelAutopilotBtn").textContent), "Profil appliqué");

      const measure = async () => {
        const before = (await benchmarks(page)).length;
        await page.evaluate(() => document.getElementById("benchmarkBtn").click());
        await page.waitForFunction((count) => window.__fake.calls.filter((call) => call.name === "benchmark_ollama").length > count, before);
        await page.waitForFunction(() => !document.getElementById("benchmarkBtn").disabled);
        return (await benchmarks(page)).at(-1).args.request;
      };
      const tuned = await measure();
      assert.deepEqual(tuned.tuning, { num_ctx: 2048, num_batch: 128, num_thread: 8 });

      await page.evaluate(() => document.getElementById("rollbackModelAutopilotBtn").click());
      assert.equal(await status(page), "Réglages Ollama par défaut restaurés");
      const plain = await measure();
      assert.equal("tuning" in plain, false);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("the benchmark model", () => {
  // The preflight card and the autopilot draw for the model in the benchmark
  // field whoever chose it: the user typing, or another feature's button.
  test("a model card's benchmark button moves the field, the preflight card and the autopilot together", async () => {
    const { page, errors } = await openPage(testScan([installed("qwen3:0.6b", 0.5), installed("mistral:7b", 4.1)]), {});
    const shown = () =>
      page.evaluate(() => ({
        field: document.getElementById("benchmarkModelInput").value,
        preflight: document.getElementById("benchmarkPreflight").textContent,
        autopilot: document.querySelector("#modelAutopilotBox .autopilot-headline")?.textContent ?? "",
      }));
    try {
      await page.evaluate(() => {
        const input = document.getElementById("benchmarkModelInput");
        input.value = "mistral:7b";
        input.dispatchEvent(new Event("input"));
      });
      const typed = await shown();
      assert.equal(typed.autopilot, "mistral:7b prêt · trois réglages bornés");
      await page.evaluate(() => document.querySelector('#commandList [data-benchmark-model="qwen3:0.6b"]').click());
      const chosen = await shown();
      assert.equal(chosen.field, "qwen3:0.6b");
      assert.equal(chosen.autopilot, "qwen3:0.6b prêt · trois réglages bornés");
      assert.notEqual(chosen.preflight, typed.preflight);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("flight recorder", () => {
  // Each benchmark answers slower than the one before.
  const answer = `(args) => {
    window.__rate = (window.__rate ?? 48) - 8;
    return { model: args.request.model, success: true, timed_out: false, elapsed_ms: 900, estimated_tokens: 40,
      estimated_tokens_per_second: window.__rate, prompt_tokens_per_second: 300, load_duration_ms: 500,
      measurement_source: "ollama_api", output_preview: "Réponse." };
  }`;

  test("a measured run becomes the reference; a slower one is told as a regression", async () => {
    const { page, errors } = await openPage(testScan([installed("qwen3:0.6b", 0.5)]), { benchmark_ollama: answer });
    try {
      const measure = async () => {
        await page.evaluate(() => {
          document.getElementById("benchmarkModelInput").value = "qwen3:0.6b";
          document.getElementById("benchmarkBtn").click();
        });
        await page.waitForFunction(() => !document.getElementById("benchmarkBtn").disabled && document.getElementById("statusText").textContent.startsWith("Test"));
      };
      await measure();
      assert.equal(await page.evaluate(() => document.getElementById("flightRecorderState").textContent), "référence à définir");
      await page.evaluate(() => document.getElementById("saveFlightReferenceBtn").click());
      assert.equal(await status(page), "Référence Flight Recorder enregistrée localement");
      await measure();
      await page.evaluate(() => document.getElementById("compareFlightReferenceBtn").click());
      const box = await page.evaluate(() => document.getElementById("flightRecorderBox").textContent);
      assert.ok(box.includes("Génération"), box);
      assert.ok(box.includes("réf. 40"), box);
      const markdown = await page.evaluate(() => window.__KELVANOR_TEST__.flightRecorderMarkdown());
      assert.ok(markdown.startsWith("## Flight Recorder\n\n- Référence: "), markdown);
      assert.ok(markdown.includes("- Génération: 40 -> 32 tok/s (-20 %, "), markdown);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("guided flow", () => {
  test("the guided test names the model its button installs, once, though the catalogue recommends another", async () => {
    const catalogue = [{ name: "Llama 3.2 1B", params: "1B", kind: "text", ollama: "llama3.2:1b", vram_q4: 1, use_case: "assistant" }];
    const { page, errors, close } = await openPage(testScan([]), {
      check_compatibility: `() => (${JSON.stringify({ compatibility: { compatible: catalogue } })})`,
    });
    try {
      await page.evaluate(() => document.getElementById("checkBtn").click());
      await page.waitForFunction(() => window.__fake.calls.some((call) => call.name === "check_compatibility"));
      await page.waitForFunction(() => document.getElementById("essentialTestBtn").getAttribute("data-primary-command") === "install-test-model");
      const step = await page.evaluate(() => [document.getElementById("essentialTestDetail").textContent, document.getElementById("essentialTestBtn").getAttribute("data-primary-model")]);
      assert.deepEqual(step, ["qwen3:0.6b vérifie que téléchargement, lancement et benchmark fonctionnent.", "qwen3:0.6b"]);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test("without Ollama the flow scans, then stops at the runtime before any download", async () => {
    const scan = { ...testScan([]), runtimes: { ollama: { installed: false }, ollama_wsl: { installed: false }, wsl: { installed: false } } };
    const { page, errors } = await openPage(scan, {
      check_compatibility: `() => ({ compatibility: { compatible: [] } })`,
      install_ollama_runtime: `() => ({ model: "ollama", success: false, elapsed_ms: 3, output_preview: "", error: "Impossible de lancer l'installation automatique Ollama", created_at_ms: 1 })`,
      open_external_url: `() => null`,
    });
    try {
      await page.evaluate(() => document.getElementById("preparePanelBtn").click());
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Installation Ollama manuelle requise");
      await page.waitForFunction(() => window.__fake.calls.some((call) => call.name === "open_external_url"));
      const lines = await page.evaluate(() => document.getElementById("operationConsole").textContent);
      assert.ok(lines.includes("Impossible de lancer l'installation automatique Ollama"), lines);
      assert.ok(!lines.includes("Étape 3/9"), lines);
      assert.equal((await calls(page, "install_ollama_runtime")).length, 1);
      assert.deepEqual((await calls(page, "open_external_url")).map((call) => call.args), [{ url: "https://ollama.com/download" }]);
      for (const name of ["install_ollama_model", "preflight_ollama_install", "benchmark_ollama"]) assert.equal((await calls(page, name)).length, 0, name);
      assert.equal(await page.evaluate(() => document.getElementById("preparePanelBtn").disabled), false);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("a flow run again once every step is done ends with the operation monitor idle", async () => {
    const { page, errors } = await openPage(testScan([installed("qwen3:0.6b", 0.5)]), {
      benchmark_ollama: `(args) => ({ model: args.request.model, success: true, timed_out: false, elapsed_ms: 900, estimated_tokens: 60,
        estimated_tokens_per_second: 50, measurement_source: "ollama_api", output_preview: "Oui." })`,
      chat_ollama: `(args) => ({ model: args.request.model, prompt: args.request.prompt, elapsed_ms: 800, estimated_tokens_per_second: 3.1,
        output_preview: "Réponse locale.", success: true })`,
    });
    try {
      await page.evaluate(() => document.getElementById("preparePanelBtn").click());
      await page.waitForFunction(() => document.getElementById("operationConsole").textContent.includes("Rapport final prêt"));
      await page.waitForFunction(() => !document.getElementById("preparePanelBtn").disabled);
      // Run again with every step done: no step ends a monitor of its own,
      // so only the flow can return its monitor to idle.
      await page.evaluate(() => document.getElementById("preparePanelBtn").click());
      await page.waitForFunction(() => {
        const lines = document.getElementById("operationConsole").textContent;
        return !lines.includes("Rapport final prêt") && lines.includes("Étape 8/9") && !document.getElementById("preparePanelBtn").disabled;
      });
      // Once the flow stopped, its monitor no longer stays live above every panel.
      const monitor = await page.evaluate(() => {
        const box = document.getElementById("operationMonitor");
        return { live: box.classList.contains("operation-live"), idle: box.classList.contains("is-idle") };
      });
      assert.deepEqual(monitor, { live: false, idle: true });
      assert.notEqual(await page.evaluate(() => document.getElementById("operationMonitorTitle").textContent), "Assistant local : parcours tarvelo complet");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("the primary button's runtime step: on Linux the backend opens the page, the rescan still finds no Ollama", async () => {
    const scan = { ...testScan([]), runtimes: { ollama: { installed: false }, ollama_wsl: { installed: false }, wsl: { installed: false } } };
    const { page, errors } = await openPage(scan, {
      install_ollama_runtime: `() => ({ model: "ollama", success: true, elapsed_ms: 3, output_preview: "Page officielle Ollama ouverte.", error: null, created_at_ms: 1 })`,
    });
    try {
      assert.equal(await page.evaluate(() => document.getElementById("prepareBtn").dataset.primaryCommand), "install-ollama");
      await page.evaluate(() => document.getElementById("prepareBtn").click());
      await page.waitForFunction(() => window.__fake.calls.filter((call) => call.name === "scan_machine").length === 2);
      await page.waitForFunction(() => !document.getElementById("prepareBtn").disabled);
      assert.equal(await status(page), "Ollama pas encore détecté : termine son installation depuis la page officielle, puis relance l'analyse.");
      assert.equal((await calls(page, "open_external_url")).length, 0);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("the primary button's benchmark-test step only readies the panel: no request", async () => {
    const { page, errors } = await openPage(testScan([installed("qwen3:0.6b", 0.5)]), {});
    try {
      const button = await page.evaluate(() => ({ ...document.getElementById("stickyActionBtn").dataset }));
      assert.deepEqual(button, { primaryCommand: "benchmark-test", primaryModel: "qwen3:0.6b" });
      await page.evaluate(() => document.getElementById("stickyActionBtn").click());
      await page.waitForFunction(() => document.activeElement?.id === "benchmarkBtn");
      assert.equal(
        await status(page),
        "qwen3:0.6b prêt dans Mesurer un modèle. Vérifie le runtime et la durée, puis clique sur le bouton de test pour lancer le benchmark.",
      );
      assert.equal(await page.evaluate(() => document.getElementById("benchmarkModelInput").value), "qwen3:0.6b");
      assert.equal((await calls(page, "benchmark_ollama")).length, 0);
      assert.equal(await page.evaluate(() => document.getElementById("stickyActionBtn").disabled), false);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("preparing the test benchmark only readies the panel: no request", async () => {
    const { page, errors } = await openPage(testScan([installed("qwen3:0.6b", 0.5)]), {});
    try {
      assert.equal(await page.evaluate(() => window.__KELVANOR_TEST__.prepareBenchmarkForConsent("qwen3:0.6b")), true);
      assert.equal(
        await status(page),
        "qwen3:0.6b prêt dans Mesurer un modèle. Vérifie le runtime et la durée, puis clique sur le bouton de test pour lancer le benchmark.",
      );
      await page.waitForFunction(() => document.activeElement?.id === "benchmarkBtn");
      assert.equal((await calls(page, "benchmark_ollama")).length, 0);
      assert.equal(await page.evaluate(() => window.__KELVANOR_TEST__.prepareBenchmarkForConsent("")), false);
      assert.equal(await status(page), "Modèle Ollama requis pour préparer le benchmark");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("recommendation engine", () => {
  test("answers that validate no proof leave the comparison without a winner", async () => {
    const page = await browser.newPage();
    const errors = collectPageErrors(page);
    page.on("dialog", (dialog) => dialog.accept());
    const catalogue = [
      ["Qwen3 0.6B", "qwen3:0.6b"],
      ["Llama 3.2 1B", "llama3.2:1b"],
    ].map(([name, ollama]) => ({ name, params: "1B", kind: "text", ollama, vram_q4: 1, use_case: "assistant" }));
    const answers = {
      check_compatibility: `() => (${JSON.stringify({ compatibility: { compatible: catalogue } })})`,
      benchmark_ollama: `(args) => ({ model: args.request.model, success: true, timed_out: false, elapsed_ms: 300, estimated_tokens: 3,
        estimated_tokens_per_second: 90, output_preview: "Je ne sais pas." })`,
    };
    try {
      await page.addInitScript(fakeShell, { scan: testScan([installed("qwen3:0.6b", 0.5), installed("llama3.2:1b", 1.3)]), answers });
      await page.goto(server.url, { waitUntil: "load" });
      await page.evaluate(() => document.getElementById("prepareBtn").click());
      await page.waitForFunction(() => window.__fake.calls.some((call) => call.name === "check_compatibility") && !document.getElementById("prepareBtn").disabled);
      await page.evaluate(() => document.querySelector("[data-run-recommendation]").click());
      await page.waitForFunction(() => (window.__fake.calls.filter((call) => call.name === "benchmark_ollama").length === 2 && document.getElementById("statusText").textContent === "Aucun modèle validé"));
      const card = await page.evaluate(() => document.querySelector(".recommendation-engine-card").textContent);
      assert.ok(!card.includes("Meilleur candidat mesuré"), card);
      assert.ok(card.includes("Les modèles ont répondu sans valider aucune preuve"), card);
      assert.equal(await page.evaluate(() => document.querySelector(".recommendation-engine-card [data-chat-model]")), null, "no winner to use");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
