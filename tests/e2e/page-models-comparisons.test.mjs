// Model comparisons on the built page with a recording fake of the shell's
// page API: what each campaign sends to `benchmark_ollama`, what a declined
// consent leaves behind, and that private runs keep no raw text.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { fakeShell } from "./support/fake-shell.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const installed = (label, size) => {
  const [name, tag] = label.split(":");
  return { model_name: name, model_tag: tag, size_gb: size, runtime: "ollama" };
};

function scanWith(models) {
  return {
    name: "Poste test",
    machine_key: "machine-test",
    os_name: "Debian GNU/Linux",
    cpu_name: "Test CPU",
    ram_gb: 32,
    vram_gb: 12,
    gpu_name: "Test GPU",
    storage_free_gb: 300,
    runtimes: { ollama: { installed: true, version: "0.9" }, ollama_wsl: { installed: false }, wsl: { installed: false } },
    installed_models: models,
    raw_scan: {},
  };
}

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
    const scan = scanWith([installed("qwen3:0.6b", 0.5), installed("mistral:7b", 4.1)]);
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

  test("a declined confirmation sends nothing and stores nothing", async () => {
    const scan = scanWith([installed("qwen3:0.6b", 0.5), installed("mistral:7b", 4.1)]);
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
