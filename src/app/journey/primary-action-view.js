// @ts-check
// The primary actions on the page: the steps of primary-command.js bound to
// the views that own them. The scan, the verdict, the driver link and the
// account sync belong to other features and are reached through the feature
// table; a step whose owner is not in this build says so instead of
// claiming it ran.

import { state } from "../bootstrap.js";
import { els } from "../shell/elements.js";
import { openExternalPage } from "../shell/external-links.js";
import { revealWorkspaceFeature, revealWorkspacePanel } from "../shell/navigation.js";
import { pageVars } from "../shell/page-vars.js";
import { setStatus } from "../shell/status.js";
import { hasFeature } from "../feature-functions.js";
import { hasUsableOllamaRuntime, STARTER_MODEL } from "../ollama/model-scan-facts.js";
import { installRecommendedModel } from "../runtime/install-flow.js";
import { prepareBenchmarkForConsent, runBenchmark, setModelInputs } from "../benchmark/benchmark-view.js";
import { runAutomaticArena } from "../arena/arena-view.js";
import { recommendedFacts } from "../ollama/recommended.js";
import { installOllamaRuntime } from "../runtime/runtime-install.js";
import { callFeature } from "../ollama/page-links.js";
import { handlePrimaryActionWith, runPrimaryCommandWith } from "./primary-command.js";
import { checkCompatibility, scanMachine } from "../machine/scan-actions.js";
import { renderPrimaryAction } from "../machine/render-pass.js";
import { gpuDriverLink } from "../machine/machine-now.js";

async function throughFeature(name, ...args) {
  if (!hasFeature(name)) {
    setStatus(`Étape indisponible dans cette version : ${name}.`, "warn");
    return false;
  }
  await callFeature(name, ...args);
  return true;
}

const steps = {
  status: setStatus,
  testModel: STARTER_MODEL,
  recommendedRef: () => recommendedFacts().ref,
  ollamaReady: () => hasUsableOllamaRuntime(state.scan),
  scan: async () => (await scanMachine()) === true,
  async loadVerdict() {
    if (state.scan && (!state.compatibility || state.compatibilityError)) await checkCompatibility();
    return Boolean(state.scan && state.compatibility && !state.compatibilityError);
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
  generateReport: () => throughFeature("generateFinalTarveloReport"),
  openReadiness: () => revealWorkspacePanel("overview", els.readinessPanel, "start"),
  syncAccount: () => throughFeature("syncDesktop"),
  isBusy: () => pageVars.primaryAnalysisBusy === true,
  setBusy(flag) {
    pageVars.primaryAnalysisBusy = flag;
  },
  redraw: () => renderPrimaryAction(),
};

export function runPrimaryCommand(command, model = "") {
  return runPrimaryCommandWith(steps, command, model);
}

export function handlePrimaryAction(event) {
  return handlePrimaryActionWith(steps, event);
}
