// @ts-check
// The one delegated click listener: rules tested in order, the first that
// passes runs and the rest are not tested. "nearest" reads the clicked
// element or its closest ancestor with the attribute, "target" the clicked
// element only, "presence" needs the attribute with any value. A rule whose
// `run` returns NOT_PASSED did not pass, and testing goes on; any other
// result (a feature's own return value included) ends the dispatch. Each
// rule calls the functions it serves by reference. The rules features bind
// in their mounts (shell/delegated-clicks.js) are tested after these.
import { $, els } from "./shell/elements.js";
import { setStatus } from "./shell/status.js";
import { revealWorkspaceFeature, revealWorkspacePanel } from "./shell/navigation.js";
import { openExternalPage } from "./shell/external-links.js";
import { isMakerSiteUrl } from "./shell/maker-site.js";
import { errorText } from "./shell/error-text.js";
import { backend } from "./shell/backend.js";
import { featureDelegatedRules } from "./shell/delegated-clicks.js";
import { copyText } from "./shell/clipboard.js";
import { modelFacts } from "./page-facts.js";
import { ollamaActionRef } from "./ollama/model-refs.js";
import { showModelInfo } from "./ollama/model-info-view.js";
import { scanMachine } from "./machine-panel/scan-actions.js";
import { activateUpgradeDigitalTwinScenario, setUpgradeSimTarget } from "./twin/twin-actions.js";
import { deleteInstalledModel } from "./runtime/model-removal.js";
import { installOllamaRuntime } from "./runtime/runtime-install.js";
import { runBenchmark, prepareBenchmarkForConsent } from "./benchmark/benchmark-view.js";
import { arenaInstalledCandidates } from "./arena/arena-candidates.js";
import { runAutomaticArena } from "./arena/arena-view.js";
import { applyUsageProfile, useUsageProfilePack, runRecommendationEngine } from "./recommendation/recommendation-view.js";
import { activateFlightRecorderReference } from "./flight-recorder/flight-recorder-view.js";
import { chatPresetPrompt } from "./chat/chat-text.js";
import { applyChatPreset } from "./chat/chat-view.js";
import { usePromptLibraryItem, copyPromptLibraryItem, deletePromptLibraryItem } from "./nivalune/prompt-library-view.js";
import { generateFinalTarveloReport } from "./local-exports/memory-view.js";
import { restoreLocalSnapshot, refreshSnapshotCompatibility, deleteLocalHistoryItem } from "./local-history/local-history-view.js";
import { setImageModelLibraryTab } from "./image/library-view.js";
import { prepareImageModelInstall, verifyImageCatalogModel, removeImageCatalogModel, exportImageWorkflowPack } from "./image/library-flow.js";
import { startImageModelInstall } from "./image/library-download.js";
import { openKelvanorUrl } from "./account/account-view.js";
import { deleteSyncedMachine, createShareReport } from "./account/machines-view.js";
import { approveLocalActionRequest, rejectLocalActionRequest, executeLocalActionRequest } from "./lane/lane-view.js";
import { selectWorkstackCard } from "./workstack/composer-view.js";
import { handlePrimaryAction } from "./journey/primary-action-view.js";
import { TEST_PROFILES, USAGE_PROFILES } from "./constants.js";
import { fillNoteForExport } from "./local-exports/memory-view.js";
import { selectAccountMachine } from "./account/account-link.js";
import { setModelInputs } from "./benchmark/benchmark-view.js";

export const NOT_PASSED = Symbol("not passed");
const own = (table, key) => Object.prototype.hasOwnProperty.call(table, key);
const nextFrame = (fn) => requestAnimationFrame(fn);
const machineId = (value) => {
  const id = Number(value);
  return Number.isNaN(id) || id === 0 ? null : id;
};

function setInput(element, text) {
  if (element) element.value = text;
}

function actionRef(value) {
  return ollamaActionRef(modelFacts(), value);
}

async function makerSiteLink(element, event) {
  const url = element.getAttribute("data-open-url") || element.getAttribute("href") || "";
  if (!isMakerSiteUrl(url)) return NOT_PASSED;
  event.preventDefault();
  try {
    await openKelvanorUrl(url);
    setStatus("Page Kelvanor ouverte dans le navigateur", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
  }
  return true;
}

async function externalPage(url) {
  try {
    await openExternalPage(url);
    setStatus("Page Kelvanor ouverte", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
  }
}

async function accountNote(id) {
  setStatus("Chargement Sarvolen compte...");
  try {
    const markdown = await backend.call("fetch_desktop_sarvolen_with_token", { machineId: id });
    const text = typeof markdown === "string" ? markdown : String(markdown ?? "");
    fillNoteForExport(text, true);
    setStatus("Sarvolen compte chargé", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
  }
}

function machineFeedback(id) {
  selectAccountMachine(id);
  revealWorkspacePanel("account", els.feedbackMessage);
  nextFrame(() => els.feedbackMessage?.focus());
  if (els.feedbackResult) {
    els.feedbackResult.textContent = `Feedback lié à la machine #${id}. Décris ce qui est faux puis clique sur Envoyer feedback.`;
  }
  setStatus("Feedback machine prêt", "ok");
}

function benchmarkFeedback() {
  if (els.feedbackCategory) els.feedbackCategory.value = "benchmark";
  // The first-test report is drawn after start-up, so it is not a registry element.
  const report = $("firstTestReportText")?.textContent ?? "";
  setInput(els.feedbackMessage, `Résultat benchmark à vérifier :\n\n${report}`);
  revealWorkspacePanel("account", els.feedbackMessage);
  nextFrame(() => els.feedbackMessage?.focus());
  setStatus("Feedback benchmark prêt", "ok");
}

function openDialogue(model, { presetPrompt }) {
  setInput(els.chatModelInput, model);
  if (presetPrompt) {
    const prompt = els.chatPromptInput?.value ?? "";
    if (!prompt.trim() || prompt.includes("Explique simplement ce que")) {
      setInput(els.chatPromptInput, chatPresetPrompt("assistant", model) ?? "");
    }
  }
  revealWorkspacePanel("assistant", els.chatPanel);
  nextFrame(() => els.chatPromptInput?.focus());
  setStatus(`Dialogue prêt avec ${model}`, "ok");
}

// A "presence" rule passes on any value, the empty one included (the
// controls carry these attributes without a value); the others need one.
const anyValue = () => true;
const rule = (attribute, read, run, test = read === "presence" ? anyValue : (value) => value !== "") => ({
  attribute,
  read,
  run,
  test,
});
const numberRule = (attribute, run) =>
  rule(attribute, "target", (value, element, event) => run(machineId(value), element, event), (value) => machineId(value) !== null);

export const DELEGATED_RULES = [
  rule("data-image-library-tab", "nearest", (value) => setImageModelLibraryTab(value)),
  rule("data-prepare-image-model", "nearest", (value) => prepareImageModelInstall(value)),
  rule("data-install-image-model", "nearest", (value) => startImageModelInstall(value)),
  rule("data-verify-image-model", "nearest", (value) => verifyImageCatalogModel(value)),
  rule("data-remove-image-model", "nearest", (value) => removeImageCatalogModel(value)),
  rule("data-export-image-workflow", "nearest", (value) => exportImageWorkflowPack(value)),
  rule("data-local-action-approve", "nearest", (value) => approveLocalActionRequest(value)),
  rule("data-local-action-reject", "nearest", (value) => rejectLocalActionRequest(value)),
  rule("data-local-action-execute", "nearest", (value) => executeLocalActionRequest(value)),
  rule("data-compose-board-card", "nearest", (value) => selectWorkstackCard(value)),
  { attribute: "href", read: "link", run: (_value, element, event) => makerSiteLink(element, event), test: () => true },
  rule("data-restore-snapshot", "target", (value) => restoreLocalSnapshot(value)),
  rule("data-flight-reference", "nearest", (value) => activateFlightRecorderReference(value)),
  rule("data-digital-twin-scenario", "nearest", (value) => activateUpgradeDigitalTwinScenario(value)),
  rule("data-refresh-snapshot", "target", (value) => refreshSnapshotCompatibility(value)),
  rule("data-delete-snapshot", "target", (value) => deleteLocalHistoryItem(value)),
  numberRule("data-delete-machine", (id) => deleteSyncedMachine(id)),
  numberRule("data-create-share", (id) => {
    selectAccountMachine(id);
    return createShareReport();
  }),
  numberRule("data-fetch-sarvolen", (id) => accountNote(id)),
  numberRule("data-feedback-machine", (id) => machineFeedback(id)),
  rule("data-open-url", "nearest", (value) => externalPage(value)),
  rule("data-copy-command", "nearest", (value) => copyText(value, "Commande Ollama copiée")),
  // Keys outside their table let testing go on: a later rule may serve them.
  rule(
    "data-test-profile",
    "nearest",
    (value) => {
      const profile = TEST_PROFILES[value];
      setInput(els.benchmarkPromptInput, profile.prompt);
      setInput(els.chatPromptInput, profile.prompt);
      setStatus(`Profil ${profile.label} prêt`, "ok");
    },
    (value) => own(TEST_PROFILES, value),
  ),
  rule("data-usage-profile", "nearest", (value) => applyUsageProfile(value), (value) => own(USAGE_PROFILES, value)),
  rule("data-usage-pack", "nearest", (value) => useUsageProfilePack(value)),
  rule("data-run-analysis", "presence", (_value, element) => handlePrimaryAction({ currentTarget: element })),
  rule("data-open-feature", "nearest", (value) => (revealWorkspaceFeature(value) ? undefined : NOT_PASSED)),
  rule(
    "data-run-recommendation",
    "nearest",
    (value) => runRecommendationEngine(value),
    (value) => own(USAGE_PROFILES, value),
  ),
  rule("data-retry-benchmark-cpu", "nearest", (value) => {
    const model = actionRef(value);
    setModelInputs(model);
    revealWorkspacePanel("tests", els.benchmarkPanel);
    return runBenchmark({ forceCpu: true });
  }),
  rule("data-post-install-chat", "nearest", (value) => openDialogue(actionRef(value), { presetPrompt: true })),
  rule("data-post-install-arena", "nearest", (value) => {
    const model = actionRef(value);
    setModelInputs(model);
    revealWorkspacePanel("tests", document.querySelector(".arena-panel"));
    const candidates = arenaInstalledCandidates();
    if (Array.isArray(candidates) && candidates.length >= 2) return runAutomaticArena();
    setStatus("Arena prête après installation d'un deuxième modèle", "warn");
  }),
  rule("data-keep-installed-model", "nearest", (value) => setStatus(`${actionRef(value)} gardé installé`, "ok")),
  rule("data-upgrade-sim-target", "nearest", (value) => {
    setUpgradeSimTarget(value);
    revealWorkspacePanel("machine", els.upgradeImpactBox);
  }),
  rule("data-model-info", "nearest", (value) => showModelInfo(value)),
  rule("data-use-prompt-benchmark", "nearest", (value) => usePromptLibraryItem(value, "benchmark")),
  rule("data-use-prompt-chat", "nearest", (value) => usePromptLibraryItem(value, "chat")),
  rule("data-copy-prompt", "nearest", (value) => copyPromptLibraryItem(value)),
  rule("data-delete-prompt", "nearest", (value) => deletePromptLibraryItem(value)),
  rule("data-chat-model", "nearest", (value) => openDialogue(actionRef(value), { presetPrompt: false })),
  rule("data-chat-preset", "nearest", (value) => applyChatPreset(value)),
  rule("data-generate-tarvelo-report", "presence", async () => {
    await generateFinalTarveloReport();
    revealWorkspacePanel("overview", els.readinessPanel, "start");
  }),
  rule("data-run-scan", "presence", () => scanMachine()),
  rule("data-copy-test-report", "presence", () =>
    copyText($("firstTestReportText")?.textContent ?? "", "Rapport du test copié"),
  ),
  rule("data-focus-feedback", "presence", () => benchmarkFeedback()),
  rule("data-delete-model", "nearest", (value, element) => deleteInstalledModel(actionRef(value), element)),
  rule("data-install-ollama", "presence", () => installOllamaRuntime()),
  rule("data-run-model", "nearest", (value) => {
    const model = actionRef(value);
    setModelInputs(model);
    revealWorkspacePanel("tests", els.benchmarkPanel);
    setStatus(`Test court ${model}...`);
    return runBenchmark();
  }),
  rule("data-benchmark-model", "nearest", (value) => prepareBenchmarkForConsent(actionRef(value))),
];

// The element a rule reads for a click on `clicked`, and its value.
function readRule(current, clicked) {
  if (current.read === "link") {
    const link = clicked.closest("a[href]");
    return link ? { element: link, value: link.getAttribute("href") } : null;
  }
  if (current.read === "target") {
    return clicked.hasAttribute(current.attribute) ? { element: clicked, value: clicked.getAttribute(current.attribute) } : null;
  }
  const element = clicked.closest(`[${current.attribute}]`);
  return element ? { element, value: element.getAttribute(current.attribute) } : null;
}

export async function dispatchDelegatedClick(event) {
  const start = event.target;
  const clicked = start instanceof Element ? start : start?.parentElement;
  if (!clicked) return;
  for (const current of [...DELEGATED_RULES, ...featureDelegatedRules()]) {
    const found = readRule(current, clicked);
    if (!found || !current.test(found.value ?? "")) continue;
    const outcome = await current.run(found.value ?? "", found.element, event);
    if (outcome === NOT_PASSED) continue;
    return;
  }
}
