// What the page says about one machine, read where each view shows it, in
// Chromium inside a recording fake of the shell: a server whose scan names
// no GPU and no VRAM, with Ollama answering its version as its CLI prints it.
// The doctor's score is one number on the Machine panel, in the passport and
// in the copied summary; the runtime is named with its version; what is
// unknown is said in words, never as "?" or an empty field.
import assert from "node:assert/strict";
import { test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { fakeShell } from "./support/fake-shell.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const SERVER_SCAN = {
  name: "Serveur EPYC",
  machine_key: "machine-epyc",
  os_name: "Debian GNU/Linux",
  cpu_name: "AMD EPYC 7763 64-Core Processor",
  cpu_cores: 64,
  ram_gb: 256,
  vram_gb: null,
  gpu_name: null,
  storage_free_gb: 800,
  runtimes: {
    ollama: { installed: true, version: "ollama version is 0.6.2" },
    ollama_wsl: { installed: false },
    wsl: { installed: false },
    docker: { installed: true, version: "Docker version 24.0.5" },
  },
  installed_models: [],
  raw_scan: {},
};

const text = (page, selector) => page.evaluate((wanted) => document.querySelector(wanted)?.textContent ?? "", selector);

test("a server without a named GPU: one doctor score, the runtime's version, the unknown said in words", async () => {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  try {
    await page.addInitScript(fakeShell, { scan: SERVER_SCAN, answers: {} });
    await page.goto(server.url, { waitUntil: "load" });
    await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(server.url).origin });
    await page.evaluate(() => document.getElementById("scanBtn").click());
    await page.waitForFunction(() => document.querySelector("#hardwareDoctorBox .doctor-score strong"));

    const score = await text(page, "#hardwareDoctorBox .doctor-score strong");
    assert.match(score, /^\d+$/);
    await page.evaluate(() => document.getElementById("generateCapabilityPassportBtn").click());
    await page.waitForFunction(() => document.getElementById("capabilityPassportState").textContent === "cohérence vérifiée");
    const cells = await page.evaluate(() => document.getElementById("capabilityPassportBox").textContent);
    assert.ok(cells.includes(`Doctor${score}/100`), cells);
    await page.evaluate(() => document.getElementById("copyReadinessSummaryBtn").click());
    await page.waitForFunction(() => /copi/i.test(document.getElementById("statusText").textContent));
    const summary = await page.evaluate(() => navigator.clipboard.readText());
    assert.ok(summary.includes(`Hardware Doctor: ${score}/100 - `), summary);

    // The runtime by its name and version, on Machine and on the first test.
    assert.equal(await text(page, "#ollamaText"), "Ollama 0.6.2 + Docker");
    assert.ok((await text(page, "#firstTestBox")).includes("Ollama 0.6.2 + Docker"));
    const shown = [summary, await text(page, "#readinessBox"), await text(page, "#ollamaText"), await text(page, "#firstTestBox")].join("\n");
    assert.doesNotMatch(shown, /ollama version is/);

    // The unknown VRAM is said once, in words.
    const machineLine = summary.split("\n").find((line) => line.startsWith("Machine: "));
    assert.equal(machineLine, "Machine: GPU non déterminé / VRAM non déterminée / 256 Go RAM");
    assert.doesNotMatch(shown, /\? Go|VRAM non déterminée VRAM| · · /);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

test("the machine's summary advises the model the recommendation engine measured best", async () => {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  try {
    await page.goto(server.url, { waitUntil: "load" });
    const seen = await page.evaluate(() => {
      const state = window.__KELVANOR_TEST__.applyRecommendationEngineState("code");
      const figure = Array.from(document.querySelectorAll("#readinessBox .readiness-proof-grid > div")).find((cell) => cell.textContent.startsWith("Modèle conseillé"));
      const runtime = Array.from(document.querySelectorAll("#readinessBox .proof-card-trace > div")).find((cell) => cell.textContent.startsWith("Runtime"));
      return { winner: state.report.recommendation_engine.winner.model, catalogue: state.report.recommended_model?.ref ?? "", figure: figure?.textContent ?? "", runtime: runtime?.textContent ?? "" };
    });
    assert.notEqual(seen.winner, seen.catalogue, "the fixture's catalogue choice differs from the measured winner");
    assert.ok(seen.figure.startsWith(`Modèle conseillé${seen.winner}`), JSON.stringify(seen));
    assert.equal(seen.runtime, "RuntimeOllama natif · version 0.31.1-demo");
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});
