// The feature pages outside the window, one row per page function: a panel
// that needs the desktop application says so and keeps its actions disabled,
// an action that cannot run in a browser tab says why in a warning, and an
// action that only the application can do changes nothing on the page, even
// when its button is forced enabled.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useDemoPage } from "./support/page-session.mjs";

globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = { name: "policy" };
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = await import("../../src/modules/benchmark-proof-engine/core.js");
globalThis.window ??= new EventTarget();
const { DIRECT_BINDINGS } = await import("../../src/app/wiring-direct.js");
await import("../../src/app/page-backend.js");
await import("../../src/app/features.js");
const { FEATURE_CONTROLS } = await import("../../src/app/mounts.js");
const { controlListener } = await import("../../src/app/shell/controls.js");

// The controls the page binds to each function on a click, by the
// function's own name.
const CONTROLS = new Map();
const addControls = (name, ids) => CONTROLS.set(name, [...(CONTROLS.get(name) ?? []), ...ids]);
for (const [ids, eventName, action] of DIRECT_BINDINGS) {
  const name = typeof action === "string" ? action : Array.isArray(action) ? action[0] : null;
  if (eventName === "click" && name) addControls(name, ids);
}
for (const [ids, eventName, action] of FEATURE_CONTROLS.flat()) {
  const { fn } = controlListener(action);
  if (eventName !== "click") continue;
  if (fn?.name) addControls(fn.name, ids);
}

const NATIVE = "app native requise";

// Panels drawn on a fresh demo page: `off` names the functions whose buttons
// stay disabled; `state` and `box` are [element id, text] ("!" before the
// text: anything but it, for a panel still waiting for its own input).
const PANELS = [
  { fn: "renderEvidenceLedgerPanel", off: ["appendSelectedEvidence", "loadEvidenceLedger", "clearEvidenceLedger"], state: ["evidenceLedgerState", NATIVE], box: ["evidenceLedgerBox", "Le journal persistant est disponible uniquement dans l'application Windows/Linux."] },
  { fn: "renderVelmoraProofExport", off: ["exportVelmoraProofBundle"] },
  { fn: "renderBenchmarkCommonsPanel", state: ["benchmarkCommonsState", NATIVE], network: ["benchmarkCommonsNetworkState", "Application native requise"], box: ["benchmarkCommonsBox", "L'aperçu et l'export sont disponibles uniquement dans l'application Windows/Linux."] },
  { fn: "renderLocalCapabilityBridgePanel", off: ["startLocalCapabilityBridge", "refreshLocalCapabilityBridgeStatus", "stopLocalCapabilityBridge"], state: ["localCapabilityBridgeState", NATIVE], box: ["localCapabilityBridgeBox", "Le serveur MCP loopback est disponible uniquement dans l'application Windows/Linux, jamais depuis le site ou l'app ChatGPT publique."] },
  { fn: "renderLocalActionLanePanel", off: ["startLocalActionLane", "refreshLocalActionLaneStatus", "stopLocalActionLane"], state: ["localActionLaneState", NATIVE], box: ["localActionLaneBox", "Cette voie d'action existe uniquement dans l'application Windows/Linux."] },
  { fn: "renderBoardObserverPanel", off: ["observePlankaBoard"], state: ["boardObserverState", NATIVE], box: ["boardObserverBox", "Le Board Observer est disponible uniquement dans l'application Windows/Linux, jamais dans la page web."] },
  { fn: "renderWorkstackComposerPanel", off: ["compileSelectedWorkstack"], state: ["workstackComposerState", `!${NATIVE}`] },
  { fn: "renderWorkstackArenaPanel", off: ["runWorkstackArenaCodexPilot"], state: ["workstackArenaState", NATIVE], box: ["workstackArenaBox", "Le pilote Codex isolé est disponible uniquement dans l'application Windows/Linux."] },
  { fn: "renderWorkstackHumanReviewPanel", off: ["recordWorkstackHumanReview"], hidden: "workstackReviewState" },
  { fn: "renderCapabilityRouterPanel", off: ["routeWorkstackCapabilities"], state: ["capabilityRouterState", `!${NATIVE}`] },
  { fn: "renderTolvenarVaultPanel", off: ["sealTolvenarVault", "loadTolvenarVault", "clearTolvenarVault"], state: ["tolvenarVaultState", NATIVE], box: ["tolvenarVaultBox", "Le vault local est disponible uniquement dans l'application Windows/Linux."] },
  { fn: "renderTolvenarPanel", off: ["compileTolvenarExperiment"], state: ["tolvenarState", `!${NATIVE}`] },
  { fn: "renderTolvenarSandboxPanel", off: ["prepareTolvenarSandbox", "loadTolvenarSandbox", "clearTolvenarSandbox"], state: ["tolvenarSandboxState", NATIVE], box: ["tolvenarSandboxBox", "La matérialisation des workspaces est disponible uniquement dans l'application Windows/Linux."] },
  { fn: "renderTolvenarIsolationPanel", off: ["probeTolvenarIsolation"], state: ["tolvenarIsolationState", NATIVE], box: ["tolvenarIsolationBox", "Le canari d'isolation nécessite l'application Windows/Linux."] },
  { fn: "renderTolvenarRuntimePanel", off: ["probeTolvenarRuntime"], state: ["tolvenarRuntimeState", NATIVE], box: ["tolvenarRuntimeBox", "Le test Chromium isolé nécessite l'application Windows/Linux."] },
  { fn: "renderTolvenarRunnerPanel", off: ["runTolvenarReferencePilot"], state: ["tolvenarRunnerState", NATIVE], box: ["tolvenarRunnerBox", "Le runner isolé est disponible uniquement dans l'application Windows/Linux."] },
  { fn: "renderTolvenarCandidatePanel", off: ["runTolvenarOllamaCandidate"], state: ["tolvenarCandidateState", NATIVE], box: ["tolvenarCandidateBox", "Le candidat Ollama est disponible uniquement dans l'application Windows/Linux."] },
  { fn: "renderTolvenarFinishReviewPanel", off: ["recordTolvenarFinishReview"] },
  { fn: "renderTolvenarStackArena", off: ["compileTolvenarStackPlan", "exportTolvenarStackStarter"], state: ["tolvenarStackArenaState", NATIVE] },
  { fn: "renderTolvenarStackTimer", off: ["evaluateTolvenarStackArtifact"] },
  { fn: "renderTolvenarStackCompass", off: ["compileTolvenarStackCompass"] },
];

// Actions clicked in turn on one demo page, each button forced enabled where
// the page keeps it disabled (`click`: the element clicked instead of the
// function's own control). `after` first gives the action what it needs;
// `says` is the status the click leaves, with its tone (`saysStart`: its
// beginning); `off` the functions whose buttons are disabled afterwards;
// `shows` [id, text] pairs afterwards; `keeps` an element left as it was;
// `still` means the click must not change the page at all.
const ACTIONS = [
  // Before any scan nothing says WSL does not apply: the demo answers.
  { fn: "installWslRuntime", says: ["Démo navigateur : installation WSL simulée.", "ok"] },
  { fn: "installWslRuntime", after: () => window.__KELVANOR_TEST__.applyDemoState(), says: ["WSL ne s'applique pas sous Linux.", "warn"] },
  { fn: "clearVelmoraBenchmarkHistory", says: ["L’effacement de l’archive exige la confirmation système de l’application native.", "warn"] },
  { fn: "prepareBenchmarkCommons", says: ["Un benchmark standard mesuré est requis", "warn"] },
  { fn: "submitBenchmarkCommonsNetwork", says: ["Compte, machine, mesure synchronisée et consentement réseau requis", "warn"] },
  { fn: "revokeBenchmarkCommonsRemote", says: ["Aucune contribution serveur active", "warn"] },
  { fn: "startLocalCapabilityBridge", says: ["Passerelle disponible uniquement dans l'app native", "warn"] },
  { fn: "startLocalActionLane", says: ["Local Action Lane disponible uniquement dans l'app native", "warn"] },
  { fn: "exportVault", says: ["Vault Obsidian exporté", "ok"], off: ["openVault"] },
  { fn: "openVault", says: ["L'ouverture du dossier vault est disponible dans l'application de bureau seulement", "warn"] },
  // No link to revoke: the account is told disconnected and reads linked again.
  { fn: "disconnectDesktop", says: ["Compte desktop deconnecte", "ok"], shows: [["syncState", "connecté"]] },
  {
    fn: "approveLocalActionRequest",
    after: () => window.__KELVANOR_TEST__.applyLocalActionLaneState(),
    click: "[data-local-action-approve]",
    saysStart: ["Autorisation non accordée : ", "warn"],
    keeps: "localActionQueue",
  },
  {
    fn: "launchImageInstallHandoff",
    after: () => window.__KELVANOR_TEST__.applyImageReadinessState(),
    says: ["Le dialogue natif Windows est requis pour ouvrir le téléchargement.", "warn"],
  },
  ...[
    "loadEvidenceLedger", "appendSelectedEvidence", "clearEvidenceLedger", "exportVelmoraProofBundle",
    "approveBenchmarkCommons", "exportBenchmarkCommons", "revokeBenchmarkCommons", "rotateBenchmarkCommonsPseudonym",
    "cancelPendingImageBenchmark", "cancelImageModelDownload", "refreshLocalCapabilityBridgeStatus",
    "refreshLocalActionLaneStatus", "observePlankaBoard", "compileSelectedWorkstack", "runWorkstackArenaCodexPilot",
    "recordWorkstackHumanReview", "routeWorkstackCapabilities", "loadTolvenarVault", "sealTolvenarVault",
    "clearTolvenarVault", "compileTolvenarExperiment", "loadTolvenarSandbox", "prepareTolvenarSandbox",
    "clearTolvenarSandbox", "probeTolvenarIsolation", "probeTolvenarRuntime", "runTolvenarReferencePilot",
    "runTolvenarOllamaCandidate", "recordTolvenarFinishReview", "compileTolvenarStackPlan",
    "exportTolvenarStackStarter", "evaluateTolvenarStackArtifact", "compileTolvenarStackCompass",
  ].map((fn) => ({ fn, still: true })),
];

function controlsOf(fn) {
  const ids = CONTROLS.get(fn);
  assert.ok(ids?.length, `${fn}: no control of the page is bound to it`);
  return ids;
}

// The whole document and page storage, with every control's disabled state
// as the page left it: what a click that does nothing leaves equal. Each
// element's attributes are taken in name order, since the click below takes
// the disabled attribute off and puts it back, which moves it after a title.
const pageImage = (page) =>
  page.evaluate(() => {
    const copy = document.body.cloneNode(true);
    for (const node of copy.querySelectorAll("*")) {
      const attributes = [...node.attributes].map((a) => [a.name, a.value]).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
      for (const [name] of attributes) node.removeAttribute(name);
      for (const [name, value] of attributes) node.setAttribute(name, value);
    }
    return JSON.stringify({ body: copy.innerHTML, storage: { ...localStorage } });
  });

const withPage = useDemoPage();

describe("feature pages in demo mode", () => {
  test("each panel that needs the application says so and keeps its actions disabled", async () => {
    await withPage(async (page) => {
      for (const row of PANELS) {
        const seen = await page.evaluate(
          ({ ids, texts, hidden }) => ({
            disabled: ids.map((id) => [id, document.getElementById(id)?.disabled]),
            texts: texts.map(([id]) => [id, document.getElementById(id)?.textContent.trim()]),
            hidden: hidden ? document.getElementById(hidden)?.closest("[hidden]") !== null : null,
          }),
          { ids: (row.off ?? []).flatMap(controlsOf), texts: [row.state, row.network, row.box].filter(Boolean), hidden: row.hidden },
        );
        for (const [id, isDisabled] of seen.disabled) assert.equal(isDisabled, true, `${row.fn}: ${id} is not disabled`);
        for (const [[id, expected], [, actual]] of [row.state, row.network, row.box].filter(Boolean).map((pair, index) => [pair, seen.texts[index]])) {
          if (expected.startsWith("!")) assert.notEqual(actual, expected.slice(1), `${row.fn}: ${id} should show its own waiting state`);
          else assert.equal(actual, expected, `${row.fn}: ${id}`);
        }
        if (row.hidden) assert.equal(seen.hidden, true, `${row.fn}: shown without an arena result`);
      }
    });
  });

  test("each action does what it does outside the window, and the actions of the application nothing", async () => {
    await withPage(async (page) => {
      for (const row of ACTIONS) {
        const selector = row.click ?? `#${controlsOf(row.fn)[0]}`;
        if (row.after) await page.evaluate(row.after);
        const before = await pageImage(page);
        const kept = row.keeps ? await page.evaluate((wanted) => document.getElementById(wanted).innerHTML, row.keeps) : null;
        const status = await page.evaluate(() => document.getElementById("statusText").textContent);
        await page.evaluate((wanted) => {
          const button = document.querySelector(wanted);
          const wasDisabled = button.disabled;
          button.disabled = false;
          button.click();
          button.disabled = wasDisabled;
        }, selector);
        if (row.says || row.saysStart) {
          const [text, tone] = row.says ?? row.saysStart;
          const exact = Boolean(row.says);
          // A wrong status is told below with the row's name, not as a timeout.
          await page
            .waitForFunction(([wanted, whole]) => {
              const line = document.getElementById("statusText").textContent;
              return whole ? line === wanted : line.startsWith(wanted) && line.length > wanted.length;
            }, [text, exact], { timeout: 5000 })
            .catch(() => {});
          const [line, className] = await page.evaluate(() => [document.getElementById("statusText").textContent, document.getElementById("statusText").className]);
          assert.deepEqual([exact ? line : line.slice(0, text.length), className], [text, tone], `${row.fn}: status "${line}"`);
          for (const off of (row.off ?? []).flatMap(controlsOf)) assert.equal(await page.evaluate((wanted) => document.getElementById(wanted).disabled, off), true, `${row.fn}: ${off} enabled`);
          for (const [id, expected] of row.shows ?? []) assert.equal(await page.evaluate((wanted) => document.getElementById(wanted).textContent, id), expected, `${row.fn}: ${id}`);
          if (row.keeps) assert.equal(await page.evaluate((wanted) => document.getElementById(wanted).innerHTML, row.keeps), kept, `${row.fn}: ${row.keeps} changed`);
          continue;
        }
        // Long enough for a call refused by the demo to come back as an error.
        await page.waitForTimeout(150);
        assert.equal(await page.evaluate(() => document.getElementById("statusText").textContent), status, `${row.fn}: the status changed`);
        assert.equal(await pageImage(page), before, `${row.fn}: the page changed`);
      }
    });
  });
});
