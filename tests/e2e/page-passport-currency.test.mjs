// The capability passport against what changes on the page after it is made,
// in Chromium inside a recording fake of the shell: a ComfyUI render still
// polled changes no evidence and leaves the passport current; the render's
// end is new evidence and drops it.
import assert from "node:assert/strict";
import { test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { fakeShell } from "./support/fake-shell.mjs";
import { testScan } from "./support/test-scan.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

// The render answers "running" with one more poll each time it is asked,
// until the test sets window.__renderDone.
const RUN = `(args) => {
  const polls = window.__fake.calls.filter((call) => call.name === "get_comfyui_image_benchmark").length;
  const done = window.__renderDone === true;
  return { schema_version: "kelvanor.comfyui_image_benchmark_run.v1", run_id: "img-run-1", status: done ? "completed" : "running",
    headline: done ? "Rendu standard mesuré" : "Rendu en cours", summary: "", started_at_ms: 1000, completed_at_ms: done ? 9000 : null,
    checkpoint: { label: "sd15-demo.safetensors", id_sha256: "a".repeat(64) }, protocol: {}, workflow_sha256: "c".repeat(64), prompt_id_sha256: null,
    metrics: { total_elapsed_ms: polls * 900, history_polls: polls, queue_was_empty: true, completion_observed: done, performance_measured: done, quality_measured: false },
    evidence: { source: "comfyui_loopback_fixed_workflow", network_scope: "127.0.0.1_only" }, failure_class: null };
}`;

const passportState = (page) => page.evaluate(() => document.getElementById("capabilityPassportState").textContent);
// "Télécharger" hands out only a passport that is still current.
const download = (page) =>
  page.evaluate(() => {
    document.getElementById("downloadCapabilityPassportBtn").click();
    return document.getElementById("statusText").textContent;
  });
const polls = (page) => page.evaluate(() => window.__fake.calls.filter((call) => call.name === "get_comfyui_image_benchmark").length);

test("a render still polled leaves the passport current; its end drops it", async () => {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  try {
    await page.addInitScript(fakeShell, { scan: testScan([]), answers: { start_comfyui_image_benchmark: RUN, get_comfyui_image_benchmark: RUN } });
    await page.goto(server.url, { waitUntil: "load" });
    await page.evaluate(() => window.__KELVANOR_TEST__.applyImageBenchmarkState({ status: "plan" }));
    await page.evaluate(() => {
      const select = document.getElementById("imageCheckpointSelect");
      select.value = "sd15-demo.safetensors";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await page.evaluate(() => document.getElementById("runImageBenchmarkBtn").click());
    await page.waitForFunction(() => window.__fake.calls.some((call) => call.name === "get_comfyui_image_benchmark"));
    await page.evaluate(() => document.getElementById("generateCapabilityPassportBtn").click());
    await page.waitForFunction(() => document.getElementById("capabilityPassportState").textContent === "cohérence vérifiée");
    const made = await polls(page);
    await page.waitForFunction((after) => window.__fake.calls.filter((call) => call.name === "get_comfyui_image_benchmark").length >= after + 2, made);
    assert.equal(await passportState(page), "cohérence vérifiée");
    assert.equal(await download(page), "Instantané IA téléchargé");
    await page.evaluate(() => {
      window.__renderDone = true;
    });
    await page.waitForFunction(() => document.getElementById("capabilityPassportState").textContent !== "cohérence vérifiée");
    assert.equal(await passportState(page), "prêt à générer");
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});
