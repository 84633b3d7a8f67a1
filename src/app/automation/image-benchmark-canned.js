// @ts-check
// The automation hook's canned image benchmark: the demo plan of one
// checkpoint on a detected ComfyUI, with a run at a chosen status or none.
import { capabilityPassportDocument } from "../passport/passport-view.js";
import { readinessReport } from "../readiness/report-sources.js";
import { els } from "../shell/elements.js";
import { demoImageBenchmarkPlan, demoImageBenchmarkRun, imageBenchmarkPlanSummary, imageBenchmarkRunSummary } from "../image/image-benchmark-text.js";
import { adoptImageBenchmark, imageBenchmarkRun, imageRuntimeProbe, imageValues } from "../image/image-values.js";

const disabledOf = (element) => (element ? element.disabled : true);

/** @param {Record<string, any>} overrides */
export function applyImageBenchmarkState(overrides = {}) {
  const given = overrides !== null && typeof overrides === "object" ? overrides : {};
  this.applyImageRuntimeProbeState({ port: given.port, detected: true });
  const port = imageRuntimeProbe().endpoint.port;
  const checkpoint = given.checkpoint ?? "sd15-demo.safetensors";
  const status = given.status ?? "completed";
  adoptImageBenchmark(demoImageBenchmarkPlan(port, checkpoint), status === "plan" ? null : { ...demoImageBenchmarkRun(checkpoint, Date.now()), status });
  const run = imageBenchmarkRunSummary(imageBenchmarkRun());
  return {
    plan: structuredClone(imageBenchmarkPlanSummary(imageValues.benchmarkPlan)),
    run: run ? structuredClone(run) : null,
    report: readinessReport().image_benchmark ?? null,
    passportDocument: capabilityPassportDocument().image_benchmark ?? null,
    panel: els.imageBenchmarkBox?.textContent ?? "",
    controls: {
      prepareDisabled: disabledOf(els.prepareImageBenchmarkBtn),
      checkpointDisabled: disabledOf(els.imageCheckpointSelect),
      runDisabled: disabledOf(els.runImageBenchmarkBtn),
      cancelHidden: els.cancelImageBenchmarkBtn ? els.cancelImageBenchmarkBtn.hidden : true,
    },
  };
}
