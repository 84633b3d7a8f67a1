// @ts-check
// Texts of the "Sarvolen / Obsidian" panel that need no page: the vault file
// list the browser demo answers with, and which note the export sends.

export const VAULT_DEMO_FILES = Object.freeze([
  "INDEX.md",
  "MANIFESTE.md",
  "00-Machine.md",
  "01-Modeles-compatibles.md",
  "02-Modeles-installes.md",
  "03-Benchmarks.md",
  "04-Achats-guides.md",
  "05-Dialogues-locaux.md",
  "06-Dossier-configuration.md",
  "07-Rapport-partageable.md",
  "08-Fiches-modeles.md",
  "09-Catalogues-Kelvanor.md",
  "10-Journal-tarvelo.md",
  "MEMORY.md",
  "HERMES.md",
]);

export const VAULT_DEMO_PATH = "Mode navigateur démo : l'export du vault Obsidian demande l'application de bureau.";
export const MARKDOWN_FILE_NAME = "kelvanor-machine-ia-locale.md";
export const MARKDOWN_FILE_TYPE = "text/markdown;charset=utf-8";

// The note the export sends: the text area's text trimmed, else the last
// generated note, else a fresh one from `freshNote` (called only then).
export function vaultMemoryMarkdown(textArea, lastNote, freshNote) {
  const typed = String(textArea ?? "").trim();
  if (typed) return typed;
  if (lastNote) return String(lastNote);
  return String(freshNote() ?? "");
}

// What the result slot shows after an export: the folder (or "Vault créé")
// and the file names.
export function vaultResultTexts(result) {
  const path = typeof result?.path === "string" ? result.path : "";
  const files = Array.isArray(result?.files) ? result.files.map(String) : [];
  return { path, title: path || "Vault créé", files: files.join(", ") };
}

// The open button's failure: under the export's result, the folder's path
// to copy and open by hand.
export const VAULT_OPEN_FAILED = "Le dossier n'a pas pu être ouvert. Son chemin, à copier :";
export const VAULT_PATH_COPY = "Copier le chemin";
export const VAULT_PATH_COPIED = "Chemin du vault copié";
