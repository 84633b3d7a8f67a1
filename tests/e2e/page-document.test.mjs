// The static page document in Chromium: every id the element registry looks
// up exists exactly once, nothing inline, the documented skeleton, and the
// overview as it shows before (or without) any script.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { collectPageErrors, launchChromium } from "./support/chromium.mjs";
import { startStaticServer } from "./support/static-server.mjs";

// Ids the element registry takes by id (the nine class-based handles aside).
const REGISTRY_IDS = [
  "appShell", "essentialJourney", "essentialAnalyzeStep", "essentialAnalyzeState", "essentialAnalyzeDetail",
  "essentialAnalyzeBtn", "essentialTestStep", "essentialTestState", "essentialTestDetail", "essentialTestBtn",
  "essentialProofStep", "essentialProofState", "essentialProofDetail", "essentialProofBtn", "essentialDecision",
  "essentialDecisionHeadline", "essentialDecisionStatus", "essentialDecisionFact", "essentialDecisionTrend",
  "essentialDecisionAction", "essentialDecisionLimit", "quickActionText", "quickActionDetail", "quickActionBtn",
  "quickModelText", "quickModelDetail", "quickMomentText", "quickMomentDetail", "quickProofText", "quickProofDetail",
  "quickUpgradeText", "quickUpgradeDetail", "workspaceTitle", "workspaceSubtitle", "workspaceSectionSelect",
  "workspaceSectionPrevBtn", "workspaceSectionNextBtn", "workspacePrerequisite", "workspacePrerequisiteText",
  "workspaceContent", "prepareBtn", "scanBtn", "checkBtn", "saveBtn", "topAccountBtn", "desktopManifestText",
  "statusText", "sourceText", "scoreText", "operationMonitor", "operationMonitorTitle", "operationMonitorLines",
  "operationJumpBtn", "cancelOperationBtn", "releaseRefreshBtn", "selfTestBtn", "copyBetaReportBtn",
  "topCopyWindowsRecipeBtn", "topDownloadWindowsRecipeBtn", "releaseTitle", "releaseText", "releaseDownloadBtn",
  "selfTestResult", "stickyActionText", "stickyActionDetail", "stickyActionBtn", "topMachineKey", "topCpuText",
  "topRamText", "topGpuText", "topVramText", "topOsText", "topOllamaText", "machineKey", "cpuText", "ramText",
  "gpuText", "vramText", "osText", "ollamaText", "hardwareDoctorBox", "wslStateText", "wslDetailText",
  "installWslBtn", "copyWslCommandBtn", "imageReadinessState", "imageReadinessBox", "imageReadinessBoundary",
  "imageInstallHandoffBox", "imageRuntimeProbeBox", "imageRuntimeProbeResult", "imageRuntimePort",
  "probeImageRuntimeBtn", "imageBenchmarkBox", "imageBenchmarkHeadline", "imageBenchmarkSummary",
  "imageBenchmarkState", "imageBenchmarkFacts", "prepareImageBenchmarkBtn", "imageCheckpointSelect",
  "runImageBenchmarkBtn", "cancelImageBenchmarkBtn", "assessImageReadinessBtn", "launchComfyInstallerBtn",
  "openComfyDocsBtn", "imageModelLibraryState", "imageLibraryPacksPanel", "imageLibraryInstalledPanel",
  "imageLibraryTransferPanel", "imageModelCatalogList", "imageModelInventorySummary", "imageModelInventoryList",
  "inspectImageModelLibraryBtn", "imageModelDownloadBox", "imageModelDownloadProgress",
  "imageModelDownloadProgressText", "cancelImageModelDownloadBtn", "imageWorkflowExportReceipt", "verdictBox",
  "upgradeList", "buyingList", "buyingCount", "fieldTestState", "fieldTestProfileSelect", "fieldTestBox",
  "continueFieldTestBtn", "copyFieldTestBtn", "copyFieldTestJsonBtn", "downloadFieldTestJsonBtn",
  "upgradeImpactState", "upgradeImpactBox", "copyUpgradeImpactBtn", "digitalTwinScenarioName",
  "digitalTwinGpuSelect", "digitalTwinRamSelect", "digitalTwinStorageSelect", "digitalTwinPsuInput",
  "digitalTwinPsuPurchaseInput", "digitalTwinCaseClearanceInput", "digitalTwinGpuLengthInput",
  "digitalTwinAirflowSelect", "digitalTwinCoolingPurchaseInput", "simulateDigitalTwinBtn", "saveDigitalTwinBtn",
  "restoreDigitalTwinBtn", "copyDigitalTwinJsonBtn", "copyDigitalTwinMarkdownBtn", "downloadDigitalTwinJsonBtn",
  "downloadDigitalTwinMarkdownBtn", "pdfDigitalTwinBtn", "actionList", "actionCount", "decisionPackState",
  "decisionPackBox", "copyDecisionPackBtn", "copyShoppingListBtn", "saveDecisionPackBtn", "modelList", "modelCount",
  "blockedList", "blockedCount", "newModelList", "newModelCount", "catalogState", "catalogBox", "refreshCatalogBtn",
  "copyCatalogReportBtn", "installedList", "installedCount", "commandList", "commandCount", "preparePanelBtn",
  "oldPortablePresetBtn", "prepareState", "prepareBox", "pdfReportBtn", "firstTestState", "firstTestBox",
  "arenaState", "arenaBox", "runArenaBtn", "copyArenaBtn", "clearArenaRunBtn", "privateWorkloadState",
  "privateWorkloadPackSelect", "privateWorkloadCustomFields", "privateWorkloadCustomPrompt",
  "privateWorkloadRequiredTerms", "privateWorkloadModelList", "privateWorkloadBox", "runPrivateWorkloadBtn",
  "copyPrivateWorkloadBtn", "clearPrivateWorkloadBtn", "cancelOperationPanelBtn", "operationPanel", "operationState",
  "operationConsole", "benchmarkBtn", "syncBenchmarkBtn", "benchmarkModelInput", "benchmarkModelOptions",
  "benchmarkPreflight", "benchmarkPromptInput", "benchmarkResult", "modelAutopilotState", "modelAutopilotBox",
  "runModelAutopilotBtn", "applyModelAutopilotBtn", "rollbackModelAutopilotBtn", "flightRecorderState",
  "flightRecorderBox", "saveFlightReferenceBtn", "compareFlightReferenceBtn", "restoreFlightReferenceBtn",
  "copyFlightRecorderJsonBtn", "copyFlightRecorderMarkdownBtn", "privateMachineComparisonState",
  "privateMachineComparisonBox", "privateMachineCardASlot", "privateMachineCardBSlot", "privateMachineCardAInput",
  "privateMachineCardBInput", "useCurrentMachineCardBtn", "importMachineCardABtn", "importMachineCardBBtn",
  "privateMachineOwnerConsent", "comparePrivateMachinesBtn", "copyPrivateMachineComparisonBtn",
  "resetPrivateMachineComparisonBtn", "benchmarkHistoryState", "benchmarkHistoryBox", "copyBenchmarkHistoryBtn",
  "clearBenchmarkHistoryBtn", "copyVelmoraBenchmarkHistoryBtn", "clearVelmoraBenchmarkHistoryBtn",
  "benchmarkCommonsState", "benchmarkCommonsDestination", "benchmarkCommonsBox", "benchmarkCommonsConsent",
  "benchmarkCommonsNetworkState", "benchmarkCommonsNetworkConsent", "prepareBenchmarkCommonsBtn",
  "prepareBenchmarkCommonsTestBtn", "approveBenchmarkCommonsBtn", "exportBenchmarkCommonsBtn",
  "syncBenchmarkCommonsBtn", "submitBenchmarkCommonsBtn", "revokeBenchmarkCommonsRemoteBtn",
  "revokeBenchmarkCommonsBtn", "rotateBenchmarkCommonsBtn", "readinessState", "readinessBox",
  "copyReadinessSummaryBtn", "copyReadinessBtn", "copyProofCardBtn", "downloadProofCardBtn", "proofConnectMcpBtn",
  "saveReadinessMemoryBtn", "saveReadinessAccountBtn", "shareReadinessBtn", "pdfReadinessBtn",
  "copyWindowsRecipeBtn", "downloadWindowsRecipeBtn", "nivaluneState", "nivaluneInput", "nivaluneResult",
  "nivaluneFromBenchmarkBtn", "nivaluneFromChatBtn", "nivaluneOptimizeBtn", "nivaluneUseBenchmarkBtn",
  "nivaluneUseChatBtn", "nivaluneSaveMemoryBtn", "agentRuntimeDoctorState", "agentRuntimeDoctorBox",
  "agentRuntimeSecurityConsent", "inspectAgentRuntimeBtn", "copyAgentRuntimeDoctorBtn", "promptLibraryState",
  "promptLibraryList", "copyPromptLibraryBtn", "clearPromptLibraryBtn", "chatPresetBox", "chatModelInput",
  "chatPromptInput", "chatSendBtn", "chatCopyBtn", "chatMemoryBtn", "chatResult", "chatHistoryState",
  "chatHistoryBox", "copyChatHistoryBtn", "clearChatHistoryBtn", "memoryBtn", "copyBtn", "downloadBtn", "vaultBtn",
  "openVaultBtn", "vaultResult", "memoryText", "workstackComposerState", "workstackSelectedCard",
  "workstackPriority", "workstackLocalContext", "workstackComposerBox", "compileWorkstackBtn",
  "copyWorkstackJsonBtn", "copyWorkstackMarkdownBtn", "clearWorkstackBtn", "boardObserverState", "boardObserverUrl",
  "boardObserverBoardId", "boardObserverApiKey", "boardObserverBox", "observeBoardBtn", "copyBoardSnapshotBtn",
  "clearBoardObserverBtn", "capabilityRouterState", "capabilityRouterObjective", "capabilityRouterBox",
  "routeCapabilitiesBtn", "copyCapabilityRouterJsonBtn", "copyCapabilityRouterMarkdownBtn",
  "clearCapabilityRouterBtn", "tolvenarState", "tolvenarBenchmark", "tolvenarClaimLevel", "tolvenarSeedCount",
  "tolvenarStacks", "tolvenarExecutionDetails", "tolvenarExecutionSummary", "tolvenarBox", "compileTolvenarBtn",
  "copyTolvenarJsonBtn", "copyTolvenarProtocolBtn", "clearTolvenarBtn", "tolvenarVaultState", "tolvenarVaultBox",
  "sealTolvenarVaultBtn", "refreshTolvenarVaultBtn", "clearTolvenarVaultBtn", "tolvenarSandboxState",
  "tolvenarSandboxBox", "prepareTolvenarSandboxBtn", "refreshTolvenarSandboxBtn", "clearTolvenarSandboxBtn",
  "tolvenarIsolationState", "tolvenarIsolationBox", "probeTolvenarIsolationBtn", "tolvenarRuntimeState",
  "tolvenarRuntimeBox", "probeTolvenarRuntimeBtn", "copyTolvenarRuntimeCommandBtn", "tolvenarRunnerState",
  "tolvenarRunnerBox", "runTolvenarPilotBtn", "tolvenarCandidateState", "tolvenarCandidateModel",
  "tolvenarCandidateDuration", "tolvenarCandidateBox", "runTolvenarCandidateBtn", "tolvenarFinishReviewDetails",
  "tolvenarFinishReviewState", "tolvenarFinishReviewRun", "tolvenarFinishVisualCoherence",
  "tolvenarFinishInteractionClarity", "tolvenarFinishDesktop", "tolvenarFinishMobile",
  "tolvenarFinishResponsiveness", "tolvenarFinishArtifactAck", "tolvenarFinishLimitsAck", "tolvenarFinishScoreAck",
  "tolvenarFinishReviewBox", "recordTolvenarFinishReviewBtn", "copyTolvenarFinishReviewBtn",
  "tolvenarStackArenaDetails", "tolvenarStackArenaState", "tolvenarStackTask", "tolvenarStackPreset",
  "tolvenarStackLabel", "tolvenarStackTargetRuns", "tolvenarStackMonthlyCost", "tolvenarStackHardwareCost",
  "tolvenarStackStages", "compileTolvenarStackBtn", "exportTolvenarStackBtn", "copyTolvenarStackBriefBtn",
  "tolvenarStackPlanBox", "tolvenarStackTimer", "startTolvenarStackTimerBtn", "stopTolvenarStackTimerBtn",
  "resetTolvenarStackTimerBtn", "tolvenarStackInterventions", "tolvenarStackManualEdits",
  "tolvenarStackPermissionClicks", "tolvenarStackQuotaUnit", "tolvenarStackQuotaBefore", "tolvenarStackQuotaAfter",
  "tolvenarStackApiCost", "tolvenarStackEnergyWh", "tolvenarStackEnergyRate", "tolvenarStackArtifactConsent",
  "evaluateTolvenarStackBtn", "tolvenarStackRunsBox", "tolvenarStackScoreboardBox", "tolvenarStackCompassDetails",
  "tolvenarStackCompassState", "tolvenarStackCompassBox", "compileTolvenarStackCompassBtn",
  "copyTolvenarStackCompassBtn", "copyTolvenarStackRunBtn", "copyTolvenarStackScoreboardBtn",
  "clearTolvenarStackRunsBtn", "workstackArenaState", "workstackArenaCandidate", "workstackArenaDuration",
  "workstackArenaQuotaConsent", "workstackArenaExecutionConsent", "workstackArenaBox", "runWorkstackArenaBtn",
  "copyWorkstackArenaBtn", "clearWorkstackArenaBtn", "workstackReviewPanel", "workstackReviewState",
  "workstackReviewDecision", "workstackReviewReason", "workstackReviewReceiptAck", "workstackReviewLimitsAck",
  "workstackReviewBox", "recordWorkstackReviewBtn", "copyWorkstackReviewBtn", "clearWorkstackReviewBtn",
  "evidenceLedgerState", "evidenceLedgerSource", "evidenceLedgerBox", "appendEvidenceBtn",
  "refreshEvidenceLedgerBtn", "copyEvidenceLedgerBtn", "downloadEvidenceLedgerBtn", "clearEvidenceLedgerBtn",
  "proofExportDetails", "proofExportState", "proofExportBox", "exportVelmoraProofBtn", "verifyVelmoraProofBtn",
  "verifyVelmoraProofInput", "capabilityPassportState", "capabilityPassportBox", "generateCapabilityPassportBtn",
  "copyCapabilityPassportBtn", "downloadCapabilityPassportBtn", "localCapabilityBridgeState",
  "localCapabilityBridgeBox", "startLocalCapabilityBridgeBtn", "localCapabilityClientSelect",
  "copyLocalCapabilityClientConfigBtn", "copyLocalCapabilityTokenBtn", "copyLocalCapabilityBridgeBtn",
  "refreshLocalCapabilityBridgeBtn", "stopLocalCapabilityBridgeBtn", "localActionLaneState", "localActionLaneBox",
  "localActionClientSelect", "localActionExportDestination", "startLocalActionLaneBtn", "copyLocalActionConfigBtn",
  "copyLocalActionTokenBtn", "refreshLocalActionLaneBtn", "stopLocalActionLaneBtn", "localActionQueue",
  "drelmontBridgeState", "drelmontBridgeBox", "copyDrelmontBridgeJsonBtn", "downloadDrelmontBridgeJsonBtn",
  "copyDrelmontBridgeMdBtn", "pairBtn", "openPairBtn", "claimBtn", "syncBtn", "shareReportBtn",
  "revokeShareReportBtn", "refreshUpdatesBtn", "disconnectBtn", "pairBox", "syncState", "syncResult", "updatesList",
  "feedbackBtn", "feedbackCategory", "feedbackMessage", "feedbackState", "feedbackResult", "copyHistoryBtn",
  "refreshHistoryBtn", "clearHistoryBtn", "historyList", "printReportRoot",
];
const REGISTRY_CLASS_HOOKS = [
  ".quick-decision-strip",
  ".quick-moment-cell",
  ".workspace-nav",
  ".sticky-action-strip",
  ".readiness-panel",
  ".benchmark-panel",
  ".nivalune-panel",
  ".chat-panel",
];
const SCRIPTS = [
  "./runtime-driver-matrix.js",
  "./private-workload-packs.js",
  "./release-update-policy.js",
  "./benchmark-proof-engine.js",
  "./app.js",
  "./agent-adapter-policy.js",
];

let server;
let browser;
let page;

before(async () => {
  server = await startStaticServer();
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto(server.url);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe("element ids", () => {
  test("every registry id resolves to exactly one element", async () => {
    const counts = await page.evaluate(
      (ids) => ids.map((id) => [id, document.querySelectorAll(`[id="${id}"]`).length]),
      REGISTRY_IDS,
    );
    assert.deepEqual(counts.filter(([, count]) => count !== 1), []);
  });
  test("no id is used twice anywhere", async () => {
    const duplicates = await page.evaluate(() => {
      const seen = new Map();
      for (const element of document.querySelectorAll("[id]")) seen.set(element.id, (seen.get(element.id) || 0) + 1);
      return [...seen].filter(([, count]) => count > 1);
    });
    assert.deepEqual(duplicates, []);
  });
  test("class hooks read by page code sit on exactly one element", async () => {
    const counts = await page.evaluate((hooks) => hooks.map((hook) => [hook, document.querySelectorAll(hook).length]), REGISTRY_CLASS_HOOKS);
    assert.deepEqual(counts.filter(([, count]) => count !== 1), []);
  });
  test("seven tab buttons in order, the first selected", async () => {
    // The document as served, before navigation moves the roving tab index.
    const tabs = await page.evaluate(async () => {
      const html = await (await fetch(location.href)).text();
      const parsed = new DOMParser().parseFromString(html, "text/html");
      return [...parsed.querySelectorAll("[data-workspace-tab-target]")].map((b) => [
        b.dataset.workspaceTabTarget,
        b.textContent,
        b.getAttribute("aria-selected"),
        b.getAttribute("tabindex"),
      ]);
    });
    assert.deepEqual(tabs, [
      ["overview", "Accueil", "true", null],
      ["machine", "Machine", "false", "-1"],
      ["models", "Modèles", "false", "-1"],
      ["tests", "Tests", "false", "-1"],
      ["assistant", "Assistant", "false", "-1"],
      ["workflows", "Mode avancé", "false", "-1"],
      ["account", "Compte", "false", "-1"],
    ]);
  });
});

describe("nothing inline", () => {
  const source = () => readFileSync(join(process.env.KELVANOR_WEB_DIR, "index.html"), "utf8");
  test("the served document has no inline script, style element, style attribute or handler", () => {
    const html = source();
    assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/i);
    assert.doesNotMatch(html, /<style[\s>]/i);
    assert.doesNotMatch(html, /\sstyle\s*=/i);
    assert.doesNotMatch(html, /\son[a-z]+\s*=/i);
    assert.doesNotMatch(html, /javascript:/i);
  });
  test("the parsed document agrees", async () => {
    const found = await page.evaluate(() => {
      const handlers = [...document.querySelectorAll("*")].filter((element) =>
        [...element.attributes].some((attribute) => attribute.name.startsWith("on") || attribute.name === "style"),
      );
      return {
        handlers: handlers.length,
        styles: document.querySelectorAll("style").length,
        inlineScripts: [...document.scripts].filter((script) => !script.src).length,
        images: document.querySelectorAll("img").length,
        dialogs: document.querySelectorAll("dialog").length,
      };
    });
    assert.deepEqual(found, { handlers: 0, styles: 0, inlineScripts: 0, images: 0, dialogs: 0 });
  });
  test("the head holds charset, viewport, title and stylesheet only", async () => {
    const head = await page.evaluate(() => [...document.head.children].map((element) => element.outerHTML));
    assert.deepEqual(head, [
      '<meta charset="UTF-8">',
      '<meta name="viewport" content="width=device-width, initial-scale=1.0">',
      "<title>Kelvanor Local Tarvelo</title>",
      '<link rel="stylesheet" href="./styles.css">',
    ]);
    assert.equal(await page.evaluate(() => document.documentElement.lang), "fr");
  });
  test("six classic scripts end the body, in order", async () => {
    const tail = await page.evaluate(() =>
      [...document.body.children].slice(-6).map((s) => [s.tagName, s.getAttribute("src"), s.type, s.async, s.defer]),
    );
    assert.deepEqual(tail, SCRIPTS.map((src) => ["SCRIPT", src, "", false, false]));
  });
  test("an injected inline script is refused by the content policy", async () => {
    const ran = await page.evaluate(async () => {
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.body.append(script);
      await new Promise((resolve) => setTimeout(resolve, 50));
      const ok = window.__inlineRan === true;
      script.remove();
      return ok;
    });
    assert.equal(ran, false);
  });
});

describe("panel skeleton", () => {
  test("forty-three panels, each with a tab list and a title bar first", async () => {
    const panels = await page.$$eval("#workspaceContent > *", (children) =>
      children.map((panel) => ({
        tag: panel.tagName,
        isPanel: panel.classList.contains("panel"),
        tabs: panel.dataset.workspace,
        title: panel.firstElementChild?.className,
      })),
    );
    assert.equal(panels.length, 43);
    const tabNames = new Set(["overview", "machine", "models", "tests", "assistant", "workflows", "account"]);
    for (const panel of panels) {
      assert.equal(panel.tag, "ARTICLE");
      assert.ok(panel.isPanel);
      assert.equal(panel.title, "panel-title");
      for (const tab of panel.tabs.split(" ")) assert.ok(tabNames.has(tab), panel.tabs);
    }
  });
  test("only the verdict and readiness panels belong to the overview", async () => {
    const overview = await page.$$eval('#workspaceContent > [data-workspace~="overview"]', (panels) =>
      panels.map((panel) => [panel.classList[1], panel.dataset.workspace]),
    );
    assert.deepEqual(overview, [
      ["verdict-panel", "overview machine"],
      ["readiness-panel", "overview account"],
    ]);
  });
  test("initial states: hidden blocks, idle monitor, first journey step current", async () => {
    const states = await page.evaluate(() => ({
      shell: [document.getElementById("appShell").className, document.getElementById("appShell").dataset.workspaceTab],
      hidden: ["essentialDecision", "workspacePrerequisite"].map((id) => document.getElementById(id).hidden),
      sticky: document.querySelector(".sticky-action-strip").hidden,
      monitor: document.getElementById("operationMonitor").className,
      steps: [...document.querySelectorAll(".essential-step")].map((step) => step.dataset.stepState),
      labelledBy: document.getElementById("workspaceContent").getAttribute("aria-labelledby"),
      feedback: [...document.getElementById("feedbackCategory").options].map((option) => option.value),
    }));
    assert.deepEqual(states, {
      shell: ["app-shell mode-essential", "overview"],
      hidden: [true, true],
      sticky: true,
      monitor: "operation-monitor is-idle",
      steps: ["current", "locked", "locked"],
      labelledBy: "workspaceOverviewBtn",
      feedback: ["detection", "modeles", "ollama", "benchmark", "sync", "ux", "autre"],
    });
  });
  test("behaviour attributes carry the documented values", async () => {
    const attributes = await page.evaluate(() => ({
      features: [...document.querySelectorAll("[data-open-feature]")].map((b) => [b.dataset.openFeature, b.classList.contains("path-action")]),
      urls: [...document.querySelectorAll("[data-open-url]")].map((element) => new URL(element.dataset.openUrl).pathname),
      profiles: [...document.querySelectorAll("[data-test-profile]")].map((b) => b.dataset.testProfile),
      library: [...document.querySelectorAll("[data-image-library-tab]")].map((b) => b.dataset.imageLibraryTab),
      primary: [...document.querySelectorAll("[data-primary-command]")].map((b) => b.dataset.primaryCommand),
    }));
    assert.deepEqual(attributes, {
      features: [
        ["passport", false],
        ["board", true],
        ["workstack", true],
        ["router", true],
        ["tolvenar", true],
        ["bridge", false],
        ["benchmark", true],
        ["benchmark", true],
        ["nivalune", true],
      ],
      urls: ["/telecharger-scanner-ia-local", "/blog/stable-diffusion-local", "/installation/system_requirements"],
      profiles: ["simple", "summary", "code", "french", "reasoning", "memory"],
      library: ["packs", "installed", "transfer"],
      primary: ["analyze", "analyze"],
    });
  });
  test("badges are direct spans of their title bars", async () => {
    const badges = await page.$$eval("#workspaceContent .panel-title > span", (spans) => spans.length);
    assert.equal(badges, 39);
  });
});

describe("without scripts", () => {
  test("the overview skeleton shows with its placeholders", async () => {
    const quiet = await launchChromium({ javaScriptEnabled: false });
    try {
      const staticPage = await quiet.newPage();
      const errors = collectPageErrors(staticPage);
      await staticPage.goto(server.url);
      const visible = async (selector) => staticPage.locator(selector).first().isVisible();
      assert.equal(await staticPage.textContent("#topMachineKey"), "Pas encore scannée");
      assert.equal(await visible(".verdict-panel"), true);
      assert.equal(await visible(".readiness-panel"), true);
      assert.equal(await visible(".machine-panel"), false);
      assert.equal(await visible(".topbar .actions"), false);
      assert.equal(await visible("#essentialAnalyzeStep"), true);
      assert.equal(await visible(".status-strip"), false);
      assert.equal(await visible(".release-strip"), false);
      assert.equal(await visible(".hero-insights"), false);
      assert.deepEqual(errors, []);
      const artifacts = process.env.KELVANOR_ARTIFACTS;
      if (artifacts) {
        mkdirSync(artifacts, { recursive: true });
        await staticPage.screenshot({ path: join(artifacts, "page-overview.png"), fullPage: true });
      }
    } finally {
      await quiet.close();
    }
  });
});
