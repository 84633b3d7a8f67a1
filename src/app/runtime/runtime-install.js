// @ts-check
// The Ollama runtime install, with its progress in the operation console.
// When the backend cannot install it (and always in the browser demo), the
// page takes the manual road: the error in the console, the status that says
// so, and the official download page.

import { backend } from "../shell/backend.js";
import { setDisabled } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { openExternalPage } from "../shell/external-links.js";
import { setStatus } from "../shell/status.js";
import {
  appendOperationLine,
  appendOperationOutput,
  ensureInstallProgressListener,
  finishOperationMonitor,
  resetOperationConsole,
} from "../shell/operation-console.js";
import { WSL_NOT_APPLICABLE_TITLE, wslLineState } from "../machine/scan-facts.js";
import { readScan } from "../machine/machine-slices.js";
import { OLLAMA_STOPPED_TEXT, ollamaServerStopped } from "../ollama/model-scan-facts.js";

export const OLLAMA_DOWNLOAD_PAGE = "https://ollama.com/download";

async function openDownloadPage() {
  try {
    await openExternalPage(OLLAMA_DOWNLOAD_PAGE);
  } catch (error) {
    appendOperationLine(errorText(error) || "Ouverture de la page Ollama impossible.", "erreur");
  }
}

// True when the backend reported success (on Linux: the download page was
// opened, or Ollama was already there); false on the manual road. The
// install changes no slice: the journey learns of the runtime from the next
// scan.
export async function installOllamaRuntime() {
  // Installed with its server stopped: the download page would not start it.
  if (ollamaServerStopped(readScan())) {
    appendOperationLine(OLLAMA_STOPPED_TEXT, "alerte");
    setStatus(OLLAMA_STOPPED_TEXT, "warn");
    return false;
  }
  resetOperationConsole("Installation Ollama");
  await ensureInstallProgressListener();
  setStatus("Installation Ollama en cours...");
  let result = null;
  let failure = "";
  try {
    result = await backend.call("install_ollama_runtime");
  } catch (error) {
    failure = errorText(error) || "Installation Ollama interrompue.";
  }
  if (!failure && result?.success !== true) {
    failure = String(result?.error || result?.output_preview || "Installation Ollama incomplète.");
  }
  if (failure) {
    appendOperationOutput(failure, "erreur");
    finishOperationMonitor("Installation en erreur");
    setStatus("Installation Ollama manuelle requise", "warn");
    await openDownloadPage();
    return false;
  }
  const summary = String(result.output_preview || "Installation Ollama terminée.");
  appendOperationLine(summary, "ok");
  finishOperationMonitor("Opération terminée");
  setStatus(summary, "ok");
  return true;
}

// WSL is installed only where the scan says it applies (a Windows machine);
// on Linux the panel hides the control, and a call that still arrives says
// why nothing runs. The button stays disabled while the installer runs.
export async function installWslRuntime(button = els.installWslBtn) {
  if (!wslLineState(readScan()).applicable) {
    setStatus(WSL_NOT_APPLICABLE_TITLE, "warn");
    return false;
  }
  const wasDisabled = Boolean(button?.disabled);
  setDisabled(button, true);
  resetOperationConsole("Installation WSL");
  await ensureInstallProgressListener();
  setStatus("Installation WSL en cours...");
  try {
    const result = await backend.call("install_wsl_runtime");
    if (result?.success !== true) throw new Error(String(result?.error || result?.output_preview || "Installation WSL incomplète."));
    const summary = String(result.output_preview || "Installation WSL terminée.");
    appendOperationLine(summary, "ok");
    finishOperationMonitor("Opération terminée");
    setStatus(summary, "ok");
    return true;
  } catch (error) {
    appendOperationOutput(errorText(error) || "Installation WSL interrompue.", "erreur");
    finishOperationMonitor("Installation en erreur");
    setStatus(`Installation WSL impossible : ${errorText(error) || "interrompue"}`, "error");
    return false;
  } finally {
    setDisabled(button, wasDisabled);
  }
}
