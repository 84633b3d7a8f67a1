// @ts-check
// The automation hook's canned readiness state: the demo machine, presented
// as a Windows 11 fixture whose GPU facts a script may override, rated and
// planned by the page's own demo rules, then drawn by the panel's renderers.
import { demoScan } from "./demo-fixtures.js";
import { renderScan } from "../machine-panel/render-pass.js";
import { capabilityPassportDocument } from "../passport/passport-view.js";
import { readinessReport } from "../readiness/report-sources.js";
import { els } from "../shell/elements.js";
import { imageInstallHandoffSummary, imageReadinessSummary } from "../image/readiness-text.js";
import { currentReadinessMarkdown } from "../readiness/report-markdown.js";
import { imageReadiness, imageValues } from "../image/image-values.js";
import { showDemoImageReadiness } from "../image/readiness-flow.js";
import { readScan } from "../machine/machine-slices.js";

const isPlainObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);

// Top-level facts that also name the probe's fields; they win over the
// probe given in the overrides' raw scan.
const PROBE_FACTS = [
  ["gpu_name", "name"],
  ["gpu_vendor", "vendor"],
  ["gpu_category", "category"],
  ["driver_version", "driver_version"],
  ["cuda_version", "cuda_version"],
  ["rocm_version", "rocm_version"],
  ["kernel_driver", "kernel_driver"],
  ["vram_confidence", "vram_confidence"],
];

export function imageReadinessFixtureScan(overrides = {}) {
  const given = isPlainObject(overrides) ? overrides : {};
  const base = demoScan();
  const scan = { ...base, os_name: "Windows 11", os_version: "fixture", ...structuredClone(given) };
  const givenProbe = isPlainObject(given.raw_scan) && isPlainObject(given.raw_scan.gpu_probe) ? given.raw_scan.gpu_probe : {};
  const probe = { ...structuredClone(base.raw_scan.gpu_probe), ...structuredClone(givenProbe) };
  for (const [fact, field] of PROBE_FACTS) {
    if (Object.prototype.hasOwnProperty.call(given, fact)) probe[field] = given[fact];
  }
  scan.raw_scan = { ...structuredClone(base.raw_scan), ...(isPlainObject(scan.raw_scan) ? scan.raw_scan : {}), gpu_probe: probe };
  return scan;
}

export function applyImageReadinessState(overrides = {}) {
  renderScan(imageReadinessFixtureScan(overrides));
  showDemoImageReadiness(readScan());
  const button = els.launchComfyInstallerBtn;
  return {
    result: structuredClone(imageReadinessSummary(imageReadiness())),
    handoff: structuredClone(imageInstallHandoffSummary(imageValues.handoff)),
    report: readinessReport().image_readiness ?? null,
    passportDocument: capabilityPassportDocument().image_readiness ?? null,
    memory: currentReadinessMarkdown(),
    panel: els.imageReadinessBox?.textContent ?? "",
    handoffPanel: els.imageInstallHandoffBox?.textContent ?? "",
    handoffButton: { text: button?.textContent ?? "", disabled: button ? button.disabled : true },
    state: els.imageReadinessState?.textContent ?? "",
    boundary: els.imageReadinessBoundary?.textContent ?? "",
  };
}
