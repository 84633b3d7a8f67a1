// @ts-check
// The "Comparer des stacks" panel: compiles a prepare-only experiment from
// the composer's plan and the router's proposal through the backend, keeps
// the accepted result in the page's store (slice "tolvenarExperiment",
// memory only), and copies it as JSON or as a Markdown protocol. The later
// Tolvenar panels and the ledger read the result from the slice; what they
// built on an older result goes whenever this one changes.
import { selectEvidenceSource } from "../evidence/ledger-view.js";
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { clearWorkstackArena } from "../workstack/arena-view.js";
import { workstackCompiledPlan } from "../workstack/composer-view.js";
import { dropTolvenarOllamaCandidate, tolvenarOllamaCandidateResult, tolvenarSelectedCandidateId } from "./candidate-view.js";
import {
  COMPILE_REPLY_REFUSAL,
  DEFAULT_CLAIM_LEVEL,
  DEFAULT_SEED_COUNT,
  DEFAULT_STACK_KEYS,
  defaultStacksFor,
  compileConditions,
  compileReplyAccepted,
  compileRequest,
  experimentMarkdown,
  experimentPanelView,
} from "./experiment-text.js";
import { dropTolvenarReferencePilot } from "./runner-view.js";
import { noteTolvenarExperimentDropped, tolvenarExperimentDroppedBecause } from "./experiment-dropped.js";
import {
  tolvenarIsolationResult,
  tolvenarReferencePilotResult,
  tolvenarRuntimeResult,
  tolvenarSandboxMatchesExperiment,
  tolvenarSandboxReceipt,
} from "./admitted.js";
import { watchWorkstackComposer } from "../workstack/workstack-slices.js";
import { handedIn } from "../shell/handed-in.js";

// The accepted routing, read from the router's step above, handed in where
// the page is composed, which also subscribes the panel to it.
const handIns = handedIn("tolvenar/experiment-view", ["readCapabilityRouter"]);
const above = handIns.use;
export const provideExperimentViewNeighbours = handIns.provide;

// The panel's run flag and last failure: page memory only, never stored.
const panelStatus = { busy: false, error: "" };

/**
 * The panel's own record of both, which tests read and set.
 * @returns {{ busy: boolean, error: string }}
 */
export function tolvenarPanelStatus() {
  return panelStatus;
}

const experimentSlice = pageStore.writer("tolvenarExperiment");

export function tolvenarExperimentResult() {
  return experimentSlice.get();
}

// The prepared experiment and the choices it was prepared with, as kept
// across a restart.
export function keptTolvenarExperiment() {
  const result = experimentSlice.get();
  if (!result) return null;
  const c = controls();
  return { result, benchmark: c.benchmark, claim: c.claim, seeds: c.seeds, stacks: c.stacks };
}

// An experiment kept from before a restart comes back with its choices, on
// the plan and routing it was prepared from, when it still passes the
// panel's own check.
/** @param {{ result?: any, benchmark?: unknown, claim?: unknown, seeds?: unknown, stacks?: unknown }} kept */
export function resumeTolvenarExperiment(kept) {
  if (!compileReplyAccepted(kept?.result) || !workstackCompiledPlan() || !above.readCapabilityRouter()) throw new Error("expérience non conforme");
  const choose = (select, value) => {
    if (select && typeof value === "string") select.value = value;
  };
  choose(els.tolvenarBenchmark, kept.benchmark);
  choose(els.tolvenarClaimLevel, kept.claim);
  choose(els.tolvenarSeedCount, kept.seeds);
  if (Array.isArray(kept.stacks)) {
    tickStacks(kept.stacks.filter((key) => typeof key === "string"));
    // The boxes are the user's choice now: a routing leaves them alone.
    proposedStacks = [];
  }
  panelStatus.error = "";
  noteTolvenarExperimentDropped(null);
  experimentSlice.set(kept.result);
}

// Holds a compile result the automation hook made up, as an accepted compile would.
export function adoptCannedTolvenarExperiment(result) {
  panelStatus.error = "";
  experimentSlice.set(result);
}

// The ticked stack boxes, in page order.
export function tolvenarSelectedStacks() {
  const boxes = els.tolvenarStacks?.querySelectorAll?.('input[name="tolvenarStack"]') ?? [];
  return Array.from(boxes)
    .filter((box) => box.checked && box.value)
    .map((box) => box.value);
}

// The default stacks the panel last ticked by itself. While the boxes still
// read them, a new routing ticks its own defaults; once the user changed a
// box, the choice is theirs and a routing leaves it alone.
let proposedStacks = [...DEFAULT_STACK_KEYS];

function tickStacks(keys) {
  for (const box of els.tolvenarStacks?.querySelectorAll?.('input[name="tolvenarStack"]') ?? []) box.checked = keys.includes(box.value);
}

export function followRoutingStackDefaults() {
  const ticked = tolvenarSelectedStacks();
  if (ticked.length !== proposedStacks.length || ticked.some((key) => !proposedStacks.includes(key))) return;
  proposedStacks = defaultStacksFor(above.readCapabilityRouter());
  tickStacks(proposedStacks);
}

function controls() {
  const stacks = tolvenarSelectedStacks();
  return {
    benchmark: els.tolvenarBenchmark?.value ?? "",
    claim: els.tolvenarClaimLevel?.value ?? "",
    seeds: els.tolvenarSeedCount?.value ?? "",
    stacks,
    // The model select is refreshed from the routing on every read.
    candidateId: tolvenarSelectedCandidateId(),
  };
}

// Drops the result and everything built on it: the pilot and candidate
// runs, the workstack arena (silently) and the three panels' errors.
// `because` says why, when a step the user took elsewhere took a prepared
// experiment away; answers whether there was one.
/** @param {import("./experiment-text.js").ExperimentDrop | null} [because] */
export function dropTolvenarExperiment(because = null) {
  const held = experimentSlice.get() !== null;
  if (held || !because) noteTolvenarExperimentDropped(held ? because : null);
  panelStatus.error = "";
  pageStore.batch(() => {
    experimentSlice.set(null);
    dropTolvenarReferencePilot();
    dropTolvenarOllamaCandidate();
  });
  clearWorkstackArena(true);
  return held;
}

function resultView(view) {
  return [
    h("div", { class: "tolvenar-summary" }, h("strong", {}, view.summary[0]), h("span", {}, view.summary[1]), h("span", {}, view.summary[2])),
    h(
      "div",
      { class: "tolvenar-score-policy" },
      view.weights.map(([label, weight]) => h("div", {}, h("span", {}, label), h("strong", {}, weight))),
    ),
    view.warnings.map((warning) => h("div", { class: "tolvenar-warning" }, warning)),
    h(
      "div",
      { class: "tolvenar-stack-list" },
      view.stacks.map((stack) =>
        h("div", { class: `tolvenar-stack ${stack.available ? "available" : "unavailable"}` }, h("strong", {}, stack.label), h("span", {}, stack.bindings), h("small", {}, stack.state)),
      ),
    ),
    h("div", { class: "tolvenar-truth" }, view.truth),
  ];
}

export function renderTolvenarPanel() {
  const box = els.tolvenarBox;
  if (!box) return;
  const c = controls();
  const view = experimentPanelView({
    native: !backend.isDemo,
    plan: workstackCompiledPlan(),
    routing: above.readCapabilityRouter(),
    busy: panelStatus.busy,
    error: panelStatus.error,
    result: experimentSlice.get(),
    stacks: c.stacks,
    candidateId: c.candidateId,
  });
  setText(els.tolvenarState, view.label);
  setEmpty(box, view.empty);
  if (view.result) fill(box, ...resultView(view.result));
  else if (view.failure) fill(box, h("strong", {}, view.failure[0]), " ", view.failure[1]);
  else if (tolvenarExperimentDroppedBecause() && !panelStatus.busy) fill(box, tolvenarExperimentDroppedBecause());
  else fill(box, view.text);
  setDisabled(els.compileTolvenarBtn, view.compileDisabled);
  setDisabled(els.copyTolvenarJsonBtn, view.copyDisabled);
  setDisabled(els.copyTolvenarProtocolBtn, view.copyDisabled);
  setDisabled(els.clearTolvenarBtn, view.clearDisabled);
}

export async function compileTolvenarExperiment() {
  const plan = workstackCompiledPlan();
  const routing = above.readCapabilityRouter();
  const c = controls();
  const met = compileConditions({ plan, routing, stacks: c.stacks, candidateId: c.candidateId });
  if (backend.isDemo || panelStatus.busy || !met.inputs || !met.twoStacks || !met.localReady) return null;
  dropTolvenarExperiment();
  panelStatus.busy = true;
  renderTolvenarPanel();
  setStatus("Préparation du protocole Tolvenar...", "info");
  let accepted = null;
  try {
    const reply = await backend.call("compile_tolvenar_experiment", { request: compileRequest(c, plan, routing) });
    // The page's own refusal reads in its error's text form ("Error: ...").
    if (!compileReplyAccepted(reply)) throw String(new Error(COMPILE_REPLY_REFUSAL));
    selectEvidenceSource("tolvenar_experiment_compiled");
    experimentSlice.set(reply);
    accepted = reply;
    if (reply.experiment.readiness?.selected_claim_ready === true) setStatus("Expérience Tolvenar prête, sans exécution", "ok");
    else setStatus("Préflight Tolvenar compilé avec blocages", "warn");
  } catch (error) {
    experimentSlice.set(null);
    panelStatus.error = errorText(error) || "Préflight impossible";
    setStatus(`Tolvenar : ${panelStatus.error}`, "error");
  }
  panelStatus.busy = false;
  renderTolvenarPanel();
  return accepted;
}

// What the later panels accepted, read through their own checks.
function laterResults() {
  return {
    sandboxReceipt: tolvenarSandboxReceipt(),
    sandboxMatches: tolvenarSandboxMatchesExperiment(),
    isolation: tolvenarIsolationResult(),
    runtime: tolvenarRuntimeResult(),
    pilot: tolvenarReferencePilotResult(),
    candidate: tolvenarOllamaCandidateResult(),
  };
}

export function tolvenarMarkdown(result = experimentSlice.get()) {
  return experimentMarkdown(result, laterResults());
}

export async function copyTolvenarJson() {
  const result = experimentSlice.get();
  if (!result) return;
  await copyText(`${JSON.stringify(result, null, 2)}\n`, "Préflight Tolvenar copié", { refused: "Copie Tolvenar impossible", tone: "error" });
}

export async function copyTolvenarProtocol() {
  const markdown = tolvenarMarkdown();
  if (!markdown) return;
  await copyText(`${markdown}\n`, "Protocole Tolvenar copié", { refused: "Copie du protocole impossible", tone: "error" });
}

function resetControls() {
  if (els.tolvenarClaimLevel) els.tolvenarClaimLevel.value = DEFAULT_CLAIM_LEVEL;
  if (els.tolvenarSeedCount) els.tolvenarSeedCount.value = DEFAULT_SEED_COUNT;
  proposedStacks = defaultStacksFor(above.readCapabilityRouter());
  tickStacks(proposedStacks);
}

export function clearTolvenar(silent = false) {
  dropTolvenarExperiment();
  if (!silent) resetControls();
  renderTolvenarPanel();
  if (!silent) setStatus("Tolvenar effacé", "ok");
}

// The panel follows the plan it compiles from; the routing is subscribed
// where the page is composed.
watchWorkstackComposer(renderTolvenarPanel);
experimentSlice.subscribe(renderTolvenarPanel);
