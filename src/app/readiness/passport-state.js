// @ts-check
// What ties a capability passport to the measurements it was built from: the
// source revision, the currency test and the summary other views show. Pure:
// the live page hands in what it reads (passport-sources.js).

import { installedModelRef, installedModels, probe } from "../machine/scan-facts.js";
import { isObject, textOf } from "../shell/values.js";

export const PASSPORT_SCHEMA = "kelvanor.ai_capability_passport.v1";

const rec = (value) => (isObject(value) ? value : {});

// The 21 parts joined by "|". `src` carries the scan, the release proof, the
// latest benchmark, the neighbours' summaries (null when absent), the last
// recommendation and arena runs; `canonicalJson` is the page's canonical text.
export function capabilityPassportSourceRevision(src, canonicalJson) {
  const scan = isObject(src.scan) ? src.scan : null;
  const release = rec(src.release);
  const latest = rec(src.latestBenchmark);
  const canonical = (value) => canonicalJson(value === null || value === undefined ? {} : value);
  const runMark = (run) => {
    if (!isObject(run)) return "";
    return textOf(run.created_at_ms ?? run.id);
  };
  const labels = installedModels(scan)
    .map(installedModelRef)
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
    .join(",");
  const runtimes = isObject(scan?.runtimes) ? scan.runtimes : {};
  return [
    textOf(scan?.machine_key) || "unscanned",
    textOf(release.app_version),
    textOf(release.build_id),
    textOf(latest.created_at_ms ?? 0),
    textOf(latest.model),
    canonical(latest.benchmark_protocol_v2),
    canonical(latest.bottleneck_explainer),
    canonical(latest.measured_decision_v1),
    canonical(src.autopilot),
    canonical(src.flightRecorder),
    canonical(src.twin),
    canonical(src.privateWorkload),
    canonical(src.preflight),
    canonical(src.imageReadiness),
    canonical(src.imageProbe),
    canonical(src.imageBenchmark),
    canonical(src.imageLibrary),
    runMark(src.recommendationRun),
    runMark(src.arenaRun),
    labels,
    canonical({ gpu: probe(scan, "gpu_probe"), memory: probe(scan, "memory_probe"), motherboard: probe(scan, "motherboard_probe"), runtimes }),
  ].join("|");
}

export function capabilityPassportIsCurrent(passport, revision, scan) {
  if (!isObject(passport) || passport.schema !== PASSPORT_SCHEMA) return false;
  if (passport.source_revision !== revision) return false;
  return rec(passport.binding).machine_key === (textOf(scan?.machine_key) || "");
}

// `current` is the answer of the currency test for this passport.
export function capabilityPassportSummary(passport, current) {
  if (!current || !isObject(passport)) return null;
  const binding = rec(passport.binding);
  const doctor = rec(passport.hardware_doctor);
  const status = (value, fallback) => textOf(value) || fallback;
  return {
    schema: passport.schema,
    document_kind: passport.document_kind,
    passport_version: passport.passport_version,
    generated_at: passport.generated_at,
    machine_key: binding.machine_key,
    app_version: binding.app_version,
    build_id: binding.build_id,
    doctor_score: typeof doctor.score === "number" ? doctor.score : null,
    runtime_status: status(rec(passport.runtime_readiness).key, "untested"),
    upgrade_digital_twin_decision: status(rec(rec(passport.upgrade_digital_twin).decision).key, "not_simulated"),
    install_safety_preflight_verdict: status(rec(passport.install_safety_preflight).verdict, "not_run"),
    image_readiness_status: status(rec(passport.image_readiness).status, "not_run"),
    image_runtime_status: status(rec(passport.image_runtime_probe).status, "not_run"),
    image_benchmark_status: status(rec(passport.image_benchmark).status, "not_run"),
    digest_algorithm: textOf(rec(passport.integrity).algorithm),
    digest: textOf(rec(passport.integrity).digest),
    identity_signature: false,
    assurance_level: status(rec(passport.assurance).level, "unknown"),
    coherence_verified: true,
    provenance_verified: false,
  };
}
