// @ts-check
// Scripted machines with both Ollama runtimes: which runtime each model is
// found in, run with and labelled by, and how a heavy WSL model is budgeted.
import { modelFacts } from "../page-facts.js";
import { demoCompatibility, demoScan } from "./demo-fixtures.js";
import { rtx4080WslScan, withDualRuntimes } from "./hook-scans.js";
import { renderCompatibility, renderScan } from "../machine-panel/render-pass.js";
import { ollamaRuntimeLabel } from "../machine/scan-facts.js";
import { currentMachineContext } from "../machine/current-context.js";
import { fieldTestProfile } from "../field-test/field-test.js";
import { benchmarkTimeoutSeconds, estimatedModelSizeLabel, modelInstallSizeBudget } from "../ollama/model-budget.js";
import { defaultOllamaRuntime, installedOllamaRuntimeFor, ollamaRuntimeCommandLabel, ollamaRuntimePayload } from "../ollama/model-scan-facts.js";
import { readScan } from "../machine/machine-slices.js";

const MIXTRAL = "nous-hermes2-mixtral:8x7b";

function runtimeFacts(prefix, ref) {
  const facts = modelFacts();
  return {
    [`${prefix}Runtime`]: installedOllamaRuntimeFor(facts, ref),
    [`${prefix}Default`]: defaultOllamaRuntime(facts, ref),
    [`${prefix}Payload`]: ollamaRuntimePayload(facts, ref),
    [`${prefix}Command`]: ollamaRuntimeCommandLabel(facts, ref),
  };
}

export function applyDualRuntimeWslModelState() {
  const scan = withDualRuntimes(demoScan());
  scan.installed_models = [
    { model_name: "qwen3", model_tag: "0.6b", size_gb: 0.5, runtime: "wsl", source: "ollama-wsl" },
    { model_name: "hermes3", model_tag: "8b", size_gb: 4.7, runtime: "ollama", source: "ollama-cli" },
  ];
  // The scan draws the primary action with the machine.
  renderScan(scan);
  return { runtimeLabel: ollamaRuntimeLabel(readScan()), ...runtimeFacts("qwen", "qwen3:0.6b"), ...runtimeFacts("hermes", "hermes3:8b") };
}

export function applyRtx4080WslModelState() {
  renderScan(
    rtx4080WslScan("RTX 4080 SUPER / Ryzen 9", [
      ["qwen3:0.6b", 0.5],
      ["hermes3:8b", 4.7],
      [MIXTRAL, 26],
    ]),
  );
  renderCompatibility(demoCompatibility());
  const field = fieldTestProfile(currentMachineContext());
  const facts = modelFacts();
  return {
    runtimeLabel: ollamaRuntimeLabel(readScan()),
    fieldClass: field.machineClass,
    fieldVerdict: field.verdict,
    hermesRuntime: defaultOllamaRuntime(facts, "hermes3:8b"),
    mixtralRuntime: defaultOllamaRuntime(facts, MIXTRAL),
    mixtralTimeout: benchmarkTimeoutSeconds(facts, MIXTRAL),
    mixtralSize: estimatedModelSizeLabel(MIXTRAL),
    mixtralBudget: modelInstallSizeBudget(facts, MIXTRAL),
  };
}
