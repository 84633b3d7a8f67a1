// @ts-check
// The "Serveur MCP local" panel: one button prepares the snapshot and asks the
// native side to open the bridge (which shows its own consent dialog); while
// it runs, the panel polls it, stops it itself once the passport behind the
// snapshot is stale, and copies the client configuration, the token or the
// connection document. The token stays in the page's memory only.

import { backend } from "../shell/backend.js";
import { copyBuilt } from "../shell/clipboard.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import {
  acceptStartReply,
  clientConfigCopiedStatus,
  localCapabilityBridgeClientConfig,
  localCapabilityBridgeIsRunning,
  localCapabilityBridgePairingText,
  localCapabilityBridgePayload,
  localCapabilityBridgeToken,
  localCapabilityBridgeView,
  mergeStatusIntoRecord,
  startFailureStatus,
  LOCAL_CAPABILITY_BRIDGE_TTL_SECONDS,
} from "./bridge-text.js";
import { drelmontReadiness } from "../passport/drelmont-view.js";
import { capabilityPassportIsCurrent } from "../readiness/passport-currency.js";
import { generateCapabilityPassport } from "../passport/passport-view.js";
import { readinessReport } from "../readiness/report-sources.js";
import { forgetBridge, readLocalCapabilityBridge, recordBridge, recordStartedBridge, watchLocalCapabilityBridge } from "./bridge-record.js";
import { currentBridgeSummary } from "./bridge-summary.js";
import { callLogged } from "../shell/call-logged.js";
import { invalidateCapabilityPassport, readCapabilityPassport } from "../readiness/passport-live.js";
import { renderCapabilityPassportPanel } from "../passport/passport-panel.js";
import { agentClientLabels } from "./client-config.js";
import { readScan } from "../machine/machine-slices.js";


let safetyStopInFlight = false;

function passportIsCurrent(passport = readCapabilityPassport()) {
  return Boolean(capabilityPassportIsCurrent(passport));
}

export function bridgeIsRunning(record = readLocalCapabilityBridge()) {
  return localCapabilityBridgeIsRunning(record, Date.now());
}

function blockNode(block) {
  if (block.bold) return h("div", {}, h("strong", {}, block.bold));
  return h("div", {}, block.step ? h("strong", {}, `${block.step} `) : null, block.text);
}

export function renderLocalCapabilityBridgePanel() {
  const view = localCapabilityBridgeView({
    record: readLocalCapabilityBridge(),
    nowMs: Date.now(),
    native: !backend.isDemo,
    hasScan: Boolean(readScan()),
    passportCurrent: passportIsCurrent(),
    stopPending: safetyStopInFlight,
  });
  const buttons = [
    ["startLocalCapabilityBridgeBtn", view.buttons.start],
    ["copyLocalCapabilityClientConfigBtn", view.buttons.config],
    ["copyLocalCapabilityTokenBtn", view.buttons.token],
    ["copyLocalCapabilityBridgeBtn", view.buttons.connection],
    ["refreshLocalCapabilityBridgeBtn", view.buttons.refresh],
    ["stopLocalCapabilityBridgeBtn", view.buttons.stop],
  ];
  for (const [id, enabled] of buttons) setDisabled(els[id], !enabled);
  const clientTexts = agentClientLabels(readScan());
  for (const option of els.localCapabilityClientSelect?.options ?? []) setText(option, clientTexts[option.value] ?? option.textContent);
  setText(els.localCapabilityBridgeState, view.badge);
  setEmpty(els.localCapabilityBridgeBox, view.empty);
  fill(els.localCapabilityBridgeBox, view.blocks.map(blockNode));
  if (view.state === "safety_stop") {
    safetyStopInFlight = true;
    Promise.resolve(stopLocalCapabilityBridge(true)).finally(() => {
      safetyStopInFlight = false;
    });
  }
}

export async function prepareLocalCapabilityBridgeSnapshot() {
  if (!readScan()) {
    setStatus("Scan requis avant connexion d'une IA", "warn");
    return null;
  }
  // One click prepares the passport and goes on to start the bridge with it.
  if (!passportIsCurrent()) await generateCapabilityPassport();
  return passportIsCurrent() ? readCapabilityPassport() : null;
}

export function currentLocalCapabilityBridgePayload() {
  if (!passportIsCurrent()) throw new Error("Instantané de capacités IA à jour requis");
  return localCapabilityBridgePayload({
    passport: readCapabilityPassport(),
    report: readinessReport() ?? {},
    profile: drelmontReadiness() ?? {},
    nowMs: Date.now(),
  });
}

export async function startLocalCapabilityBridge() {
  if (backend.isDemo) {
    setStatus("Passerelle disponible uniquement dans l'app native", "warn");
    return;
  }
  const passport = await prepareLocalCapabilityBridgeSnapshot();
  if (!passport) return;
  setStatus("Confirme l'ouverture du serveur MCP dans la boîte de dialogue système", "warn");
  try {
    const payload = currentLocalCapabilityBridgePayload();
    const reply = acceptStartReply(
      await backend.call("start_local_capability_bridge", {
        request: { payload, ttl_seconds: LOCAL_CAPABILITY_BRIDGE_TTL_SECONDS },
      }),
    );
    recordStartedBridge(reply);
    setStatus("Serveur MCP local actif pour 15 minutes", "ok");
  } catch (error) {
    forgetBridge();
    setStatus(...startFailureStatus(error));
  }
}

export async function stopLocalCapabilityBridge(silent = false) {
  let failure = null;
  if (!backend.isDemo) {
    try {
      await backend.call("stop_local_capability_bridge");
    } catch (error) {
      failure = error;
    }
  }
  forgetBridge();
  if (silent) return;
  if (failure) setStatus(`Arrêt passerelle incomplet : ${errorText(failure)}`, "error");
  else setStatus("Serveur MCP local arrêté", "ok");
}

export async function refreshLocalCapabilityBridgeStatus(silent = false) {
  if (backend.isDemo) return;
  try {
    const status = await backend.call("get_local_capability_bridge_status");
    recordBridge(mergeStatusIntoRecord(readLocalCapabilityBridge(), status));
    if (!silent) setStatus(readLocalCapabilityBridge() ? "Serveur MCP local vérifié" : "Serveur MCP local arrêté", "ok");
  } catch (error) {
    if (!silent) setStatus(`Vérification locale impossible : ${errorText(error)}`, "error");
  }
}

export function copyLocalCapabilityBridgeConnection() {
  return copyBuilt(
    () => localCapabilityBridgePairingText(readLocalCapabilityBridge(), Date.now()),
    "Connexion MCP copiée · secret éphémère",
    "ok",
  );
}

export function copyLocalCapabilityBridgeClientConfig() {
  const client = els.localCapabilityClientSelect?.value || "codex";
  return copyBuilt(
    () => localCapabilityBridgeClientConfig(readLocalCapabilityBridge(), client, Date.now()),
    clientConfigCopiedStatus(client),
    "ok",
  );
}

export function copyLocalCapabilityBridgeToken() {
  return copyBuilt(
    () => localCapabilityBridgeToken(readLocalCapabilityBridge(), Date.now()),
    "Jeton MCP copié · secret temporaire valable 15 minutes maximum",
    "warn",
  );
}

// The automation hook's member: the passport dropped with everything opened
// on it (a running bridge is asked to stop), the passport and bridge panels
// drawn again, and what the bridge panel then shows.
export function invalidateLocalCapabilityBridgeState() {
  invalidateCapabilityPassport();
  callLogged(renderCapabilityPassportPanel);
  callLogged(renderLocalCapabilityBridgePanel);
  return {
    summary: currentBridgeSummary(),
    hasRuntime: !backend.isDemo,
    panel: els.localCapabilityBridgeBox?.textContent ?? "",
  };
}

watchLocalCapabilityBridge(renderLocalCapabilityBridgePanel);
