// @ts-check
// The "Tests privés" panel: two or three installed models on one task of the
// user's kind, one after another, scored by deterministic checks. Raw text
// (the custom instruction, the answers, error texts) stays in memory for the
// run; storage, the summary and the proof keep digests and fixed texts.

import { PRIVATE_WORKLOAD_CATALOG } from "../bootstrap.js";
import { backend } from "../shell/backend.js";
import { errorText } from "../shell/error-text.js";
import { els } from "../shell/elements.js";
import { fill, h, options, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { askConfirmation } from "../shell/confirm.js";
import { copyText } from "../shell/clipboard.js";
import { readStoredList, writeStorage } from "../shell/page-storage.js";
import { appendOperationLine, finishOperationMonitor, resetOperationConsole, setOperationFocus } from "../shell/operation-console.js";
import { PRIVATE_WORKLOAD_RUNS_KEY } from "../constants.js";
import { modelLabel, normalizeOllamaRef, sameOllamaModel } from "../ollama/model-refs.js";
import { benchmarkTimeoutSeconds } from "../ollama/model-budget.js";
import { defaultOllamaRuntime, hasUsableOllamaRuntime } from "../ollama/model-scan-facts.js";
import { friendlyOllamaError } from "../benchmark/benchmark-text.js";
import { successfulBenchmarkFor, readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import * as text from "./private-workload-text.js";
import { confidenceLabel } from "../shell/confidence-text.js";
import { pageStore } from "../page-store.js";
import { frenchFigure } from "../shell/numbers.js";
import { arenaInstalledCandidates } from "../arena/arena-candidates.js";
import { modelFacts } from "../page-facts.js";
import { readCurrentBenchmark, watchCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readScan, watchScan } from "../machine/machine-slices.js";
import { watchPrivateWorkloadRun } from "./private-workload-run.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("private-tests/private-workload-view", ["sha256Hex", "invalidateCapabilityPassport"]);
const above = handIns.use;
export const providePrivateWorkloadViewNeighbours = handIns.provide;

// The models ticked for the next private test, kept while the page is open.
const privateWorkloadSelections = new Set();

// The run this page made last, ahead of the stored runs until it is cleared.
const lastRunWriter = pageStore.writer("privateWorkloadRun");

// A private test is going on; a second one is refused.
let privateWorkloadBusy = false;

const catalog = PRIVATE_WORKLOAD_CATALOG;
// The progress of the run going on, for the panel: per model its line.
let progress = null;

export const privateWorkloadPolicy = () => catalog.policy ?? {};
export const privateWorkloadPacks = () => text.privateWorkloadPacks(catalog);
export const privateWorkloadPack = (key) => text.privateWorkloadPack(catalog, key);
export const privateWorkloadTerms = (value) => text.privateWorkloadTerms(value);
export const evaluatePrivateWorkloadPack = (answer, key, terms) => text.evaluatePrivateWorkloadPack(catalog, answer, key, terms);
export const privateWorkloadWinner = (results) => text.privateWorkloadWinner(results);
export const privateWorkloadConfidence = (results, winner) => text.privateWorkloadConfidence(results, winner);
export const persistedPrivateWorkloadRun = (run) => text.persistedPrivateWorkloadRun(run);

export function privateWorkloadPackKey() {
  const selected = els.privateWorkloadPackSelect?.value;
  return privateWorkloadPack(selected)?.key ?? "";
}

function installedRefs() {
  const installed = readScan()?.installed_models;
  const models = Array.isArray(installed) ? installed : [];
  return models.map((model) => normalizeOllamaRef(modelLabel(model))).filter(Boolean);
}

// Installed references, the arena's candidates first, one per model.
export function privateWorkloadInstalledModels(limit = 6) {
  const installed = installedRefs();
  const arena = arenaInstalledCandidates(3);
  const first = (Array.isArray(arena) ? arena : [])
    .map((candidate) => installed.find((ref) => sameOllamaModel(ref, candidate?.ref ?? candidate)))
    .filter(Boolean);
  const offered = [];
  for (const ref of [...first, ...installed]) {
    if (offered.length >= limit) break;
    if (!offered.some((kept) => sameOllamaModel(kept, ref))) offered.push(ref);
  }
  return offered;
}

export function syncPrivateWorkloadSelections(offered = privateWorkloadInstalledModels()) {
  return text.syncPrivateWorkloadSelection(privateWorkloadSelections, offered, text.privateWorkloadBounds(catalog));
}

export function privateWorkloadSelectedModels() {
  const offered = privateWorkloadInstalledModels();
  return [...privateWorkloadSelections].filter((ref) => offered.includes(ref));
}

export function privateWorkloadDescriptor() {
  return text.privateWorkloadDescriptor(
    catalog,
    privateWorkloadPackKey(),
    els.privateWorkloadCustomPrompt?.value ?? "",
    els.privateWorkloadRequiredTerms?.value ?? "",
  );
}

export function readPrivateWorkloadRuns() {
  return readStoredList(PRIVATE_WORKLOAD_RUNS_KEY).filter((run) => run !== null && typeof run === "object" && !Array.isArray(run));
}

// Stores the raw-free form of `run` first in the list and makes it the
// page's current private run.
export function writePrivateWorkloadRun(run) {
  const stored = persistedPrivateWorkloadRun(run);
  writeStorage(PRIVATE_WORKLOAD_RUNS_KEY, JSON.stringify(text.privateWorkloadRunsWith(readPrivateWorkloadRuns(), stored)));
  lastRunWriter.set(stored);
  return stored;
}

export function privateWorkloadPackSummary(run = lastRunWriter.get() || readPrivateWorkloadRuns()[0] || null) {
  return text.privateWorkloadPackSummary(run);
}

export function privateWorkloadMarkdown(run) {
  return text.privateWorkloadMarkdown(catalog, run === undefined ? privateWorkloadPackSummary() : privateWorkloadPackSummary(run));
}

async function sha256(value) {
  return above.sha256Hex(String(value ?? ""));
}

function refusal(message) {
  setStatus(message, "warn");
  return null;
}

async function measureModel(descriptor, ref, timeout, emptyDigest) {
  const runtime = defaultOllamaRuntime(modelFacts(), ref);
  const request = {
    model: ref,
    prompt: descriptor.prompt,
    timeout_seconds: timeout,
    protocol: text.PRIVATE_WORKLOAD_PROTOCOL,
    ...(runtime === "wsl" ? { runtime: "wsl" } : {}),
  };
  let answer;
  try {
    answer = await backend.call("benchmark_ollama", { request });
  } catch (error) {
    const friendly = friendlyOllamaError(errorText(error) || "Le modèle n'a pas répondu");
    appendOperationLine(`${ref}: ${friendly}`, "erreur");
    return text.privateWorkloadFailedResult({ model: ref, runtime, pack: descriptor.pack, emptyDigest, friendlyError: friendly });
  }
  const preview = String(answer?.output_preview ?? "");
  const evaluation = evaluatePrivateWorkloadPack(preview, descriptor.pack.key, descriptor.requiredTerms);
  const result = text.privateWorkloadResult({
    model: ref,
    runtime,
    answer,
    evaluation,
    outputDigest: await sha256(preview),
    friendlyError: friendlyOllamaError(errorText(answer?.error) || "Le modèle n'a pas répondu"),
  });
  if (result.success) appendOperationLine(`${ref}: ${result.score}/100 · ${result.passed_count}/${result.total_count} checks`, "ok");
  else appendOperationLine(`${ref}: ${result.error}`, "erreur");
  return result;
}

export async function runPrivateWorkloadPack() {
  const { min, max, timeout } = text.privateWorkloadBounds(catalog);
  if (!hasUsableOllamaRuntime(readScan())) return refusal("Scan et Ollama requis avant un test privé");
  if (privateWorkloadBusy) return refusal("Un test privé est déjà en cours");
  const models = privateWorkloadSelectedModels();
  if (models.length < min || models.length > max) return refusal(`Sélectionne entre ${min} et ${max} modèles installés`);
  const slow = text.privateWorkloadSlowModels(models, (ref) => benchmarkTimeoutSeconds(modelFacts(), ref), timeout);
  if (slow.length) {
    return refusal(`Le pack privé reste borné à ${timeout} s par modèle. Retire ${slow.join(", ")} ou valide-le d'abord avec « Bench long ».`);
  }
  let descriptor;
  try {
    descriptor = privateWorkloadDescriptor();
  } catch (error) {
    refusal(errorText(error));
    renderPrivateWorkloadPanel();
    return null;
  }
  const label = descriptor.pack.label || descriptor.pack.key;
  if (!askConfirmation(`Lancer ${label} sur ${models.length} modèles déjà installés ? Aucun téléchargement ni envoi cloud.`)) return null;

  privateWorkloadBusy = true;
  progress = { label, models, done: 0, lines: new Map() };
  try {
    renderPrivateWorkloadPanel();
    resetOperationConsole(`Tests privés · ${label}`);
    setStatus(`Pack privé ${label} en cours...`);
    appendOperationLine(`Modèles : ${models.join(", ")} · téléchargement 0 · cloud 0`, "info");
    const promptDigest = await sha256(descriptor.prompt);
    const emptyDigest = await sha256("");
    const results = [];
    for (const ref of models) {
      progress.lines.set(ref, "test en cours");
      renderPrivateWorkloadPanel();
      setOperationFocus(`Test privé ${label}`, [`${results.length + 1}/${models.length} · ${ref}`]);
      appendOperationLine(`Test privé ${descriptor.pack.key} : ${ref}`, "cmd");
      const result = await measureModel(descriptor, ref, timeout, emptyDigest);
      results.push(result);
      progress.lines.set(ref, result.success ? `${result.score}/100` : "échec");
      progress.done += 1;
    }
    const run = text.privateWorkloadRun({ catalog, descriptor, promptDigest, results, machineKey: readScan()?.machine_key, now: Date.now() });
    const stored = pageStore.batch(() => {
      above.invalidateCapabilityPassport();
      return writePrivateWorkloadRun(run);
    });
    if (stored.winner) {
      finishOperationMonitor("Tests privés terminés");
      setStatus(`Tests privés : ${stored.winner.model} gagne ${stored.winner.score}/100`, "ok");
    } else {
      finishOperationMonitor("Tests privés sans gagnant");
      setStatus("Tests privés terminés sans gagnant", "warn");
    }
    return stored;
  } catch (error) {
    const message = errorText(error) || "Tests privés interrompus";
    appendOperationLine(message, "erreur");
    finishOperationMonitor("Tests privés interrompus");
    setStatus(message, "bad");
    return null;
  } finally {
    privateWorkloadBusy = false;
    progress = null;
    renderPrivateWorkloadPanel();
  }
}

export async function copyPrivateWorkloadProof() {
  const markdown = privateWorkloadMarkdown();
  if (!markdown) {
    setStatus("Aucune preuve de test privé à copier", "warn");
    return false;
  }
  return copyText(markdown, "Preuve privée copiée sans contenu brut");
}

export function clearPrivateWorkloadRuns() {
  if (!readPrivateWorkloadRuns().length && !lastRunWriter.get()) return;
  if (!askConfirmation("Vider l'historique local des tests privés ?")) return;
  try {
    globalThis.localStorage?.removeItem(PRIVATE_WORKLOAD_RUNS_KEY);
  } catch {
    // A refused storage keeps its list; the page forgets its own copy below.
  }
  pageStore.batch(() => {
    above.invalidateCapabilityPassport();
    lastRunWriter.set(null);
  });
  setStatus("Historique local des tests privés vidé", "ok");
}

function modelRow(ref, selected) {
  const measured = successfulBenchmarkFor(readCurrentBenchmark(), readBenchmarkHistory(), ref);
  const detail = measured ? `${frenchFigure(measured.estimated_tokens_per_second ?? 0)} tok/s déjà mesurés` : "installé · pas encore mesuré";
  const box = h("input", { type: "checkbox", "data-private-workload-model": ref });
  box.checked = selected;
  box.disabled = privateWorkloadBusy;
  return h("label", { class: "private-workload-model" }, box, h("strong", {}, ref), h("small", {}, detail));
}

function progressBlock() {
  return h(
    "div",
    { class: "private-workload-progress" },
    h("strong", {}, `${progress.label} · ${progress.done}/${progress.models.length} modèle(s)`),
    h("p", {}, "Même consigne, mêmes critères, aucune persistance brute."),
    progress.models.map((ref) => h("div", { class: "private-workload-row" }, h("span", {}, ref), h("small", {}, progress.lines.get(ref) || "en attente"))),
  );
}

// One stored result: score, then checks, rate and time (or the fixed error
// text), then each check.
function resultRow(result) {
  const figures = result.success
    ? `${result.passed_count}/${result.total_count} checks · ${frenchFigure(result.tokens_per_second)} tok/s · ${result.elapsed_ms} ms`
    : result.error || "échec";
  const checks = (Array.isArray(result.checks) ? result.checks : []).map((check) =>
    h("span", { class: check.passed ? "is-ok" : "is-no" }, `${check.label} ${check.passed ? "OK" : "NON"}`),
  );
  return h(
    "div",
    { class: "private-workload-row" },
    h("strong", {}, `${result.model} · ${result.score}/100`),
    h("small", {}, figures),
    h("div", { class: "private-workload-checks" }, checks),
  );
}

function summaryBlock(summary, run) {
  const label = privateWorkloadPacks().find((pack) => pack.key === summary.pack)?.label || summary.pack;
  const digest = summary.prompt_digest;
  return [
    h("strong", {}, `${label} · classement local`),
    h(
      "p",
      {},
      summary.winner
        ? `Gagnant : ${summary.winner.model} · ${summary.winner.score}/100 · confiance ${confidenceLabel(summary.confidence)}`
        : "Aucun modèle n'a produit une preuve exploitable.",
    ),
    h("p", {}, `SHA-256 consigne : ${digest.slice(0, 12)}...${digest.slice(-8)} · contenu brut non conservé`),
    persistedPrivateWorkloadRun(run).results.map(resultRow),
  ];
}

export function renderPrivateWorkloadPanel() {
  const packs = privateWorkloadPacks();
  const select = els.privateWorkloadPackSelect;
  options(
    select,
    packs.map((pack) => [pack.key, `${pack.label} · ${pack.description}`]),
  );
  const pack = privateWorkloadPack(privateWorkloadPackKey());
  const custom = typeof pack?.prompt_template === "string";
  if (els.privateWorkloadCustomFields) els.privateWorkloadCustomFields.hidden = !custom;

  const offered = privateWorkloadInstalledModels();
  syncPrivateWorkloadSelections(offered);
  const list = els.privateWorkloadModelList;
  if (list) {
    setEmpty(list, offered.length === 0);
    if (offered.length) fill(list, offered.map((ref) => modelRow(ref, privateWorkloadSelections.has(ref))));
    else fill(list, "Aucun modèle Ollama installé n'est disponible pour un test privé.");
  }

  const run = lastRunWriter.get() || readPrivateWorkloadRuns()[0] || null;
  const summary = text.privateWorkloadPackSummary(run);
  const box = els.privateWorkloadBox;
  if (progress) {
    setText(els.privateWorkloadState, "test en cours");
    setEmpty(box, false);
    fill(box, progressBlock());
  } else if (summary) {
    setText(els.privateWorkloadState, summary.winner ? `${summary.winner.model} · ${summary.winner.score}/100` : "aucun gagnant");
    setEmpty(box, false);
    fill(box, summaryBlock(summary, run));
  } else {
    setText(els.privateWorkloadState, "local uniquement");
    setEmpty(box, true);
    fill(box, pack ? `${pack.label} : ${pack.description} Sélectionne 2 ou 3 modèles installés.` : "Catalogue de tests privés indisponible.");
  }

  const { min, max } = text.privateWorkloadBounds(catalog);
  const selected = privateWorkloadSelectedModels().length;
  const ready = text.privateWorkloadCustomReady(pack, els.privateWorkloadCustomPrompt?.value, els.privateWorkloadRequiredTerms?.value);
  setDisabled(
    els.runPrivateWorkloadBtn,
    privateWorkloadBusy || !pack || !hasUsableOllamaRuntime(readScan()) || selected < min || selected > max || !ready,
  );
  setDisabled(els.copyPrivateWorkloadBtn, !summary);
  setDisabled(els.clearPrivateWorkloadBtn, !summary);
}

// Redrawn whenever the current benchmark changes, whoever measured it, and
// whenever this page's last run changes.
watchCurrentBenchmark(renderPrivateWorkloadPanel);
watchPrivateWorkloadRun(renderPrivateWorkloadPanel);

const PRIVATE_WORKLOAD_DEFAULT_LIMIT = 3;

function privateWorkloadLimit() {
  const policy = privateWorkloadPolicy();
  const limit = Number(policy?.max_models_per_run);
  return Number.isFinite(limit) && limit > 0 ? limit : PRIVATE_WORKLOAD_DEFAULT_LIMIT;
}

// A change event of the model checklist: never more than the policy's
// maximum per run; unticking always works.
export function togglePrivateWorkloadModel(event) {
  const box = event.target?.closest?.("[data-private-workload-model]");
  if (!box) return;
  const ref = normalizeOllamaRef(box.getAttribute("data-private-workload-model") || "");
  const maximum = privateWorkloadLimit();
  if (box.checked && privateWorkloadSelections.size >= maximum) {
    box.checked = false;
    setStatus(`Maximum ${maximum} modèles par test privé`, "warn");
    return;
  }
  if (box.checked) privateWorkloadSelections.add(ref);
  else privateWorkloadSelections.delete(ref);
  renderPrivateWorkloadPanel();
}

// Redrawn with a new scan, whose installed models it offers.
watchScan(renderPrivateWorkloadPanel);
