// @ts-check
// Values that views keep for the life of the page and never store: account
// and operation values, busy flags, and each panel's busy flag and last
// failure. One shared object, since an imported binding cannot be assigned
// where it is imported.

const PANELS_WITH_ERRORS = [
  "boardObserver",
  "workstackComposer",
  "workstackArena",
  "workstackReview",
  "tolvenar",
  "tolvenarVault",
  "tolvenarSandbox",
  "tolvenarIsolation",
  "tolvenarRuntime",
  "tolvenarRunner",
  "tolvenarCandidate",
  "tolvenarFinishReview",
  "tolvenarStack",
  "tolvenarStackCompass",
];

export function createPageVars() {
  const vars = {
    lastVaultPath: "",
    lastSyncedMachineId: null,
    lastSyncedBenchmarkFingerprint: "",
    lastShareReportUrl: "",
    desktopAccountConnected: false,
    primaryAnalysisBusy: false,
    tolvenarStackStagesDraft: [],
    readinessProof: { copied: false, savedAccount: false, shared: false, benchmarkFingerprint: "" },
  };
  for (const panel of PANELS_WITH_ERRORS) {
    vars[`${panel}Busy`] = false;
    vars[`${panel}Error`] = "";
  }
  return vars;
}

export const pageVars = createPageVars();
