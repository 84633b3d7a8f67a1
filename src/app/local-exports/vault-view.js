// @ts-check
// The "Sarvolen / Obsidian" panel: the machine note in its text area, its
// copy and download, and the vault export and opening. The note is the
// page's own long note; the backend's short note stands in only while the
// long one comes out empty.

import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { h, fill, setDisabled, setEmpty } from "../shell/dom.js";
import { downloadTextFile } from "../shell/download.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { tarveloMemoryMarkdown } from "./memory-view.js";
import {
  MARKDOWN_FILE_NAME,
  MARKDOWN_FILE_TYPE,
  VAULT_OPEN_FAILED,
  VAULT_PATH_COPIED,
  VAULT_PATH_COPY,
  vaultMemoryMarkdown,
  vaultResultTexts,
} from "./vault-text.js";
import { fillNoteArea, readMemoryMarkdown, watchMemoryMarkdown } from "./memory-note-state.js";
import { lastVaultPath, setLastVaultPath } from "./vault-path.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readCompatibility, readScan } from "../machine/machine-slices.js";

// The note area shows the note whoever filled it. A note the user is typing
// is left alone: it already holds what the area shows.
function renderNoteArea() {
  const note = readMemoryMarkdown();
  if (els.memoryText && els.memoryText.value !== note) els.memoryText.value = note;
}
watchMemoryMarkdown(renderNoteArea);

function enableNoteButtons() {
  for (const button of [els.copyBtn, els.downloadBtn, els.vaultBtn]) setDisabled(button, false);
}

export async function generateMemory() {
  const scan = readScan();
  if (!scan) return;
  try {
    let note = tarveloMemoryMarkdown();
    if (!note) {
      note = await backend.call("generate_sarvolen", { scan, compatibility: readCompatibility() ?? null });
    }
    fillNoteArea(String(note ?? ""));
    enableNoteButtons();
    setStatus("Journal Sarvolen prêt", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
  }
}

export function copyMarkdown() {
  return copyText(els.memoryText?.value ?? "", "Markdown copié");
}

export function downloadMarkdown() {
  downloadTextFile(MARKDOWN_FILE_NAME, els.memoryText?.value ?? "", MARKDOWN_FILE_TYPE);
}

function showVaultResult(result) {
  const texts = vaultResultTexts(result);
  fill(els.vaultResult, h("strong", {}, texts.title), h("span", {}, texts.files));
  setEmpty(els.vaultResult, false);
}

export async function exportVault() {
  const scan = readScan();
  if (!scan) return;
  setStatus("Export Obsidian en cours...");
  setDisabled(els.vaultBtn, true);
  try {
    const memoryMarkdown = vaultMemoryMarkdown(els.memoryText?.value, readMemoryMarkdown(), tarveloMemoryMarkdown);
    const result = await backend.call("export_obsidian_vault", {
      scan,
      compatibility: readCompatibility() ?? null,
      benchmark: readCurrentBenchmark() ?? null,
      memoryMarkdown,
    });
    setLastVaultPath(vaultResultTexts(result).path);
    showVaultResult(result);
    setDisabled(els.openVaultBtn, backend.isDemo || !lastVaultPath());
    setStatus("Vault Obsidian exporté", "ok");
  } catch (error) {
    const text = errorText(error);
    fill(els.vaultResult, text);
    setEmpty(els.vaultResult, false);
    setStatus(text, "bad");
  } finally {
    setDisabled(els.vaultBtn, false);
  }
}

// A folder that did not open stays one step away: its path, selectable, and
// a button that copies it. A later success or export takes it away.
function showOpenFailure(path) {
  clearOpenFailure();
  const copy = h("button", { type: "button", class: "vault-path-copy" }, VAULT_PATH_COPY);
  copy.addEventListener("click", () => copyText(path, VAULT_PATH_COPIED));
  els.vaultResult?.append(h("p", { class: "vault-open-failure" }, VAULT_OPEN_FAILED, " ", h("code", {}, path), " ", copy));
}

function clearOpenFailure() {
  els.vaultResult?.querySelector(".vault-open-failure")?.remove();
}

export async function openVault() {
  const path = lastVaultPath();
  if (!path) {
    setStatus("Aucun vault exporté dans cette session", "bad");
    return;
  }
  if (backend.isDemo) {
    setStatus("L'ouverture du dossier vault est disponible dans l'application de bureau seulement", "warn");
    return;
  }
  try {
    await backend.call("open_obsidian_vault", { path });
    clearOpenFailure();
    setStatus("Dossier vault ouvert", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
    showOpenFailure(path);
  }
}
