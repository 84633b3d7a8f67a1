// @ts-check
// The machine helpers bound to the live page: each reads the current scan
// and machine context itself, so other features call them with only what
// they hold. The pure forms in verdict/, doctor/ and twin/ take
// the context as an argument and are what the node tests drive.
import { els } from "../shell/elements.js";
import { currentMachineContext } from "../machine/current-context.js";
import { twinDecisionKey } from "../machine/context.js";
import { renderCatalog } from "./render.js";
import { isConstrainedLegacy } from "../machine/scan-facts.js";
import { hardwareDoctorSnapshot as doctorSnapshotFor } from "../doctor/doctor.js";
import {
  assessedVendor,
  doctorRuntimeEvidence as runtimeEvidenceFor,
  gpuDriverLink as driverLinkFor,
  runtimeDriverAccelerationExpected as accelerationExpectedFor,
  runtimeDriverFamily,
} from "../doctor/doctor-runtime.js";
import { currentUpgradeImpact as upgradeImpactFor, twinMarkdown } from "../twin/twin.js";
import {
  isAmbitious,
  modelRecommendationScore as recommendationScoreFor,
  sortRecommendedModels as sortRecommendedFor,
  topRecommendedModel as topRecommendedFor,
  usableRef,
  verdictOf,
} from "../verdict/verdict.js";
import {
  benchmarkMatchesCurrentMachine as benchmarkMatchesMachine,
  journeyProofBenchmark as journeyProofBenchmarkFor,
  proofBenchmarkFingerprint as proofFingerprintFor,
} from "../verdict/moment.js";
import { readCompatibility, readScan } from "../machine/machine-slices.js";
import { readUpgradeDigitalTwinRun } from "../twin/twin-run.js";

const withContext =
  (fn) =>
  (...args) =>
    fn(currentMachineContext(), ...args);

export function topRecommendedModel() {
  const ctx = currentMachineContext();
  return topRecommendedFor(verdictOf(ctx.compatibility), ctx);
}

export const modelRecommendationScore = (entry) => recommendationScoreFor(entry, currentMachineContext());

export const isConstrainedLegacyMachine = (scan = readScan()) => isConstrainedLegacy(scan);

export function isAmbitiousForLegacyModel(entry) {
  const ctx = currentMachineContext();
  return isAmbitious(entry, usableRef(entry, ctx));
}

export const sortRecommendedModels = (entries) => sortRecommendedFor(Array.isArray(entries) ? entries : [], currentMachineContext());

// The catalogue view for a given compatibility record (the account's updates
// hand one in with the service's catalogue versions).
export function renderCatalogStatus(compatibility = readCompatibility()) {
  const ctx = currentMachineContext();
  ctx.compatibility = compatibility ?? null;
  return renderCatalog(els, ctx);
}

export const hardwareDoctorSnapshot = withContext(doctorSnapshotFor);

export function gpuDriverLink(scan = readScan()) {
  const ctx = currentMachineContext();
  return driverLinkFor(assessedVendor(scan), ctx.matrix && typeof ctx.matrix === "object" ? ctx.matrix : {});
}

export const currentUpgradeImpact = withContext(upgradeImpactFor);

export const benchmarkMatchesCurrentMachine = (result) => benchmarkMatchesMachine(result, currentMachineContext());

export const proofBenchmarkFingerprint = (result) => proofFingerprintFor(result, currentMachineContext());

export const journeyProofBenchmark = withContext(journeyProofBenchmarkFor);

export const doctorRuntimeEvidence = withContext(runtimeEvidenceFor);

export function runtimeDriverAccelerationExpected(scan = readScan()) {
  const ctx = currentMachineContext();
  const vendor = assessedVendor(scan);
  return accelerationExpectedFor(scan, vendor, runtimeDriverFamily(scan, ctx.matrix || {}, vendor));
}

// The current twin run, only while it is bound to the scanned machine.
export function digitalTwinSummary() {
  const ctx = currentMachineContext();
  const key = twinDecisionKey(ctx);
  if (!key) return null;
  const run = ctx.twinRun;
  return {
    ok: true,
    decision: key,
    label: run.decision.label,
    compatibility: run.compatibility.status,
    confidence: run.compatibility.confidence,
    physical_field_proof: false,
  };
}

export const digitalTwinMarkdown = () => twinMarkdown(readUpgradeDigitalTwinRun());
