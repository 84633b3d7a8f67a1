// @ts-check
// The primary actions on the page: the steps of primary-command.js bound to
// the views that own them.

import { els } from "../shell/elements.js";
import { openExternalPage } from "../shell/external-links.js";
import { revealWorkspaceFeature, revealWorkspacePanel } from "../shell/navigation.js";
import { setStatus } from "../shell/status.js";
import { hasUsableOllamaRuntime, STARTER_MODEL } from "../ollama/model-scan-facts.js";
import { installRecommendedModel } from "../runtime/install-flow.js";
import { prepareBenchmarkForConsent, runBenchmark, setModelInputs } from "../benchmark/benchmark-view.js";
import { runAutomaticArena } from "../arena/arena-view.js";
import { recommendedFacts } from "../ollama/recommended.js";
import { installOllamaRuntime } from "../runtime/runtime-install.js";
import { generateFinalTarveloReport } from "../local-exports/memory-view.js";
import { syncDesktop } from "../account/machines-view.js";
import { isPrimaryAnalysisBusy, setPrimaryAnalysisBusy } from "./primary-busy.js";
import { handlePrimaryActionWith, runPrimaryCommandWith } from "./primary-command.js";
import { reloadCatalogForScan, scanMachine } from "../machine-panel/scan-actions.js";
import { gpuDriverLink } from "../machine-panel/machine-now.js";
import { readCompatibility, readCompatibilityError, readScan } from "../machine/machine-slices.js";

const scanNow = () => readScan();

const steps = {
  status: setStatus,
  testModel: STARTER_MODEL,
  recommendedRef: () => recommendedFacts().ref,
  ollamaReady: () => hasUsableOllamaRuntime(scanNow()),
  scan: async () => (await scanMachine()) === true,
  async reloadVerdict() {
    await reloadCatalogForScan();
    return Boolean(scanNow() && readCompatibility() && !readCompatibilityError());
  },
  installRuntime: installOllamaRuntime,
  installModel: (model) => installRecommendedModel(model),
  prepareBenchmark: prepareBenchmarkForConsent,
  openBenchmark(model) {
    setModelInputs(model);
    if (els.benchmarkPanel) revealWorkspacePanel("tests", els.benchmarkPanel);
  },
  runBenchmark,
  driverLink: () => gpuDriverLink() ?? null,
  openExternal: openExternalPage,
  openArena: () => revealWorkspaceFeature("arena"),
  runArena: runAutomaticArena,
  generateReport: async () => {
    await generateFinalTarveloReport();
    return true;
  },
  openReadiness: () => revealWorkspacePanel("overview", els.readinessPanel, "start"),
  syncAccount: async () => {
    await syncDesktop();
    return true;
  },
  isBusy: isPrimaryAnalysisBusy,
  setBusy: setPrimaryAnalysisBusy,
};

export function runPrimaryCommand(command, model = "") {
  return runPrimaryCommandWith(steps, command, model);
}

export function handlePrimaryAction(event) {
  return handlePrimaryActionWith(steps, event);
}
