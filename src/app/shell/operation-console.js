// @ts-check
// The operation monitor (a compact live box above the workspace showing the
// last four lines) and the operation console (the full log of the "tests"
// tab). A model pull's progress lines fold into one line per layer so that a
// long pull keeps both views short.
import { els } from "./elements.js";
import { revealWorkspacePanel } from "./navigation.js";
import { listen } from "../bootstrap.js";
import { handedIn } from "./handed-in.js";
import { foldOperationLine, operationOutputLines, stripOperationKey } from "./status-core.js";

// The operation monitor's lines, the console's lines, whether an operation is live, the pull the cancel button stops, and whether the pull's progress event is listened to.
let lastOperationLine = "";
let operationLines = [];
let operationConsoleLines = [];
let operationLive = false;
let activeInstallModel = "";
let installProgressListening = false;

// The runtime feature owns the record of installs and stands above the shell.
const handIns = handedIn("shell/operation-console", ["readModelInstalls"]);
const use = handIns.use;
export const provideOperationConsoleNeighbours = handIns.provide;

const MONITOR_SHOWN = 4;
export const INSTALL_PROGRESS_EVENT = "ollama-install-progress";

// A pull is going on while the runtime feature's record of installs lists one.
function pullInProgress() {
  const installing = use.readModelInstalls()?.installing;
  return installing !== null && typeof installing === "object" && Object.keys(installing).length > 0;
}

function setOperationState(text) {
  if (els.operationState) els.operationState.textContent = text;
}

function drawConsole() {
  const consoleBox = els.operationConsole;
  if (!consoleBox) return;
  consoleBox.textContent = operationConsoleLines.map(stripOperationKey).join("\n");
  consoleBox.scrollTop = consoleBox.scrollHeight;
}

function renderOperationMonitor(title = "") {
  if (title && els.operationMonitorTitle) els.operationMonitorTitle.textContent = title;
  const box = els.operationMonitorLines;
  if (!box) return;
  const lines = operationLines.slice(-MONITOR_SHOWN).map(stripOperationKey);
  box.textContent = lines.length ? lines.join("\n") : "Opération lancée...";
  box.scrollTop = box.scrollHeight;
}

export function setOperationLive(active) {
  operationLive = Boolean(active);
  els.operationMonitor?.classList.toggle("operation-live", operationLive);
  els.operationMonitor?.classList.toggle("is-idle", !operationLive);
  els.operationPanel?.classList.toggle("operation-active", operationLive);
}

export function appendOperationLine(message, kind = "") {
  const folded = foldOperationLine(
    { lastLine: lastOperationLine, lines: operationLines, consoleLines: operationConsoleLines },
    message,
    kind,
  );
  if (!folded) return;
  lastOperationLine = folded.lastLine;
  operationLines = folded.lines;
  operationConsoleLines = folded.consoleLines;
  drawConsole();
  if (folded.key && pullInProgress()) {
    setOperationLive(true);
    setOperationState("téléchargement");
    renderOperationMonitor("Téléchargement en cours");
  } else {
    renderOperationMonitor();
  }
}

// A text of several lines, such as a failed pull's error tail, added line
// by line; the pull's progress lines among them fold like live ones.
export function appendOperationOutput(text, kind = "") {
  for (const line of operationOutputLines(text, kind)) appendOperationLine(line.message, line.kind);
}

export function setCancelOperationEnabled(enabled, model = activeInstallModel) {
  activeInstallModel = enabled ? String(model || activeInstallModel || "") : "";
  for (const button of [els.cancelOperationBtn, els.cancelOperationPanelBtn]) {
    if (!button) continue;
    button.disabled = !enabled;
    button.setAttribute("data-cancel-install-model", enabled ? activeInstallModel : "");
  }
}

export function revealOperationMonitor() {
  const monitor = els.operationMonitor;
  if (!monitor) return;
  monitor.classList.remove("is-idle");
  monitor.scrollIntoView({ behavior: "smooth", block: "nearest" });
}

export function resetOperationConsole(title = "Opération lancée") {
  setOperationState("en cours");
  if (els.operationConsole) els.operationConsole.textContent = "";
  lastOperationLine = "";
  operationLines = [];
  operationConsoleLines = [];
  setOperationLive(true);
  setCancelOperationEnabled(false);
  renderOperationMonitor(title || "Opération lancée");
  appendOperationLine(title || "Opération lancée", "info");
  revealOperationMonitor();
}

export function setOperationFocus(title, details = []) {
  setOperationLive(true);
  if (title && els.operationMonitorTitle) els.operationMonitorTitle.textContent = title;
  const texts = [title, ...details].map((text) => String(text ?? "").trim()).filter(Boolean);
  operationLines = texts.map((text, index) => `${index === 0 ? "[info]" : "[étape]"} ${text}`);
  renderOperationMonitor(title || "Opération en cours");
  revealOperationMonitor();
}

// A feature that waits on an operation names it in the monitor's title.
export function titleOperationMonitor(title) {
  renderOperationMonitor(title);
}

export function finishOperationMonitor(title = "") {
  renderOperationMonitor(title);
  setOperationLive(false);
}

let consoleHighlightTimer = 0;

export function revealOperationConsole() {
  const panel = els.operationPanel;
  if (!panel) return;
  revealWorkspacePanel("tests", panel);
  panel.classList.add("operation-active");
  clearTimeout(consoleHighlightTimer);
  if (!operationLive) {
    consoleHighlightTimer = setTimeout(() => {
      if (!operationLive) panel.classList.remove("operation-active");
    }, 1800);
  }
}

export function handleInstallProgress(event) {
  const payload = event?.payload && typeof event.payload === "object" ? event.payload : {};
  const message = typeof payload.message === "string" ? payload.message : "";
  if (message) appendOperationLine(message, (typeof payload.stream === "string" && payload.stream) || "ollama");
  if (payload.done !== true) return;
  if (payload.success === true && pullInProgress()) {
    renderOperationMonitor("Vérification en cours");
    return;
  }
  setOperationState(payload.success === true ? "terminé" : "échec");
  finishOperationMonitor(payload.success === true ? "Opération terminée" : "Opération en erreur");
}

export async function ensureInstallProgressListener() {
  if (installProgressListening) return;
  if (!listen) {
    appendOperationLine(
      "Console temps réel indisponible dans cette build. Le résultat final sera affiché quand Ollama répondra.",
      "alerte",
    );
    return;
  }
  installProgressListening = true;
  try {
    await listen(INSTALL_PROGRESS_EVENT, handleInstallProgress);
    appendOperationLine("Console connectée au flux Ollama.", "info");
  } catch (error) {
    installProgressListening = false;
    appendOperationLine(`Impossible d'écouter le flux Ollama : ${error?.message ?? error}`, "erreur");
  }
}

export function operationIsLive() {
  return operationLive;
}

// The model whose pull the cancel button stops, "" when none.
export function cancellableInstallModel() {
  return activeInstallModel;
}
