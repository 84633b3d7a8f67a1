// @ts-check
// The automation hook's canned runtime probe: the demo probe on a chosen
// port, or what a probe that found nothing there answers.
import { capabilityPassportDocument } from "../passport/passport-view.js";
import { readinessReport } from "../readiness/report-sources.js";
import { els } from "../shell/elements.js";
import { demoImageRuntimeProbe, imageRuntimeProbeSummary } from "../image/probe-text.js";
import { adoptImageProbe, imageRuntimeProbe } from "../image/image-values.js";

// A refused connection proves only that nothing answered on that port now.
function notDetected(probe) {
  return {
    ...probe,
    status: "not_detected",
    headline: "ComfyUI non détecté sur ce port",
    summary: "Aucune réponse locale sur ce port ; cela ne prouve pas que ComfyUI est absent de ce PC.",
    runtime: null,
    devices: [],
    response: { ...probe.response, http_status: null, failure_class: "connection_refused" },
    evidence: { ...probe.evidence, runtime_observed: false },
  };
}

/** @param {Record<string, any>} overrides */
export function applyImageRuntimeProbeState(overrides = {}) {
  this.applyDemoState();
  const given = overrides !== null && typeof overrides === "object" ? overrides : {};
  const port = given.port ?? 8188;
  const probe = demoImageRuntimeProbe(port);
  adoptImageProbe(given.detected === false ? notDetected(probe) : probe);
  if (els.imageRuntimePort) els.imageRuntimePort.value = String(imageRuntimeProbe().endpoint.port);
  const button = els.probeImageRuntimeBtn;
  return {
    result: structuredClone(imageRuntimeProbeSummary(imageRuntimeProbe())),
    report: readinessReport().image_runtime_probe ?? null,
    passportDocument: capabilityPassportDocument().image_runtime_probe ?? null,
    panel: els.imageRuntimeProbeBox?.textContent ?? "",
    controls: { port: els.imageRuntimePort?.value ?? "", button: button?.textContent ?? "", disabled: button ? button.disabled : true },
  };
}
