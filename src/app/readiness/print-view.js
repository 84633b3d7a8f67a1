// @ts-check
// Printing the decision sheet: the sheet replaces the hidden print root's
// content (printing twice never stacks two sheets), then the web view's print
// dialog opens, where the user saves it as PDF.


import { els } from "../shell/elements.js";
import { setStatus } from "../shell/status.js";
import { blockedEntries, compatibleEntries, modelTitle, verdictOf } from "../verdict/verdict.js";
import { currentMachineContext } from "../machine/current-context.js";
import { effectiveFieldTestProfile, fieldTestProfile } from "../field-test/field-test.js";
import { actionableOllamaRef } from "../ollama/model-scan-facts.js";
import { readinessReport } from "./report-sources.js";
import { premiumReportHtml as sheet } from "./print-report.js";
import { isObject } from "../shell/values.js";
import { selectedFieldTestProfile } from "../field-test/field-test-view.js";
import { currentUpgradeImpact } from "../machine-panel/machine-now.js";
import { modelFacts } from "../page-facts.js";
import { readScan } from "../machine/machine-slices.js";
import { readUpgradeDigitalTwinRun } from "../twin/twin-run.js";

export const PRINT_DELAY_MS = 80;

// The machine's own upgrade impact in the sheet's terms.
function machineImpact() {
  const impact = currentUpgradeImpact();
  if (!isObject(impact)) return {};
  const upgrade = isObject(impact.upgrade) ? impact.upgrade : {};
  return {
    primary: { name: upgrade.name, label: upgrade.label, reason: upgrade.reason },
    current: { vram_gb: impact.current_vram_gb ?? null, ram_gb: impact.current_ram_gb ?? null },
    next: { vram_gb: impact.next_vram_gb ?? null, ram_gb: impact.next_ram_gb ?? null },
    newlyReachable: Array.isArray(impact.unlocked) ? impact.unlocked : [],
    guide: upgrade.guide_url,
    price: upgrade.price ?? upgrade.price_range_eur,
    avoid: upgrade.avoid ?? upgrade.warning,
  };
}

export function premiumReportHtml(report = readinessReport()) {
  const facts = modelFacts();
  const { scan } = facts;
  const verdict = verdictOf(facts.compatibility);
  const models = compatibleEntries(verdict);
  const ctx = currentMachineContext();
  return sheet(report, {
    scan,
    twinRun: readUpgradeDigitalTwinRun(),
    upgradeImpact: machineImpact(),
    fieldProfile: scan ? effectiveFieldTestProfile(scan, selectedFieldTestProfile()) : null,
    fieldSummary: scan ? fieldTestProfile(ctx) : null,
    // The count the home and the Modèles panel show, from the same list.
    compatibleCount: models.length,
    compatibilityOnly: models.filter((model) => !actionableOllamaRef(facts, model)).length,
    blocked: blockedEntries(verdict).slice(0, 4).map(modelTitle),
    now: Date.now(),
  });
}

export function printPremiumReport() {
  if (!readScan()) {
    setStatus("Scan requis avant rapport PDF", "warn");
    return;
  }
  const root = els.printReportRoot;
  if (!root) {
    setStatus("Zone d'impression introuvable", "error");
    return;
  }
  // The sheet escapes every value it inserts (premiumReportHtml).
  // eslint-disable-next-line no-restricted-syntax
  root.innerHTML = premiumReportHtml();
  for (const bar of root.querySelectorAll("[data-percent]")) bar.style.width = `${bar.getAttribute("data-percent")}%`;
  setTimeout(() => {
    window.print();
    setStatus("Rapport PDF prêt : choisis Enregistrer en PDF", "ok");
  }, PRINT_DELAY_MS);
}
