// @ts-check
// The machine views' drawing passes. A pass builds the machine context once,
// records the twin run of its scan and verdict in it, and hands the same
// context to every view it draws. The other features' panels drawn from the
// scan, the verdict and the twin run subscribe to those slices; a pass
// changes them in one store batch, so those panels redraw once, after the
// pass, from what it left.
import { els } from "../shell/elements.js";
import { setDisabled } from "../shell/dom.js";
import { currentMachineContext } from "../machine/current-context.js";
import { primaryActionState } from "./primary-action.js";
import { modelOfMomentCard, renderHardwareDoctorBox, renderMachineCard, renderTopRuntimeLine, renderWslLine } from "./render.js";
import { topRecommendedModel, usableRef, verdictOf } from "../verdict/verdict.js";
import { DEFAULT_TWIN_SETTINGS, activeScenario } from "../twin/twin.js";
import { readTwinStore, rerunTwinFor, writeTwinControls } from "../twin/twin-view.js";
import { drawActionPlan, drawDecisionPack, drawPrimaryAction, drawUpgradePlans, drawVerdictViews } from "./verdict-view.js";
import { pageStore } from "../page-store.js";
import { readScan, recordCompatibilityAnswer, recordScan, watchOllamaSilent } from "../machine/machine-slices.js";
import { watchUpgradeDigitalTwinRun } from "../twin/twin-run.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("machine-panel/render-pass", [
  "dropAutopilotRun",
  "recordActivationMilestone",
  "clearImageMachineResults",
  "markReportOutdated",
  "invalidateCapabilityPassport",
  "capabilityRouterScanChanged",
  "clearCapabilityRouter",
]);
const above = handIns.use;
export const provideRenderPassNeighbours = handIns.provide;

// Everything that depends on the machine, drawn again after a scan.
function drawMachineDependents(ctx) {
  renderHardwareDoctorBox(els, ctx);
  renderWslLine(els, ctx);
  drawVerdictViews(ctx);
  drawPrimaryAction(ctx);
}

export function renderScan(scan) {
  pageStore.batch(() => {
    above.markReportOutdated();
    above.dropAutopilotRun();
    above.clearImageMachineResults();
    if (above.capabilityRouterScanChanged(readScan(), scan)) above.clearCapabilityRouter(true);
    recordScan(scan);
    above.invalidateCapabilityPassport();
    const active = activeScenario(readTwinStore(), String(scan?.machine_key ?? ""));
    writeTwinControls(active ? active.result?.draft : DEFAULT_TWIN_SETTINGS);
    const ctx = currentMachineContext();
    rerunTwinFor(ctx);
    renderMachineCard(els, ctx);
    for (const id of ["checkBtn", "memoryBtn", "saveBtn", "refreshCatalogBtn"]) setDisabled(els[id], false);
    drawMachineDependents(ctx);
  });
}

// The verdict answered for the scan, or the empty one of a failed check with
// why it failed, and the views drawn from it.
/** @param {object | null | undefined} payload @param {string} [failure] */
export function renderCompatibility(payload, failure = "") {
  pageStore.batch(() => {
    recordCompatibilityAnswer(payload, failure);
    const ctx = currentMachineContext();
    rerunTwinFor(ctx);
    const top = topRecommendedModel(verdictOf(payload), ctx);
    const ref = top ? usableRef(top, ctx) : "";
    if (ref && ctx.isInstalled(ref)) above.recordActivationMilestone("recommended_model_ready");
    drawVerdictViews(ctx);
  });
}

// What is planned from the twin run, drawn again whenever the run changes.
function redrawUpgradePlans() {
  drawUpgradePlans(currentMachineContext());
}

export function renderActionPlan() {
  return drawActionPlan(currentMachineContext());
}

// The action plan and the decision pack built from it; the pack, or null
// before a diagnosis.
export function renderDecisionPack() {
  const ctx = currentMachineContext();
  return drawDecisionPack(ctx, drawActionPlan(ctx));
}

export function renderHardwareDoctor() {
  return renderHardwareDoctorBox(els, currentMachineContext());
}

export function renderModelOfMomentCard() {
  return modelOfMomentCard(currentMachineContext());
}

export function primaryAction() {
  return primaryActionState(currentMachineContext());
}

export function renderPrimaryAction() {
  return drawPrimaryAction(currentMachineContext());
}

// The verdict marks which of its models are installed: it redraws when a
// model is installed or removed, keeping the verdict it holds (subscribed
// where the page is composed, as is the primary action, to the runtime's
// record of installs).
export function redrawVerdict() {
  drawVerdictViews(currentMachineContext());
}
watchUpgradeDigitalTwinRun(redrawUpgradePlans);

function drawTopRuntimeLine() {
  renderTopRuntimeLine(els, readScan());
}
watchOllamaSilent(drawTopRuntimeLine);
