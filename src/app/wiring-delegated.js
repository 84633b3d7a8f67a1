// @ts-check
// The one delegated click listener: rules tested in order, the first that
// passes runs and the rest are not tested. "nearest" reads the clicked
// element or its closest ancestor with the attribute, "target" the clicked
// element only, "presence" needs the attribute with any value. A rule whose
// `run` returns NOT_PASSED did not pass, and testing goes on; any other
// result (a feature's own return value included) ends the dispatch.
import { $, els } from "./shell/elements.js";
import { setStatus } from "./shell/status.js";
import { revealWorkspaceFeature, revealWorkspacePanel } from "./shell/navigation.js";
import { openExternalPage } from "./shell/external-links.js";
import { isMakerSiteUrl } from "./shell/maker-site.js";
import { errorText } from "./shell/error-text.js";
import { backend } from "./shell/backend.js";
import { copyText } from "./shell/clipboard.js";
import { callFeature, featureFunction } from "./feature-functions.js";
import { TEST_PROFILES, USAGE_PROFILES } from "./constants.js";
import { fillNoteArea } from "./local-exports/memory-note-state.js";
import { selectAccountMachine } from "./account/account-link.js";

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
  const ref = featureFunction("ollamaActionRef");
  return ref ? ref(value) : value;
}

async function makerSiteLink(element, event) {
  const url = element.getAttribute("data-open-url") || element.getAttribute("href") || "";
  if (!isMakerSiteUrl(url)) return NOT_PASSED;
  event.preventDefault();
  try {
    await callFeature("openKelvanorUrl", url);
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
    fillNoteArea(text);
    for (const button of [els.copyBtn, els.downloadBtn, els.vaultBtn]) if (button) button.disabled = false;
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
      setInput(els.chatPromptInput, callFeature("chatPresetPrompt", "assistant", model) ?? "");
    }
  }
  revealWorkspacePanel("assistant", els.chatPanel);
  nextFrame(() => els.chatPromptInput?.focus());
  setStatus(`Dialogue prêt avec ${model}`, "ok");
}

// A "presence" rule passes on any value, the empty one included (the
// controls carry these attributes without a value); the others need one.
const anyValue = () => true;
const rule = (attribute, read, needs, run, test = read === "presence" ? anyValue : (value) => value !== "") => ({
  attribute,
  read,
  needs,
  run,
  test,
});
const numberRule = (attribute, needs, run) =>
  rule(attribute, "target", needs, (value, element, event) => run(machineId(value), element, event), (value) => machineId(value) !== null);

export const DELEGATED_RULES = [
  rule("data-image-library-tab", "nearest", ["setImageModelLibraryTab"], (value) => callFeature("setImageModelLibraryTab", value)),
  rule("data-prepare-image-model", "nearest", ["prepareImageModelInstall"], (value) => callFeature("prepareImageModelInstall", value)),
  rule("data-install-image-model", "nearest", ["startImageModelInstall"], (value) => callFeature("startImageModelInstall", value)),
  rule("data-verify-image-model", "nearest", ["verifyImageCatalogModel"], (value) => callFeature("verifyImageCatalogModel", value)),
  rule("data-remove-image-model", "nearest", ["removeImageCatalogModel"], (value) => callFeature("removeImageCatalogModel", value)),
  rule("data-export-image-workflow", "nearest", ["exportImageWorkflowPack"], (value) => callFeature("exportImageWorkflowPack", value)),
  rule("data-local-action-approve", "nearest", ["approveLocalActionRequest"], (value) => callFeature("approveLocalActionRequest", value)),
  rule("data-local-action-reject", "nearest", ["rejectLocalActionRequest"], (value) => callFeature("rejectLocalActionRequest", value)),
  rule("data-local-action-execute", "nearest", ["executeLocalActionRequest"], (value) => callFeature("executeLocalActionRequest", value)),
  rule("data-compose-board-card", "nearest", ["selectWorkstackCard"], (value) => callFeature("selectWorkstackCard", value)),
  { attribute: "href", read: "link", needs: ["openKelvanorUrl"], run: (_value, element, event) => makerSiteLink(element, event), test: () => true },
  rule("data-restore-snapshot", "target", ["restoreLocalSnapshot"], (value) => callFeature("restoreLocalSnapshot", value)),
  rule("data-flight-reference", "nearest", ["activateFlightRecorderReference"], (value) => callFeature("activateFlightRecorderReference", value)),
  rule("data-digital-twin-scenario", "nearest", ["activateUpgradeDigitalTwinScenario"], (value) => callFeature("activateUpgradeDigitalTwinScenario", value)),
  rule("data-refresh-snapshot", "target", ["refreshSnapshotCompatibility"], (value) => callFeature("refreshSnapshotCompatibility", value)),
  rule("data-delete-snapshot", "target", ["deleteLocalHistoryItem"], (value) => callFeature("deleteLocalHistoryItem", value)),
  numberRule("data-delete-machine", ["deleteSyncedMachine"], (id) => callFeature("deleteSyncedMachine", id)),
  numberRule("data-create-share", ["createShareReport"], (id) => {
    selectAccountMachine(id);
    return callFeature("createShareReport");
  }),
  numberRule("data-fetch-sarvolen", [], (id) => accountNote(id)),
  numberRule("data-feedback-machine", [], (id) => machineFeedback(id)),
  rule("data-open-url", "nearest", [], (value) => externalPage(value)),
  rule("data-copy-command", "nearest", [], (value) => copyText(value, "Commande Ollama copiée")),
  // Keys outside their table let testing go on: a later rule may serve them.
  rule(
    "data-test-profile",
    "nearest",
    [],
    (value) => {
      const profile = TEST_PROFILES[value];
      setInput(els.benchmarkPromptInput, profile.prompt);
      setInput(els.chatPromptInput, profile.prompt);
      setStatus(`Profil ${profile.label} prêt`, "ok");
    },
    (value) => own(TEST_PROFILES, value),
  ),
  rule("data-usage-profile", "nearest", ["applyUsageProfile"], (value) => callFeature("applyUsageProfile", value), (value) => own(USAGE_PROFILES, value)),
  rule("data-usage-pack", "nearest", ["useUsageProfilePack"], (value) => callFeature("useUsageProfilePack", value)),
  rule("data-run-analysis", "presence", ["handlePrimaryAction"], (_value, element) => callFeature("handlePrimaryAction", { currentTarget: element })),
  rule("data-open-feature", "nearest", [], (value) => (revealWorkspaceFeature(value) ? undefined : NOT_PASSED)),
  rule(
    "data-run-recommendation",
    "nearest",
    ["runRecommendationEngine"],
    (value) => callFeature("runRecommendationEngine", value),
    (value) => own(USAGE_PROFILES, value),
  ),
  rule("data-retry-benchmark-cpu", "nearest", ["runBenchmark"], (value) => {
    const model = actionRef(value);
    setInput(els.benchmarkModelInput, model);
    setInput(els.chatModelInput, model);
    revealWorkspacePanel("tests", els.benchmarkPanel);
    return callFeature("runBenchmark", { forceCpu: true });
  }),
  rule("data-post-install-chat", "nearest", [], (value) => openDialogue(actionRef(value), { presetPrompt: true })),
  rule("data-post-install-arena", "nearest", ["runAutomaticArena"], (value) => {
    const model = actionRef(value);
    setInput(els.benchmarkModelInput, model);
    setInput(els.chatModelInput, model);
    revealWorkspacePanel("tests", document.querySelector(".arena-panel"));
    const candidates = callFeature("arenaInstalledCandidates");
    if (Array.isArray(candidates) && candidates.length >= 2) return callFeature("runAutomaticArena");
    setStatus("Arena prête après installation d'un deuxième modèle", "warn");
  }),
  rule("data-keep-installed-model", "nearest", [], (value) => {
    setStatus(`${actionRef(value)} gardé installé`, "ok");
    callFeature("renderReadinessPanel");
  }),
  rule("data-upgrade-sim-target", "nearest", ["setUpgradeSimTarget"], (value) => {
    callFeature("setUpgradeSimTarget", value);
    revealWorkspacePanel("machine", els.upgradeImpactBox);
  }),
  rule("data-model-info", "nearest", ["showModelInfo"], (value) => callFeature("showModelInfo", value)),
  rule("data-use-prompt-benchmark", "nearest", ["usePromptLibraryItem"], (value) => callFeature("usePromptLibraryItem", value, "benchmark")),
  rule("data-use-prompt-chat", "nearest", ["usePromptLibraryItem"], (value) => callFeature("usePromptLibraryItem", value, "chat")),
  rule("data-copy-prompt", "nearest", ["copyPromptLibraryItem"], (value) => callFeature("copyPromptLibraryItem", value)),
  rule("data-delete-prompt", "nearest", ["deletePromptLibraryItem"], (value) => callFeature("deletePromptLibraryItem", value)),
  rule("data-chat-model", "nearest", [], (value) => openDialogue(actionRef(value), { presetPrompt: false })),
  rule("data-chat-preset", "nearest", ["applyChatPreset"], (value) => callFeature("applyChatPreset", value)),
  rule("data-generate-tarvelo-report", "presence", ["generateFinalTarveloReport"], async () => {
    await callFeature("generateFinalTarveloReport");
    revealWorkspacePanel("overview", els.readinessPanel, "start");
  }),
  rule("data-run-scan", "presence", ["scanMachine"], () => callFeature("scanMachine")),
  rule("data-copy-test-report", "presence", [], () =>
    copyText($("firstTestReportText")?.textContent ?? "", "Rapport du test copié"),
  ),
  rule("data-focus-feedback", "presence", [], () => benchmarkFeedback()),
  rule("data-install-model", "nearest", ["installRecommendedModel"], (value, element) => callFeature("installRecommendedModel", value, element)),
  rule("data-delete-model", "nearest", ["deleteInstalledModel"], (value, element) => callFeature("deleteInstalledModel", actionRef(value), element)),
  rule("data-install-ollama", "presence", ["installOllamaRuntime"], (_value, element) => callFeature("installOllamaRuntime", element)),
  rule("data-run-model", "nearest", ["runBenchmark"], (value) => {
    const model = actionRef(value);
    setInput(els.benchmarkModelInput, model);
    setInput(els.chatModelInput, model);
    revealWorkspacePanel("tests", els.benchmarkPanel);
    setStatus(`Test court ${model}...`);
    return callFeature("runBenchmark");
  }),
  rule("data-benchmark-model", "nearest", ["prepareBenchmarkForConsent"], (value) => callFeature("prepareBenchmarkForConsent", actionRef(value))),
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
  for (const current of DELEGATED_RULES) {
    const found = readRule(current, clicked);
    if (!found || !current.test(found.value ?? "")) continue;
    const missing = current.needs.find((name) => !featureFunction(name));
    if (missing) {
      // The maker-site rule falls through to the plain external-page rule.
      if (current.read === "link") continue;
      setStatus(`Action indisponible dans cette version : ${missing}.`, "warn");
      return;
    }
    const outcome = await current.run(found.value ?? "", found.element, event);
    if (outcome === NOT_PASSED) continue;
    return;
  }
}
