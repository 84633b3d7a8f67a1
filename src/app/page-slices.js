// @ts-check
// Every slice of page state, with the feature that owns it (the folder whose
// module claims its writer; the lint holds a claim to that folder) and its
// value before the first write.
import { ARENA_RUN_KEY, BENCHMARK_HISTORY_KEY, FIELD_TEST_PROFILE_KEY, RECOMMENDATION_RUN_KEY, TOLVENAR_STACK_GREENFIELD_TASK_ID, USAGE_PROFILE_KEY } from "./constants.js";
import { readStorage, readStoredList, readStoredText } from "./shell/page-storage.js";

// A record kept as JSON in page storage; null when absent, unreadable or not an object.
function readStoredRecord(key) {
  const stored = readStoredText(key);
  if (!stored) return null;
  try {
    const record = JSON.parse(stored);
    return record !== null && typeof record === "object" && !Array.isArray(record) ? record : null;
  } catch {
    return null;
  }
}

/** @type {Record<string, import("./shell/store.js").SliceDeclaration>} */
export const PAGE_SLICES = {
  // The machine scan the page works from, and the compatibility verdict for it.
  scan: { owner: "machine", initial: null },
  compatibility: { owner: "machine", initial: null },
  // Why the last scan, or the last compatibility check, failed ("" when it did not).
  analysisError: { owner: "machine", initial: "" },
  compatibilityError: { owner: "machine", initial: "" },
  // Whether Ollama's server failed to answer the last chat or benchmark.
  ollamaSilent: { owner: "machine", initial: false },
  // The pulls going on, and the models installed since the scan (`optimistic`).
  modelInstalls: { owner: "runtime", initial: { installing: {}, optimistic: [] } },
  // The last install safety check, which the readiness report and the proof
  // export quote while it still belongs to the scanned machine.
  installSafetyPreflight: { owner: "runtime", initial: null },
  // The running build's identity as the backend answered it (a failed read
  // holds the failure record), and the maker's content signals (null while
  // none were accepted).
  appBuildInfo: { owner: "release", initial: null },
  contentSignals: { owner: "release", initial: null },
  // The recommendation run shown and quoted by the readiness report, as
  // last computed or read back from page storage.
  recommendationRun: { owner: "recommendation", load: () => readStoredRecord(RECOMMENDATION_RUN_KEY) },
  // The usage profile the user chose (its key as stored, null before a
  // choice: the scan then decides), and whether a measured comparison is
  // going on.
  usageProfile: { owner: "recommendation", load: () => readStorage(USAGE_PROFILE_KEY) },
  recommendationEngineBusy: { owner: "recommendation", initial: false },
  // The primary action of the journey that is running ({ command, model }),
  // false when none is.
  primaryAnalysisBusy: { owner: "journey", initial: false },
  // The last arena campaign, as kept in page storage.
  arenaRun: { owner: "arena", load: () => readStoredRecord(ARENA_RUN_KEY) },
  // The image readiness report, the ComfyUI runtime probe and the image
  // benchmark run as the backend last answered them (memory only); a new
  // scan drops the first two.
  imageReadiness: { owner: "image", initial: null },
  imageRuntimeProbe: { owner: "image", initial: null },
  imageBenchmarkRun: { owner: "image", initial: null },
  // The last local chat answer (memory only).
  chatResult: { owner: "chat", initial: null },
  // The Sarvolen note as last put in the note area, and when the final
  // report that filled it was made (Unix milliseconds, 0 before one).
  memoryMarkdown: { owner: "local-exports", initial: "" },
  reportGeneratedAt: { owner: "local-exports", initial: 0 },
  // The running build's desktop manifest and the last update check's answer.
  desktopManifest: { owner: "release", initial: null },
  release: { owner: "release", initial: null },
  // The private test run this page made last (memory only), ahead of the
  // runs page storage keeps until it is cleared.
  privateWorkloadRun: { owner: "private-tests", initial: null },
  // The Nivalune result the panel shows (memory only), null when empty.
  nivaluneResult: { owner: "nivalune", initial: null },
  // The flight recorder's local references, as this page last wrote them
  // (null until then: page storage holds them).
  flightRecorderReferences: { owner: "flight-recorder", initial: null },
  // The field-test profile chosen in the select (its key as stored, null
  // before a choice), which the printed report quotes too.
  fieldTestProfile: { owner: "field-test", load: () => readStorage(FIELD_TEST_PROFILE_KEY) },
  // The model autopilot's and the upgrade twin's last runs (memory only).
  modelAutopilotRun: { owner: "autopilot", initial: null },
  // The autopilot profiles applied per machine, model and runtime, as this
  // page last wrote them (null until then: page storage holds them).
  modelAutopilotProfiles: { owner: "autopilot", initial: null },
  upgradeDigitalTwinRun: { owner: "twin", initial: null },
  // The local MCP server, the action lane and its pending requests as the
  // page last knew them, and the last proof export's receipt (memory only);
  // invalidating the passport drops all four, while a renewed one leaves
  // them to be judged against it.
  localCapabilityBridge: { owner: "mcp", initial: null },
  localActionLane: { owner: "lane", initial: null },
  localActionRequests: { owner: "lane", initial: [] },
  // The request the user last executed from the lane panel, as it finished:
  // it stays shown once the lane it closed is gone, until a lane starts.
  localActionOutcome: { owner: "lane", initial: null },
  proofExportReceipt: { owner: "proof", initial: null },
  // The model in the benchmark field, as the field holds it ("" before one).
  benchmarkModel: { owner: "benchmark", initial: "" },
  // The last measured (or adopted) benchmark result the page shows and reasons about.
  currentBenchmark: { owner: "benchmark", initial: null },
  // The benchmark history kept in page storage, as last written.
  benchmarkHistory: { owner: "benchmark", load: () => readStoredList(BENCHMARK_HISTORY_KEY) },
  // The local evidence ledger as the backend last answered it, checked.
  evidenceLedger: { owner: "evidence", initial: null },
  // The catalogue versions the account's updates named last, laid over the
  // verdict's own when the catalogue view draws them.
  catalogUpdates: { owner: "account", initial: null },
  // What the page knows of the maker's account for this machine: whether a
  // desktop login is connected, the machine id the last sync answered (null
  // before one), the fingerprint of the last benchmark synced for it, and the
  // address of the share report made for it ("" when none).
  accountLink: { owner: "account", initial: { connected: false, machineId: null, benchmarkFingerprint: "", shareReportUrl: "" } },
  // How far the readiness proof got on this page: the report copied, the
  // machine saved to the account, its report shared, and the benchmark the
  // share quoted.
  readinessProof: { owner: "readiness", initial: { copied: false, savedAccount: false, shared: false, benchmarkFingerprint: "" } },
  // The capability passport generated on this page, null once invalidated.
  capabilityPassport: { owner: "readiness", initial: null },
  // The last accepted board observation (the observer result around its snapshot).
  boardObserver: { owner: "workstack", initial: null },
  // A copy of the board card handed to the composer.
  workstackSelectedCard: { owner: "workstack", initial: null },
  // The composer's last compile result, whose plan the later panels and the ledger read.
  workstackComposer: { owner: "workstack", initial: null },
  // The last Codex pilot receipt and the owner's review of it (memory only).
  workstackArena: { owner: "workstack", initial: null },
  workstackHumanReview: { owner: "workstack", initial: null },
  // The last accepted capability routing proposal, null until one is accepted.
  capabilityRouter: { owner: "router", initial: null },
  // The last sealed stack plan the page accepted, and the starter kit export
  // result accepted for it; both null again whenever the arrangement changes.
  tolvenarStackPlan: { owner: "tolvenar", initial: null },
  // The stack arena track chosen in its select, a known track's id: every
  // stack panel and the evidence ledger draw for it.
  tolvenarStackTask: { owner: "tolvenar", initial: TOLVENAR_STACK_GREENFIELD_TASK_ID },
  tolvenarStackExport: { owner: "tolvenar", initial: null },
  // The scoreboard and the compass of the selected track as the page last
  // accepted them (memory only); a new scoreboard always drops the compass.
  tolvenarStackScoreboard: { owner: "tolvenar", initial: null },
  tolvenarStackCompass: { owner: "tolvenar", initial: null },
  // The owner's finish reviews the page accepted, oldest first, the last
  // hundred, read back from page storage at start-up.
  tolvenarStackFinishReviews: { owner: "tolvenar", initial: [] },
  // The digest of the accepted run the finish review panel shows, "" before
  // one is shown: the evidence ledger records that run's review.
  tolvenarFinishReviewRun: { owner: "tolvenar", initial: "" },
  // The last runtime probe result the page's check admitted (memory only);
  // dropped by every new runtime or isolation probe.
  tolvenarRuntime: { owner: "tolvenar", initial: null },
  // The last compile result of the experiment panel that the page accepted
  // (memory only); dropped when a control, the routing or the suite changes.
  tolvenarExperiment: { owner: "tolvenar", initial: null },
  // The last hidden suite vault status the page accepted (never a seed), or null.
  tolvenarHiddenSuite: { owner: "tolvenar", initial: null },
  // The last worker sandbox status the page accepted, its receipt checked.
  tolvenarWorkerSandbox: { owner: "tolvenar", initial: null },
  // The last isolation probe result the page's acceptance check admitted
  // (memory only); dropped by every new isolation probe.
  tolvenarIsolation: { owner: "tolvenar", initial: null },
  // The last local-model candidate result the backend answered and the page accepted.
  tolvenarOllamaCandidate: { owner: "tolvenar", initial: null },
  // The stack arena's attempts the page accepted (run results and failure
  // receipts, oldest first, the last hundred), as restored from and kept in
  // page storage; and the stopwatch of the real working time (memory only),
  // Unix milliseconds of the page clock, 0 when unset.
  tolvenarStackRuns: { owner: "tolvenar", initial: [] },
  tolvenarStackTiming: { owner: "tolvenar", initial: { startedAtMs: 0, endedAtMs: 0 } },
  // The last reference pilot result the page's acceptance rule admitted
  // (memory only); dropped when a pilot starts and by every stale-making input.
  tolvenarReferencePilot: { owner: "tolvenar", initial: null },
};

// Owner of each slice, for the lint.
export const PAGE_SLICE_OWNERS = Object.freeze(Object.fromEntries(Object.entries(PAGE_SLICES).map(([name, { owner }]) => [name, owner])));
