// @ts-check
// The "Instantané IA" panel: building and sealing the passport from the live
// page, its three states, and the copy and download of a current passport.

import { state } from "../bootstrap.js";
import { callFeature } from "../feature-functions.js";
import { els } from "../shell/elements.js";
import { fill, h, setDisabled, setText } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { errorText } from "../shell/error-text.js";
import { copyText } from "../shell/clipboard.js";
import { downloadTextFile } from "../shell/download.js";
import { MAKER_SITE_ORIGIN } from "../shell/maker-site.js";
import { PRODUCT_PATH } from "../proof/proof-card-text.js";
import { readinessReport } from "../readiness/report-sources.js";
import { adoptCapabilityPassport, capabilityPassportIsCurrent, capabilityPassportSourceRevision, invalidateCapabilityPassport } from "../readiness/passport-live.js";
import {
  capabilityPassportDocument as buildDocument,
  capabilityPassportFileName,
  capabilityPassportJson,
  sealCapabilityPassport,
  verifyCapabilityPassportIntegrity as verifyIntegrity,
} from "./passport-document.js";
import { capabilityPassportMarkdown as passportMarkdown, capabilityPassportPanelView } from "./passport-text.js";
import { drelmontReadiness } from "./drelmont-view.js";
import { pageStore } from "../page-store.js";
import { localCapabilityBridgePolicy } from "../mcp/bridge-text.js";
import { releaseProof } from "../release/release-view.js";
import { readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import { renderReadinessPanel } from "../readiness/panel-view.js";
import { doctorRuntimeEvidence, hardwareDoctorSnapshot } from "../machine/machine-now.js";
import { sha256Hex } from "../proof/proof-view.js";

const passportSlice = pageStore.slice("capabilityPassport");


// Each source is read once per build.
export function capabilityPassportDocument() {
  const report = readinessReport();
  const testModel = report.test_model || "qwen3:0.6b";
  return buildDocument({
    scan: state.scan,
    release: releaseProof() ?? null,
    report,
    doctor: state.scan ? (hardwareDoctorSnapshot() ?? null) : null,
    drelmont: drelmontReadiness(),
    history: readBenchmarkHistory() ?? [],
    evidence: state.scan ? (doctorRuntimeEvidence(testModel) ?? null) : null,
    bridgePolicy: localCapabilityBridgePolicy() ?? null,
    issuerUrl: `${MAKER_SITE_ORIGIN}${PRODUCT_PATH}`,
    now: Date.now(),
    sourceRevision: capabilityPassportSourceRevision(),
  });
}

export async function buildCapabilityPassport() {
  return sealCapabilityPassport(capabilityPassportDocument(), sha256Hex);
}

export function verifyCapabilityPassportIntegrity(passport) {
  return verifyIntegrity(passport, sha256Hex);
}

export function capabilityPassportMarkdown(passport = passportSlice.get()) {
  return passportMarkdown(passport, capabilityPassportIsCurrent(passport));
}

const later = (name) => setTimeout(() => callFeature(name), 0);

export function renderCapabilityPassportPanel() {
  for (const name of ["renderLocalCapabilityBridgePanel", "renderLocalActionLanePanel", "renderVelmoraProofExport"]) later(name);
  const passport = passportSlice.get();
  const view = capabilityPassportPanelView({ hasScan: Boolean(state.scan), passport, current: capabilityPassportIsCurrent(passport) });
  setDisabled(els.generateCapabilityPassportBtn, !view.generate);
  setDisabled(els.copyCapabilityPassportBtn, !view.keep);
  setDisabled(els.downloadCapabilityPassportBtn, !view.keep);
  setText(els.capabilityPassportState, view.state);
  const box = els.capabilityPassportBox;
  if (!box) return;
  box.className = view.empty ? "capability-passport-box empty" : "capability-passport-box";
  if (view.cells) {
    fill(
      box,
      h("div", { class: "capability-passport-grid" }, ...view.cells.map(([label, value]) => h("div", {}, h("span", {}, label), h("strong", {}, value)))),
      h("p", { class: "capability-passport-digest" }, h("code", {}, view.digest), " ", view.note),
    );
  } else if (view.heading) fill(box, h("strong", {}, view.heading), h("p", {}, view.text));
  else fill(box, view.text);
}

function redraw() {
  renderCapabilityPassportPanel();
  renderReadinessPanel();
}

export async function generateCapabilityPassport() {
  if (!state.scan) {
    setStatus("Scan requis avant instantané IA", "warn");
    return;
  }
  try {
    const passport = await buildCapabilityPassport();
    if (!(await verifyCapabilityPassportIntegrity(passport))) throw new Error("l'empreinte générée n'a pas pu être relue");
    adoptCapabilityPassport(passport);
    redraw();
    setStatus("Instantané IA généré · cohérence JSON vérifiée", "ok");
  } catch (error) {
    invalidateCapabilityPassport();
    renderCapabilityPassportPanel();
    setStatus(`Instantané impossible : ${errorText(error)}`, "error");
  }
}

function currentPassport() {
  if (capabilityPassportIsCurrent()) return passportSlice.get();
  setStatus("Génère d'abord un instantané à jour", "warn");
  return null;
}

export async function copyCapabilityPassport() {
  const passport = currentPassport();
  if (passport) await copyText(capabilityPassportJson(passport), "Instantané IA copié");
}

export function downloadCapabilityPassport() {
  const passport = currentPassport();
  if (!passport) return;
  downloadTextFile(capabilityPassportFileName(state.scan), capabilityPassportJson(passport), "application/json;charset=utf-8");
  setStatus("Instantané IA téléchargé", "ok");
}

// Redrawn whenever the current benchmark changes, whoever measured it.
pageStore.slice("currentBenchmark").subscribe(renderCapabilityPassportPanel);

// Redrawn whenever the capability passport is generated or dropped.
pageStore.slice("capabilityPassport").subscribe(renderCapabilityPassportPanel);
