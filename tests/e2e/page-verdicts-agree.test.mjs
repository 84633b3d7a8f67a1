// What the page concludes must agree with what it shows beside it, on the
// built page in Chromium with a recording fake of the shell: one count of
// compatible models on the home and in Modèles, a blocked model the service
// sent shown as blocked, and a new analysis that asks the service again.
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

const SCAN = testScan([{ model_name: "qwen3", model_tag: "0.6b", size_gb: 0.5, runtime: "ollama" }]);

async function openPage(answers, scan = SCAN) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  page.on("dialog", (dialog) => dialog.accept());
  await page.addInitScript(fakeShell, { scan, answers });
  await page.goto(server.url, { waitUntil: "load" });
  return { page, errors };
}

const text = (page, id) => page.evaluate((wanted) => document.getElementById(wanted)?.textContent ?? "", id);
const callCount = (page, name) => page.evaluate((wanted) => window.__fake.calls.filter((call) => call.name === wanted).length, name);

// A service that names every list, the unused ones empty, and files its
// models under the later names; none of them is a chat model the page drives.
const offer = (name, kind, reason) => ({ name, kind, reason });
const VERDICTS = [
  {
    compatibility: {
      score: 62,
      summary: "Machine correcte pour la génération locale.",
      compatible: [],
      model_recommendations: [offer("Flux Schnell", "image", "Image locale"), offer("Whisper Large v3", "audio", "Transcription"), offer("SDXL Turbo", "image", "Image rapide")],
      blocked_next: [],
      blocked: [{ name: "Llama 3.3", params: "70B", kind: "text", vram_q4: 40, reason: "Demande 40 Go de VRAM" }],
      upgrades: [],
    },
  },
  {
    compatibility: {
      score: 62,
      summary: "Machine correcte pour la génération locale.",
      model_recommendations: [
        offer("Flux Schnell", "image", "Image locale"),
        offer("Whisper Large v3", "audio", "Transcription"),
        offer("SDXL Turbo", "image", "Image rapide"),
        offer("Stable Audio", "audio", "Ajouté au catalogue"),
      ],
      blocked_next: [],
      blocked: [{ name: "Llama 3.3", params: "70B", kind: "text", vram_q4: 40, reason: "Demande 40 Go de VRAM" }],
      upgrades: [],
    },
  },
];
const VERDICT_SEQUENCE = `(() => { const replies = ${JSON.stringify(VERDICTS)}; let n = 0; return () => replies[Math.min(n++, replies.length - 1)]; })()`;

async function analyze(page, verdictCalls) {
  await page.evaluate(() => document.getElementById("essentialAnalyzeBtn").click());
  await page.waitForFunction((wanted) => window.__fake.calls.filter((call) => call.name === "check_compatibility").length >= wanted, verdictCalls);
  await page.waitForFunction(() => /^Analyse prête/.test(document.getElementById("statusText").textContent));
}

describe("the machine verdict", () => {
  test("one count of compatible models, the blocked one shown with its reason, a new analysis asks the service again", async () => {
    const { page, errors } = await openPage({ check_compatibility: VERDICT_SEQUENCE });
    try {
      await analyze(page, 1);
      const home = await text(page, "verdictBox");
      assert.match(home, /3 modèle\(s\) compatibles/);
      assert.equal(await text(page, "modelCount"), "3 modèles");

      assert.equal(await text(page, "blockedCount"), "1 bloqué");
      const blocked = await text(page, "blockedList");
      assert.match(blocked, /Llama 3\.3/);
      assert.match(blocked, /Demande 40 Go de VRAM/);

      // "Relancer l'analyse": the scan, then the service asked for this scan.
      assert.equal(await text(page, "essentialAnalyzeBtn"), "Relancer l'analyse");
      const signalsBefore = await callCount(page, "fetch_content_signals");
      await analyze(page, 2);
      assert.equal(await callCount(page, "scan_machine"), 2);
      assert.equal(await callCount(page, "fetch_content_signals"), signalsBefore + 1);
      assert.match(await text(page, "verdictBox"), /4 modèle\(s\) compatibles/);
      assert.equal(await text(page, "modelCount"), "4 modèles");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
