// @ts-check
// The runtime probe block: asks the backend whether ComfyUI answers on the
// typed port of this PC, and draws what the probe observed.
import { BENCHMARK_PROOF_ENGINE } from "../bootstrap.js";
import { backend } from "../shell/backend.js";
import { fill, h, setDisabled, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { IMAGE_RUNTIME_PROBE_SCHEMA, PORT_REFUSED_TEXT, imageRuntimeProbeSummary, imageRuntimeProbeView, isProbePort } from "./probe-text.js";
import { imageRuntimeProbeRequest } from "./probe-port-field.js";
import { markNumberField } from "../shell/number-fields.js";
import { imageBenchmarkRunIsActive, renderImageBenchmark } from "./image-benchmark-view.js";
import { invalidateCapabilityPassport } from "../readiness/passport-live.js";
import { readableAnalysisError } from "../machine/scan-facts.js";
import { imageRuntimeProbe, imageValues, recordImageProbe, watchImageRuntimeProbe } from "./image-values.js";
import { assessImageReadiness } from "./readiness-flow.js";

function drawProbeButton() {
  const button = els.probeImageRuntimeBtn;
  setDisabled(button, false);
  setText(button, imageRuntimeProbe() ? "Revérifier le runtime" : "Détecter le runtime");
}

export function renderImageRuntimeProbe() {
  drawProbeButton();
  const view = imageRuntimeProbeView({ probe: imageRuntimeProbeSummary(imageRuntimeProbe()), error: imageValues.probeError });
  const box = els.imageRuntimeProbeBox;
  if (box) box.className = view.className;
  fill(
    els.imageRuntimeProbeResult,
    h("strong", {}, view.title),
    h("p", {}, view.detail),
    view.facts.length ? h("div", { class: "image-facts" }, view.facts.map(([label, value]) => h("div", { class: "image-fact" }, h("span", {}, label), h("strong", {}, value)))) : null,
  );
}

function dropPlanUnlessRunning() {
  if (imageBenchmarkRunIsActive()) return;
  imageValues.benchmarkPlan = null;
  imageValues.benchmarkError = "";
}

function summaryText(doc) {
  return BENCHMARK_PROOF_ENGINE.canonicalJson(imageRuntimeProbeSummary(doc));
}

export async function probeImageRuntime() {
  const request = imageRuntimeProbeRequest();
  // The port field says itself what it takes.
  markNumberField(els.imageRuntimePort, isProbePort(request.port) ? "" : PORT_REFUSED_TEXT);
  if (!isProbePort(request.port)) {
    imageValues.probeError = PORT_REFUSED_TEXT;
    renderImageRuntimeProbe();
    setStatus("Port ComfyUI invalide", "warn");
    return;
  }
  imageValues.probeError = "";
  setDisabled(els.probeImageRuntimeBtn, true);
  setText(els.probeImageRuntimeBtn, "Sonde locale...");
  setStatus(`Vérification locale de ComfyUI sur le port ${request.port}...`);
  try {
    const probe = await backend.call("probe_comfyui_runtime", { request });
    if (probe?.schema_version !== IMAGE_RUNTIME_PROBE_SCHEMA) throw new Error("Contrat de sonde ComfyUI inattendu.");
    const before = summaryText(imageRuntimeProbe());
    dropPlanUnlessRunning();
    recordImageProbe(probe);
    const changed = summaryText(probe) !== before;
    if (changed) invalidateCapabilityPassport();
    renderImageBenchmark();
    // The verdict beside the probe reads what the probe observed.
    if (changed) await assessImageReadiness({ silent: true });
    if (probe.status === "detected") setStatus("Runtime ComfyUI observé en lecture seule", "ok");
    else setStatus("ComfyUI non détecté sur ce port · aucune conclusion d'installation", "warn");
  } catch (error) {
    if (!imageBenchmarkRunIsActive()) imageValues.benchmarkPlan = null;
    imageValues.probeError = readableAnalysisError(errorText(error)) ?? errorText(error);
    const hadProbe = Boolean(imageRuntimeProbe());
    recordImageProbe(null);
    renderImageBenchmark();
    if (hadProbe) await assessImageReadiness({ silent: true });
    setStatus(`Sonde ComfyUI: ${imageValues.probeError}`, "bad");
  } finally {
    drawProbeButton();
  }
}

watchImageRuntimeProbe(renderImageRuntimeProbe);
