// The automation hook's canned states of the image generation panel on the
// built page in demo mode: the readiness fixture's GPU facts, and the model
// library's stages with the tab each opens, the records of each stage and
// the catalog's first model standing in for an unknown one.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useDemoPage } from "./support/page-session.mjs";

const withPage = useDemoPage();

describe("image readiness", () => {
  test("top-level GPU facts win over the given probe and the panel rates that machine", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(() =>
        window.__KELVANOR_TEST__.applyImageReadinessState({
          gpu_name: "AMD Radeon RX 7900 XTX",
          gpu_vendor: "AMD",
          vram_gb: 24,
          raw_scan: { gpu_probe: { name: "NVIDIA GeForce RTX 3090", vendor: "NVIDIA", cuda_version: null } },
        }),
      );
      assert.equal(record.result.status, "conditional");
      assert.ok(record.panel.includes("AMD Radeon RX 7900 XTX"), record.panel);
      assert.ok(!record.panel.includes("RTX 3090"), record.panel);
      assert.equal(record.report.status, "conditional");
      assert.equal(record.passportDocument.status, "conditional");
      assert.ok(record.memory.includes("- Verdict: Compatible sous conditions (sous conditions)."), record.memory);
      assert.equal(record.state, "sous conditions");
      // An AMD card leaves the bounded hand-off for a guide.
      assert.deepEqual(record.handoffButton, { text: "Téléchargement indisponible", disabled: true });
      assert.equal(record.boundary, "Relais officiel bloqué ou remplacé par un guide · aucune modification du système.");
    });
  });
});

describe("the model library's stages", () => {
  const cases = [
    // stage, model id, tab, download status, inventory count, inspect/cancel
    { stage: "ready", modelId: "sd15_starter", tab: "packs", download: null, items: 0, cancel: true },
    { stage: "downloading", modelId: "sdxl_base", tab: "transfer", download: "downloading", items: 0, cancel: false },
    { stage: "verifying", modelId: "sd15_starter", tab: "transfer", download: "verifying", items: 0 },
    { stage: "completed", modelId: "absent_model", tab: "packs", download: "completed", items: 1, cancel: true },
    { stage: "cancelled", modelId: "sd15_starter", tab: "packs", download: "cancelled", items: 0, cancel: true },
    { stage: "inconnu", modelId: "sd15_starter", tab: "packs", download: null, items: 0, cancel: true },
  ];
  test("each stage opens its tab and draws its transfer; an unknown model takes the catalog's first", async () => {
    await withPage(async (page) => {
      for (const c of cases) {
        const record = await page.evaluate(
          ({ stage, modelId }) => window.__KELVANOR_TEST__.applyImageModelLibraryState({ stage, model_id: modelId }),
          { stage: c.stage, modelId: c.modelId },
        );
        const label = `${c.stage}/${c.modelId}`;
        assert.equal(record.controls.activeTab, c.tab, label);
        assert.equal(record.download?.status ?? null, c.download, label);
        assert.equal(record.inventory.items.length, c.items, label);
        if (c.cancel !== undefined) assert.equal(record.controls.cancelDisabled, c.cancel, label);
        const expectedModel = c.modelId === "absent_model" ? "sd15_starter" : c.modelId;
        if (record.download) assert.equal(record.download.model.id, expectedModel, label);
        if (c.items) assert.equal(record.inventory.items[0].catalog_model_id, expectedModel, label);
        assert.ok(record.overflow <= 0, `${label}: page wider than the window by ${record.overflow}`);
      }
    });
  });

  test("a verified model shows as installed, a cancelled one keeps its partial, and the tab may be chosen", async () => {
    await withPage(async (page) => {
      const done = await page.evaluate(() =>
        window.__KELVANOR_TEST__.applyImageModelLibraryState({ stage: "completed", workflow_exported: true, tab: "installed" }),
      );
      assert.equal(done.controls.activeTab, "installed");
      assert.equal(done.download.progress.percent_tenths, 1000);
      assert.ok(done.panel.includes("kelvanor-workflow-fixture.json"), done.panel);
      const stopped = await page.evaluate(() => window.__KELVANOR_TEST__.applyImageModelLibraryState({ stage: "cancelled" }));
      assert.equal(stopped.download.progress.percent_tenths, 637);
      assert.equal(stopped.download.failure_class, "cancelled_by_user");
      assert.ok(!stopped.panel.includes("kelvanor-workflow-fixture.json"), stopped.panel);
    });
  });
});

describe("the runtime probe and the image benchmark", () => {
  test("a probe that found nothing keeps its port; a plan without a run; a completed run", async () => {
    await withPage(async (page) => {
      const absent = await page.evaluate(() => window.__KELVANOR_TEST__.applyImageRuntimeProbeState({ port: 8190, detected: false }));
      assert.equal(absent.result.status, "not_detected");
      assert.equal(absent.result.headline, "ComfyUI non détecté sur ce port");
      assert.equal(absent.controls.port, "8190");
      assert.ok(absent.panel.includes("ComfyUI non détecté sur ce port"), absent.panel);

      const planned = await page.evaluate(() => window.__KELVANOR_TEST__.applyImageBenchmarkState({ port: 8191, status: "plan" }));
      assert.equal(planned.run, null);
      assert.equal(planned.plan.selected_checkpoint.id, "sd15-demo.safetensors");
      assert.equal(planned.controls.prepareDisabled, false);
      assert.equal(await page.evaluate(() => document.getElementById("imageRuntimePort").value), "8191");

      const measured = await page.evaluate(() => window.__KELVANOR_TEST__.applyImageBenchmarkState({ checkpoint: "sdxl-demo.safetensors" }));
      assert.equal(measured.run.status, "completed");
      assert.equal(measured.run.checkpoint.label, "sdxl-demo.safetensors");
      assert.equal(measured.controls.cancelHidden, true);
      assert.equal(measured.report.status, "completed");
    });
  });
});
