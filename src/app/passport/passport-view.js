// @ts-check
// The "Instantané IA" passport: building and sealing it from the live page,
// and the copy and download of a current one; its panel is passport-panel.js.

import { setStatus } from "../shell/status.js";
import { errorText } from "../shell/error-text.js";
import { copyText } from "../shell/clipboard.js";
import { downloadTextFile } from "../shell/download.js";
import { MAKER_SITE_ORIGIN } from "../shell/maker-site.js";
import { PRODUCT_PATH } from "../proof/proof-card-text.js";
import { readinessReport } from "../readiness/report-sources.js";
import { invalidateCapabilityPassport, readCapabilityPassport, renewCapabilityPassport } from "../readiness/passport-live.js";
import { capabilityPassportIsCurrent, capabilityPassportSourceRevision } from "../readiness/passport-currency.js";
import {
  capabilityPassportDocument as buildDocument,
  capabilityPassportFileName,
  capabilityPassportJson,
  sealCapabilityPassport,
  verifyCapabilityPassportIntegrity as verifyIntegrity,
} from "./passport-document.js";
import { capabilityPassportMarkdown as passportMarkdown } from "./passport-text.js";
import { drelmontReadiness } from "./drelmont-view.js";
import { releaseProof } from "../release/release-view.js";
import { readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import { doctorRuntimeEvidence, hardwareDoctorSnapshot } from "../machine-panel/machine-now.js";
import { sha256Hex } from "../proof/proof-view.js";
import { readScan } from "../machine/machine-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("passport/passport-view", ["localCapabilityBridgePolicy"]);
const above = handIns.use;
export const providePassportViewNeighbours = handIns.provide;

// Each source is read once per build.
export function capabilityPassportDocument() {
  const report = readinessReport();
  const testModel = report.test_model || "qwen3:0.6b";
  const scan = readScan();
  return buildDocument({
    scan,
    release: releaseProof() ?? null,
    report,
    doctor: scan ? (hardwareDoctorSnapshot() ?? null) : null,
    drelmont: drelmontReadiness(),
    history: readBenchmarkHistory() ?? [],
    evidence: scan ? (doctorRuntimeEvidence(testModel) ?? null) : null,
    bridgePolicy: above.localCapabilityBridgePolicy() ?? null,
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

export function capabilityPassportMarkdown(passport = readCapabilityPassport()) {
  return passportMarkdown(passport, capabilityPassportIsCurrent(passport));
}

export async function generateCapabilityPassport() {
  if (!readScan()) {
    setStatus("Scan requis avant instantané IA", "warn");
    return;
  }
  try {
    // The passport's and the readiness panels redraw from its slice.
    await renewCapabilityPassport();
    setStatus("Instantané IA généré · cohérence JSON vérifiée", "ok");
  } catch (error) {
    invalidateCapabilityPassport();
    setStatus(`Instantané impossible : ${errorText(error)}`, "error");
  }
}

function currentPassport() {
  if (capabilityPassportIsCurrent()) return readCapabilityPassport();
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
  downloadTextFile(capabilityPassportFileName(readScan()), capabilityPassportJson(passport), "application/json;charset=utf-8");
  setStatus("Instantané IA téléchargé", "ok");
}
