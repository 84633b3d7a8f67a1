// @ts-check
// Scripted pull in progress: the demo machine downloading a large model,
// its monitor, console line and cancel control as a running pull leaves
// them.
import { modelFacts } from "../page-facts.js";
import { els } from "../shell/elements.js";
import { revealWorkspacePanel } from "../shell/navigation.js";
import { appendOperationLine, resetOperationConsole, setCancelOperationEnabled, setOperationFocus } from "../shell/operation-console.js";
import { demoCompatibility, demoScan } from "./demo-fixtures.js";
import { renderCompatibility, renderScan } from "../machine-panel/render-pass.js";
import { isOllamaModelInstalled, isOllamaModelInstalling } from "../ollama/model-refs.js";
import { ollamaRuntimeCommandLabel } from "../ollama/model-scan-facts.js";
import { startInstalling } from "../runtime/model-installs.js";

const MODEL = "phi4:14b";
const PULL_LINE = "pulling 6e4c38e1172f:  49% ▕█████████          ▏  12 GB/ 26 GB   26 MB/s   8m23s";

function isDisplayed(element) {
  return Boolean(element) && getComputedStyle(element).display !== "none" && element.getClientRects().length > 0;
}

export function applyInstallProgressState() {
  renderScan(demoScan());
  renderCompatibility(demoCompatibility());
  startInstalling(MODEL);
  revealWorkspacePanel("tests", els.operationPanel, "start");
  resetOperationConsole(`Installation Ollama demandée : ${MODEL}`);
  setCancelOperationEnabled(true, MODEL);
  const command = `Commande : ${ollamaRuntimeCommandLabel(modelFacts(), MODEL)} pull ${MODEL}`;
  setOperationFocus(`Téléchargement en cours : ${MODEL}`, [command, "La progression apparaît ici et dans la console détaillée."]);
  appendOperationLine(PULL_LINE, "ollama");
  const cancel = els.cancelOperationBtn;
  return {
    operationTitle: els.operationMonitorTitle?.textContent ?? "",
    operationState: els.operationState?.textContent ?? "",
    operationLines: els.operationMonitorLines?.textContent ?? "",
    commandText: command,
    modelText: els.commandList?.textContent ?? "",
    jumpVisible: isDisplayed(els.operationJumpBtn),
    cancelVisible: isDisplayed(cancel) && !cancel?.disabled,
    panelVisible: isDisplayed(els.operationPanel),
    monitorLive: Boolean(els.operationMonitor?.classList.contains("operation-live")),
    installed: isOllamaModelInstalled(modelFacts(), MODEL),
    installing: isOllamaModelInstalling(modelFacts(), MODEL),
  };
}
