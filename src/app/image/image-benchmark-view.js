// @ts-check
// The standard image benchmark block: its read-only preflight against the
// detected ComfyUI, the consented start, one poll timer while the run is
// active, and the targeted removal of a queued prompt.
import { BENCHMARK_PROOF_ENGINE } from "../bootstrap.js";
import { backend } from "../shell/backend.js";
import { fill, h, options, setDisabled, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import {
  BENCHMARK_CANCEL_CODE,
  IMAGE_BENCHMARK_PLAN_SCHEMA,
  IMAGE_BENCHMARK_RUN_SCHEMA,
  imageBenchmarkCancelState,
  imageBenchmarkPlanSummary,
  imageBenchmarkPlanView,
  imageBenchmarkRunSummary,
  imageBenchmarkRunView,
  isActiveRunStatus,
} from "./image-benchmark-text.js";
import { imageRuntimeProbeSummary } from "./probe-text.js";
import { imageRuntimeProbeRequest } from "./probe-port-field.js";
import { setImageBoundary } from "./readiness-view.js";
import { invalidateCapabilityPassport } from "../readiness/passport-live.js";
import { readableAnalysisError } from "../machine/scan-facts.js";
import { imageBenchmarkRun, imageRuntimeProbe, imageValues, recordImageBenchmarkRun, watchImageBenchmarkRun } from "./image-values.js";

const POLL_MS = 900;

export function imageBenchmarkRunIsActive() {
  return isActiveRunStatus(imageBenchmarkRunSummary(imageBenchmarkRun())?.status);
}

export function imageBenchmarkRequest(checkpoint) {
  const trimmed = String(checkpoint ?? "").trim();
  return { port: imageRuntimeProbeRequest().port, checkpoint: trimmed || null };
}

function probeDetected() {
  return imageRuntimeProbeSummary(imageRuntimeProbe())?.status === "detected";
}

function readable(error) {
  return readableAnalysisError(errorText(error)) ?? errorText(error);
}

function drawPrepareButton() {
  const button = els.prepareImageBenchmarkBtn;
  setDisabled(button, !probeDetected() || imageBenchmarkRunIsActive());
  setText(button, imageValues.benchmarkPlan ? "Actualiser les checkpoints" : "Préparer le benchmark");
}

export function renderImageBenchmark() {
  drawPrepareButton();
  const select = els.imageCheckpointSelect;
  const run = imageBenchmarkRunSummary(imageBenchmarkRun());
  const plan = imageBenchmarkPlanSummary(imageValues.benchmarkPlan);
  const selection = select ? select.value : "";
  const active = isActiveRunStatus(run?.status);
  const view =
    run && !imageValues.benchmarkError
      ? imageBenchmarkRunView({ run, plan, selection })
      : imageBenchmarkPlanView({ probeDetected: probeDetected(), plan, error: imageValues.benchmarkError, selection });
  if (els.imageBenchmarkBox) els.imageBenchmarkBox.className = view.className;
  setText(els.imageBenchmarkHeadline, view.headline);
  setText(els.imageBenchmarkSummary, view.summary);
  setText(els.imageBenchmarkState, view.badge);
  const facts = els.imageBenchmarkFacts;
  if (facts) {
    facts.hidden = !view.facts;
    fill(
      facts,
      view.facts ? h("div", { class: "image-facts" }, view.facts.map(([label, value]) => h("div", { class: "image-fact" }, h("span", {}, label), h("strong", {}, value)))) : null,
      view.note ? h("p", {}, view.note) : null,
    );
  }
  options(select, view.options, view.selected);
  // A long checkpoint name is cut at the select's edge: its title keeps it whole.
  if (select) select.title = select.selectedOptions?.[0]?.textContent ?? "";
  setDisabled(select, view.listDisabled);
  setDisabled(els.runImageBenchmarkBtn, view.startDisabled);
  setText(els.runImageBenchmarkBtn, view.startText ?? "Lancer le rendu standard");
  const cancel = els.cancelImageBenchmarkBtn;
  if (cancel) {
    const withdraw = imageBenchmarkCancelState(run);
    cancel.hidden = withdraw.hidden;
    cancel.disabled = withdraw.disabled;
    cancel.textContent = withdraw.text;
  }
  if (run && view.boundary) setImageBoundary(view.boundary);
  if (!active) clearImageBenchmarkPolling();
}

export async function prepareImageBenchmark() {
  if (imageBenchmarkRunIsActive()) return;
  if (!probeDetected()) {
    setStatus("Détectez d'abord le runtime ComfyUI", "warn");
    return;
  }
  imageValues.benchmarkError = "";
  imageValues.benchmarkPlan = null;
  setDisabled(els.prepareImageBenchmarkBtn, true);
  setText(els.prepareImageBenchmarkBtn, "Préflight local...");
  setStatus("Lecture bornée des checkpoints et du compteur de file ComfyUI...");
  try {
    const plan = await backend.call("prepare_comfyui_image_benchmark", { request: imageBenchmarkRequest(null) });
    if (plan?.schema_version !== IMAGE_BENCHMARK_PLAN_SCHEMA) throw new Error("Contrat de préflight IA Image inattendu.");
    imageValues.benchmarkPlan = plan;
    renderImageBenchmark();
    if (plan.action_available === true) setStatus("Benchmark IA Image prêt", "ok");
    else setStatus(String(plan.headline ?? ""), "warn");
  } catch (error) {
    imageValues.benchmarkPlan = null;
    imageValues.benchmarkError = readable(error);
    renderImageBenchmark();
    setStatus(`Préflight IA Image: ${imageValues.benchmarkError}`, "bad");
  } finally {
    drawPrepareButton();
  }
}

function runSummaryText(doc) {
  return BENCHMARK_PROOF_ENGINE.canonicalJson(imageBenchmarkRunSummary(doc));
}

function finishedStatus(run) {
  if (run?.status === "completed") setStatus("Benchmark IA Image mesuré", "ok");
  else setStatus("Benchmark IA Image terminé sans mesure", "warn");
}

export async function runImageBenchmark() {
  const plan = imageBenchmarkPlanSummary(imageValues.benchmarkPlan);
  const checkpoint = String(els.imageCheckpointSelect?.value ?? "").trim();
  if (!plan?.action_available || !checkpoint || imageBenchmarkRunIsActive()) return;
  imageValues.benchmarkError = "";
  setDisabled(els.runImageBenchmarkBtn, true);
  setText(els.runImageBenchmarkBtn, "Confirmation système...");
  setStatus("Confirmation du rendu standard IA Image...");
  try {
    const run = await backend.call("start_comfyui_image_benchmark", { request: imageBenchmarkRequest(checkpoint) });
    if (run?.schema_version !== IMAGE_BENCHMARK_RUN_SCHEMA) throw new Error("Contrat de benchmark IA Image inattendu.");
    recordImageBenchmarkRun(run);
    if (imageBenchmarkRunIsActive()) {
      scheduleImageBenchmarkPoll();
      setStatus("Rendu standard ComfyUI en cours...");
    } else {
      invalidateCapabilityPassport();
      if (run.status === "completed") setStatus("Benchmark IA Image mesuré", "ok");
      else setStatus("Rendu standard non mesuré", "warn");
    }
  } catch (error) {
    if (errorText(error).includes(BENCHMARK_CANCEL_CODE)) {
      imageValues.benchmarkError = "";
      renderImageBenchmark();
      setStatus("Benchmark IA Image annulé, aucun workflow envoyé", "warn");
    } else {
      imageValues.benchmarkError = readable(error);
      renderImageBenchmark();
      setStatus(`Benchmark IA Image: ${imageValues.benchmarkError}`, "bad");
    }
  }
}

export function clearImageBenchmarkPolling() {
  if (imageValues.benchmarkPollTimer) clearTimeout(imageValues.benchmarkPollTimer);
  imageValues.benchmarkPollTimer = 0;
}

export function scheduleImageBenchmarkPoll() {
  clearImageBenchmarkPolling();
  if (!imageBenchmarkRunIsActive() || backend.isDemo) return;
  imageValues.benchmarkPollTimer = setTimeout(pollImageBenchmark, POLL_MS);
}

export async function pollImageBenchmark() {
  // Called by its timer or directly: either way no second poll stays queued.
  clearImageBenchmarkPolling();
  const runId = imageBenchmarkRunSummary(imageBenchmarkRun())?.run_id;
  if (!runId || backend.isDemo || !imageBenchmarkRunIsActive()) return;
  try {
    const before = runSummaryText(imageBenchmarkRun());
    const run = await backend.call("get_comfyui_image_benchmark", { runId });
    if (run?.schema_version === IMAGE_BENCHMARK_RUN_SCHEMA) {
      recordImageBenchmarkRun(run);
      if (runSummaryText(run) !== before && !imageBenchmarkRunIsActive()) invalidateCapabilityPassport();
    }
  } catch (error) {
    imageValues.benchmarkError = readable(error);
  }
  renderImageBenchmark();
  if (imageBenchmarkRunIsActive()) scheduleImageBenchmarkPoll();
  else finishedStatus(imageBenchmarkRun());
}

export async function cancelPendingImageBenchmark() {
  const run = imageBenchmarkRunSummary(imageBenchmarkRun());
  if (!run || !isActiveRunStatus(run.status) || backend.isDemo) return;
  setDisabled(els.cancelImageBenchmarkBtn, true);
  setStatus("Demande de retrait ciblée envoyée à ComfyUI...");
  try {
    const record = await backend.call("cancel_pending_comfyui_image_benchmark", { runId: run.run_id });
    if (record?.schema_version !== IMAGE_BENCHMARK_RUN_SCHEMA) throw new Error("Reçu d'annulation IA Image inattendu.");
    recordImageBenchmarkRun(record);
    scheduleImageBenchmarkPoll();
    setStatus("Retrait demandé ; si le rendu a démarré, utilisez ComfyUI pour l'interrompre", "warn");
  } catch (error) {
    imageValues.benchmarkError = readable(error);
    renderImageBenchmark();
    setStatus(`Retrait IA Image: ${imageValues.benchmarkError}`, "bad");
  }
}

watchImageBenchmarkRun(renderImageBenchmark);
