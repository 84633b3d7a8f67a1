// @ts-check
// The stack arena's upper half: the arrangement editor, its sealing into a
// plan, the starter kit export and the brief copy. The plan and the export
// result live in the page's store (slices "tolvenarStackPlan" and
// "tolvenarStackExport"); with the fields they were sealed from they are also
// kept in page storage, so a series of runs goes on after a restart. Every
// reply is checked before it is kept, and every outside text goes in as text.
import { TOLVENAR_STACK_ARRANGEMENT_KEY } from "../constants.js";
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { fill, h, options, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { markNumberField } from "../shell/number-fields.js";
import { readStoredText, removeStorage, writeStorage } from "../shell/page-storage.js";
import { setStatus } from "../shell/status.js";
import { record } from "../shell/values.js";
import {
  STACK_PRESETS,
  STACK_PROVIDERS,
  STACK_ROLES,
  STACK_TRACKS,
  stackArenaBadge,
  stackCompileRequest,
  stackConfigProblem,
  stackConfigReady,
  stackCostProblem,
  stackDraftProblem,
  stackDraftReady,
  stackExportBelongs,
  stackExportRequest,
  stackExportResult,
  stackPlanBox,
  stackPlanResult,
  stackPreset,
  restoredStackArrangement,
  stackRoleLabel,
  stackTaskProfile,
  stackTaskResult,
  storedStackArrangement,
} from "./stack-arena-text.js";
import { renderTolvenarFinishReviewPanel } from "./finish-review-view.js";
import { renderTolvenarStackCompass, renderTolvenarStackResults } from "./stack-results-view.js";
import { renderTolvenarStackTimer, resetTolvenarStackTimer, tolvenarStackAttemptsForTask } from "./stack-runs-view.js";
import { chooseTolvenarStackTask, tolvenarStackSelectedTaskId, watchTolvenarStackTask } from "./stack-task.js";
import { tolvenarVaultReceipt } from "./admitted.js";
import {
  openTolvenarStackStagesDraft,
  setTolvenarStackBusy,
  setTolvenarStackError,
  setTolvenarStackStagesDraft,
  tolvenarStackBusy,
  tolvenarStackError,
  tolvenarStackStagesDraft,
} from "./stack-status.js";

export { tolvenarStackSelectedTaskId };

const planSlice = pageStore.writer("tolvenarStackPlan");
const exportSlice = pageStore.writer("tolvenarStackExport");
// The badge tells a running stopwatch and counts the attempts of the chosen
// track, and the plan box shows the sealed plan and its kit for that track
// (or, before one, whether the hidden suite is sealed), so the arena (its
// results, compass, finish review and stopwatch blocks included) redraws
// whenever any of them changes.
for (const name of ["tolvenarStackTiming", "tolvenarStackRuns", "tolvenarStackPlan", "tolvenarStackExport", "tolvenarHiddenSuite"]) {
  pageStore.slice(name).subscribe(renderTolvenarStackArena);
}
watchTolvenarStackTask(renderTolvenarStackArena);

export function tolvenarStackTaskProfile(taskId) {
  return stackTaskProfile(taskId);
}

export function tolvenarStackRoleLabel(role) {
  return stackRoleLabel(role);
}

export function tolvenarStackTaskResult(task, expectedTaskId) {
  return stackTaskResult(task, expectedTaskId);
}

export function tolvenarStackPlanResult(plan) {
  return stackPlanResult(plan);
}

export function tolvenarStackDraftReady() {
  return stackDraftReady(tolvenarStackStagesDraft());
}

function configInputs() {
  return {
    taskId: tolvenarStackSelectedTaskId(),
    label: els.tolvenarStackLabel?.value,
    targetRuns: els.tolvenarStackTargetRuns?.value,
    monthlyCost: els.tolvenarStackMonthlyCost?.value,
    hardwareCost: els.tolvenarStackHardwareCost?.value,
    draft: tolvenarStackStagesDraft(),
  };
}

export function tolvenarStackConfigReady() {
  return stackConfigReady(configInputs());
}

// A cost the arrangement cannot take is refused on its own field, as it is typed.
export function markTolvenarStackCostFields() {
  const inputs = configInputs();
  markNumberField(els.tolvenarStackMonthlyCost, stackCostProblem(inputs, "monthlyCost"));
  markNumberField(els.tolvenarStackHardwareCost, stackCostProblem(inputs, "hardwareCost"));
}

// The plan held now, its kit and the fields it was sealed from go to page
// storage; without a plan nothing stays there.
function keepSealedArrangement() {
  const plan = planSlice.get();
  if (!plan) {
    removeStorage(TOLVENAR_STACK_ARRANGEMENT_KEY);
    return;
  }
  const { draft, ...typed } = configInputs();
  const fields = { ...typed, preset: els.tolvenarStackPreset?.value ?? "", stages: draft };
  writeStorage(TOLVENAR_STACK_ARRANGEMENT_KEY, storedStackArrangement({ fields, plan, exported: exportSlice.get() }));
}

// At start-up, after the default preset: the arrangement sealed before the
// restart comes back with its fields, its plan and its kit. The hidden
// suite's first check drops it if the suite changed meanwhile.
export function restoreTolvenarStackArrangement() {
  const kept = restoredStackArrangement(readStoredText(TOLVENAR_STACK_ARRANGEMENT_KEY));
  if (!kept) {
    removeStorage(TOLVENAR_STACK_ARRANGEMENT_KEY);
    return;
  }
  const { fields } = kept;
  openTolvenarStackStagesDraft(fields.stages);
  fillSelectors();
  const set = (element, value) => element && (element.value = value);
  set(els.tolvenarStackPreset, fields.preset);
  set(els.tolvenarStackLabel, fields.label);
  set(els.tolvenarStackTargetRuns, fields.targetRuns);
  set(els.tolvenarStackMonthlyCost, fields.monthlyCost);
  set(els.tolvenarStackHardwareCost, fields.hardwareCost);
  pageStore.batch(() => {
    chooseTolvenarStackTask(fields.taskId);
    planSlice.set(kept.plan);
    exportSlice.set(kept.exported);
  });
}

// Anything built on the old arrangement goes: plan, kit, stopwatch, consent.
// The arena redraws once, from the slices, with the error already gone.
export function invalidateTolvenarStackPlan() {
  if (planSlice.get()) removeStorage(TOLVENAR_STACK_ARRANGEMENT_KEY);
  setTolvenarStackError("");
  if (els.tolvenarStackArtifactConsent) els.tolvenarStackArtifactConsent.checked = false;
  pageStore.batch(() => {
    planSlice.set(null);
    exportSlice.set(null);
    resetTolvenarStackTimer();
  });
}

// A plan and kit handed over whole, as the hook's canned arena does.
export function showTolvenarStackPlan(plan, exported) {
  pageStore.batch(() => {
    planSlice.set(plan);
    exportSlice.set(exported);
  });
}

export function applyTolvenarStackPreset(key, silent = false) {
  const preset = stackPreset(key);
  setTolvenarStackStagesDraft(preset.stages);
  fillSelectors();
  if (els.tolvenarStackPreset) els.tolvenarStackPreset.value = preset.key;
  if (els.tolvenarStackLabel) els.tolvenarStackLabel.value = preset.label;
  if (els.tolvenarStackMonthlyCost) els.tolvenarStackMonthlyCost.value = "";
  if (els.tolvenarStackHardwareCost) els.tolvenarStackHardwareCost.value = "";
  invalidateTolvenarStackPlan();
  if (!silent) setStatus("Arrangement chargé : renseigne les versions exactes", "ok");
}

// The track and preset lists come from their tables, once; the track select
// shows the chosen track.
function fillSelectors() {
  if (els.tolvenarStackTask && els.tolvenarStackTask.options.length === 0) {
    options(
      els.tolvenarStackTask,
      Object.entries(STACK_TRACKS).map(([id, track]) => [id, track.option]),
      tolvenarStackSelectedTaskId(),
    );
  }
  if (els.tolvenarStackPreset && els.tolvenarStackPreset.options.length === 0) {
    options(els.tolvenarStackPreset, Object.entries(STACK_PRESETS).map(([key, preset]) => [key, preset.option]));
  }
}

function shownPlan() {
  const plan = planSlice.get();
  return plan && record(plan.task).id === tolvenarStackSelectedTaskId() ? plan : null;
}

// One row of the stage editor, its fields empty: `syncStageRow` fills them.
function stageRow(index) {
  const select = (field, entries) => h("select", { "data-stack-stage-field": field }, entries.map(([key, word]) => h("option", { value: key }, word)));
  const text = (field, maxlength, placeholder) => h("input", { type: "text", maxlength, placeholder, "data-stack-stage-field": field });
  return h(
    "div",
    { class: "tolvenar-stack-stage", "data-stack-stage": index },
    h("label", {}, `Étape ${index + 1}`, select("role", STACK_ROLES)),
    h("label", {}, "Outil", select("provider", STACK_PROVIDERS)),
    h("label", {}, "Modèle / client exact", text("identity", 160, "ex. Grok Code")),
    h("label", {}, "Version exacte", text("version", 96, "obligatoire")),
  );
}

// A field the user is in keeps what they typed; the others show the draft.
function syncStageRow(row, stage, busy) {
  row.setAttribute("data-provider", stage.provider ?? "");
  /** @type {NodeListOf<HTMLInputElement | HTMLSelectElement>} */
  const fields = row.querySelectorAll("[data-stack-stage-field]");
  for (const field of fields) {
    const value = String(stage[field.getAttribute("data-stack-stage-field")] ?? "");
    if (field.value !== value && field !== document.activeElement) field.value = value;
    field.disabled = busy;
  }
}

// The rows are updated in place, never replaced: a redraw started by leaving
// one field (its change event) must not take away the field the user has
// just clicked into, nor the keys typed there next.
export function renderTolvenarStackStages() {
  const box = els.tolvenarStackStages;
  if (!box) return;
  const busy = tolvenarStackBusy();
  const draft = tolvenarStackStagesDraft();
  const rows = [...box.querySelectorAll(":scope > [data-stack-stage]")];
  if (rows.length !== box.children.length) {
    box.replaceChildren();
    rows.length = 0;
  }
  for (const extra of rows.splice(draft.length)) extra.remove();
  while (rows.length < draft.length) rows.push(box.appendChild(stageRow(rows.length)));
  draft.forEach((stage, index) => syncStageRow(rows[index], stage, busy));
}

function timerRunning() {
  const timing = record(pageStore.slice("tolvenarStackTiming").get());
  return Boolean(timing.startedAtMs) && !timing.endedAtMs;
}

export function renderTolvenarStackArena() {
  fillSelectors();
  const taskId = tolvenarStackSelectedTaskId();
  const plan = shownPlan();
  const exported = stackExportBelongs(exportSlice.get(), plan);
  const busy = tolvenarStackBusy();
  const native = !backend.isDemo;
  renderTolvenarStackStages();

  setDisabled(els.compileTolvenarStackBtn, busy || !native || !tolvenarStackConfigReady());
  setDisabled(els.exportTolvenarStackBtn, busy || !native || !plan);
  setDisabled(els.copyTolvenarStackBriefBtn, !plan);
  for (const id of ["tolvenarStackTask", "tolvenarStackPreset", "tolvenarStackLabel", "tolvenarStackTargetRuns", "tolvenarStackMonthlyCost", "tolvenarStackHardwareCost"]) {
    setDisabled(els[id], busy);
  }

  const attempts = tolvenarStackAttemptsForTask(taskId);
  setText(
    els.tolvenarStackArenaState,
    stackArenaBadge({
      busy,
      error: tolvenarStackError(),
      timerRunning: timerRunning(),
      attempts: Array.isArray(attempts) ? attempts.length : 0,
      taskId,
      plan,
      exported,
      native,
    }),
  );

  const box = els.tolvenarStackPlanBox;
  if (box) {
    const inputs = configInputs();
    const view = stackPlanBox({
      error: tolvenarStackError(),
      plan,
      exported,
      taskId,
      blocker: stackConfigProblem(inputs),
      versions: stackDraftProblem(inputs.draft).versions,
      suiteSealed: Boolean(tolvenarVaultReceipt()),
    });
    setEmpty(box, view.empty);
    const block = (part) => [h("strong", {}, part.heading), part.lines.map((line) => h("span", {}, line)), part.small ? h("small", {}, part.small) : null];
    fill(box, block(view), view.plan ? h("div", { class: "tolvenar-stack-plan-summary" }, block(view.plan)) : null);
  }

  markTolvenarStackCostFields();
  renderTolvenarStackResults();
  renderTolvenarStackCompass();
  renderTolvenarFinishReviewPanel();
  renderTolvenarStackTimer();
}

export async function compileTolvenarStackPlan() {
  if (backend.isDemo || tolvenarStackBusy() || !tolvenarStackConfigReady()) return;
  const request = stackCompileRequest(configInputs());
  setTolvenarStackBusy(true);
  invalidateTolvenarStackPlan();
  try {
    const reply = await backend.call("compile_tolvenar_stack_plan", { request });
    if (!stackPlanResult(reply)) throw new Error("plan natif Stack Arena non conforme");
    planSlice.set(reply);
    keepSealedArrangement();
    setStatus("Arrangement Tolvenar scellé sans lancer les IA", "ok");
  } catch (error) {
    planSlice.set(null);
    setTolvenarStackError(errorText(error) || "Arrangement Tolvenar impossible");
    setStatus(`Stack Arena : ${tolvenarStackError()}`, "error");
  } finally {
    setTolvenarStackBusy(false);
    renderTolvenarStackArena();
  }
}

export async function exportTolvenarStackStarter() {
  const plan = shownPlan();
  if (backend.isDemo || tolvenarStackBusy() || !stackPlanResult(plan)) return;
  setTolvenarStackBusy(true);
  setTolvenarStackError("");
  exportSlice.set(null);
  try {
    const reply = stackExportResult(await backend.call("export_tolvenar_stack_starter", { request: stackExportRequest(plan) }), plan);
    if (!reply) throw new Error("reçu d'export Stack Arena non conforme");
    exportSlice.set(reply);
    setStatus(`Kit ${reply.folder_name} exporté`, "ok");
  } catch (error) {
    setTolvenarStackError(errorText(error) || "Export Tolvenar impossible");
    setStatus(`Export Stack Arena : ${tolvenarStackError()}`, "error");
  } finally {
    keepSealedArrangement();
    setTolvenarStackBusy(false);
    renderTolvenarStackArena();
  }
}

export async function copyTolvenarStackBrief() {
  const brief = record(record(shownPlan()).handoff).brief_markdown;
  if (typeof brief !== "string") return;
  await copyText(brief, "Brief de l'arrangement copié", { refused: "Copie du brief impossible", tone: "error" });
}
