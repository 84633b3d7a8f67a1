// @ts-check
// The journey kept across a restart. At start the page reads what the
// backend kept (load_kept_journey) and puts each step back where its owner
// keeps it, unless the user has already made a newer one; from then on each
// kept step is written again (keep_journey_record) whenever it changes, and
// forgotten when its owner clears it. Only the documents the steps made and
// the Planka address and board id are kept: the Planka key never leaves its
// field.
import { backend } from "../shell/backend.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { readCompatibility, readCompatibilityError, readScan, watchCompatibility, watchScan } from "../machine/machine-slices.js";
import { renderCompatibility, renderPrimaryAction, renderScan } from "../machine-panel/render-pass.js";
import { imageBenchmarkRun, resumeEndedImageBenchmarkRun, watchImageBenchmarkRun } from "../image/image-values.js";
import { imageBenchmarkRunSummary, isActiveRunStatus } from "../image/image-benchmark-text.js";
import { assessImageReadiness } from "../image/readiness-flow.js";
import { renderBoardObserverPanel, resumeBoardObservation } from "../workstack/board-observer-view.js";
import { keptWorkstackPlan, resumeWorkstackPlan } from "../workstack/composer-view.js";
import { readBoardObserver, readWorkstackComposer, watchBoardObserver, watchWorkstackComposer } from "../workstack/workstack-slices.js";
import { keptCapabilityRouting, resumeCapabilityRouting } from "../router/router-view.js";
import { readCapabilityRouter, watchCapabilityRouter } from "../router/router-proposal.js";
import { keptTolvenarExperiment, resumeTolvenarExperiment } from "../tolvenar/experiment-view.js";
import { readTolvenarExperiment, watchTolvenarExperiment } from "../tolvenar/tolvenar-slices.js";
import { loadTolvenarVault } from "../tolvenar/vault-view.js";
import { KEPT_STEP_LABELS, keptPlankaBoard, plankaFieldsFrom, resumedJourneyStatus } from "./kept-journey-text.js";

const KEEP_DELAY_MS = 250;

/**
 * @typedef {{
 *   name: string,
 *   read: () => unknown,
 *   watch: (view: () => void) => unknown,
 *   isEmpty: () => boolean,
 *   restore: (value: any) => void,
 * }} KeptStep
 */

function endedImageRun() {
  const run = imageBenchmarkRun();
  const status = imageBenchmarkRunSummary(run)?.status;
  return status && !isActiveRunStatus(status) ? run : null;
}

const plankaFields = () => ({ url: els.boardObserverUrl?.value, boardId: els.boardObserverBoardId?.value });

/** @type {KeptStep[]} */
const KEPT_STEPS = [
  {
    name: "scan",
    read: readScan,
    watch: watchScan,
    isEmpty: () => !readScan(),
    restore: (scan) => renderScan(scan),
  },
  {
    name: "compatibility",
    // A failed check answers an empty verdict, which is not kept.
    read: () => (readCompatibilityError() ? null : readCompatibility()),
    watch: watchCompatibility,
    // A verdict belongs to the scan it was answered for.
    isEmpty: () => !readCompatibility() && Boolean(readScan()),
    restore: (payload) => renderCompatibility(payload),
  },
  {
    name: "image_benchmark",
    read: endedImageRun,
    watch: watchImageBenchmarkRun,
    isEmpty: () => !imageBenchmarkRun(),
    restore: (run) => resumeEndedImageBenchmarkRun(run),
  },
  {
    name: "planka_board",
    read: () => keptPlankaBoard(plankaFields()),
    // The fields change as the user types, and a clear of the panel empties them.
    watch: (view) => {
      for (const field of [els.boardObserverUrl, els.boardObserverBoardId]) field?.addEventListener("change", view);
      watchBoardObserver(view);
    },
    isEmpty: () => !keptPlankaBoard(plankaFields()),
    restore: (record) => {
      const fields = plankaFieldsFrom(record);
      if (els.boardObserverUrl) els.boardObserverUrl.value = fields.url;
      if (els.boardObserverBoardId) els.boardObserverBoardId.value = fields.boardId;
      renderBoardObserverPanel();
    },
  },
  // The workstack's chain, each step on the one before: the board observed,
  // the plan compiled from one of its cards, the routing of that plan, the
  // experiment prepared from both. Each comes back only through its owner's
  // own check, after the step it rests on.
  {
    name: "board_observer",
    read: readBoardObserver,
    watch: watchBoardObserver,
    isEmpty: () => !readBoardObserver(),
    restore: resumeBoardObservation,
  },
  {
    name: "workstack_composer",
    read: keptWorkstackPlan,
    watch: watchWorkstackComposer,
    isEmpty: () => !readWorkstackComposer(),
    restore: resumeWorkstackPlan,
  },
  {
    name: "capability_router",
    read: keptCapabilityRouting,
    watch: watchCapabilityRouter,
    isEmpty: () => !readCapabilityRouter(),
    restore: resumeCapabilityRouting,
  },
  {
    name: "tolvenar_experiment",
    read: keptTolvenarExperiment,
    watch: watchTolvenarExperiment,
    isEmpty: () => !readTolvenarExperiment(),
    restore: resumeTolvenarExperiment,
  },
];

// The text last kept (or read back) for each step, so an unchanged step is
// not written again.
/** @type {Map<string, string>} */
const keptText = new Map();
/** @type {Map<string, any>} */
const timers = new Map();
let lastFailure = "";

/** @param {KeptStep} step */
async function keepNow(step) {
  timers.delete(step.name);
  const value = step.read() ?? null;
  const text = JSON.stringify(value);
  if (keptText.get(step.name) === text) return;
  keptText.set(step.name, text);
  try {
    await backend.call("keep_journey_record", { name: step.name, value });
    lastFailure = "";
  } catch (error) {
    keptText.delete(step.name);
    const failure = errorText(error);
    // One failure said once: a file that cannot be read refuses every save alike.
    if (failure && failure !== lastFailure) setStatus(failure, "warn");
    lastFailure = failure;
  }
}

/** @param {KeptStep} step */
function keepLater(step) {
  if (timers.has(step.name)) return;
  timers.set(
    step.name,
    setTimeout(() => {
      keepNow(step).catch(() => {});
    }, KEEP_DELAY_MS),
  );
}

/**
 * Reads what was kept, puts back each step the user has not redone since
 * the page opened, then follows the steps. Answers what came back.
 * @returns {Promise<{ restored: string[], refused: Record<string, string>, error?: string }>}
 */
export async function resumeKeptJourney() {
  if (backend.isDemo) return { restored: [], refused: {} };
  /** @type {{ restored: string[], refused: Record<string, string>, error?: string }} */
  const outcome = { restored: [], refused: {} };
  try {
    const kept = await backend.call("load_kept_journey");
    const records = kept && typeof kept.records === "object" && kept.records ? kept.records : {};
    outcome.refused = kept && typeof kept.refused === "object" && kept.refused ? kept.refused : {};
    // One step at a time, not in one batch: the owners of later steps drop
    // what rested on an earlier one when it changes, before the later one
    // comes back.
    for (const step of KEPT_STEPS) {
      const record = records[step.name];
      if (!record || typeof record !== "object" || !step.isEmpty()) continue;
      try {
        step.restore(record.value);
        keptText.set(step.name, JSON.stringify(step.read() ?? null));
        outcome.restored.push(step.name);
      } catch {
        outcome.refused[step.name] = `Refusé par sa vérification, à refaire : ${KEPT_STEP_LABELS[step.name] ?? step.name}.`;
      }
    }
    // An experiment names the hidden suite it was prepared with: the suite's
    // status is read again, which drops the experiment if it names another.
    if (outcome.restored.includes("tolvenar_experiment")) Promise.resolve(loadTolvenarVault(true)).catch(() => {});
    if (outcome.restored.includes("scan")) {
      renderPrimaryAction();
      // What the image panel assesses from a scan is not kept: it is asked
      // again for the scan taken back, as after a scan.
      Promise.resolve(assessImageReadiness({ silent: true })).catch(() => {});
    }
  } catch (error) {
    outcome.error = errorText(error);
    lastFailure = outcome.error;
  }
  if (!following) followKeptSteps();
  const status = resumedJourneyStatus(outcome);
  if (status.text) setStatus(status.text, status.tone);
  return outcome;
}

let following = false;
function followKeptSteps() {
  following = true;
  for (const step of KEPT_STEPS) {
    // The store takes named views only, one name per step.
    const name = `keepJourneyStep_${step.name}`;
    const keep = { [name]: () => keepLater(step) }[name];
    step.watch(keep);
  }
}
