// @ts-check
// The "Pont Drelmont" panel: the hand-off profile built from the live page,
// and its copy, download and Markdown actions.

import { els } from "../shell/elements.js";
import { fill, h, setDisabled, setText } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { copyText } from "../shell/clipboard.js";
import { downloadTextFile } from "../shell/download.js";
import { MAKER_SITE_ORIGIN } from "../shell/maker-site.js";
import { hasUsableOllama, runtimeSummaryLabel } from "../machine/scan-facts.js";
import { modelLine } from "../verdict/verdict.js";
import { currentMachineContext } from "../machine/current-context.js";
import { actionableOllamaRef, defaultOllamaRuntime } from "../ollama/model-scan-facts.js";
import { arenaRole } from "../arena/arena-text.js";
import { twinSummaryRecord } from "../readiness/report-sources.js";
import { DRELMONT_FILE, DRELMONT_RULES, drelmontBridgeMarkdown as markdown, drelmontPanelLines, drelmontProfileJson, drelmontReadinessProfile } from "./drelmont-profile.js";
import { isObject } from "../shell/values.js";
import { modelFacts } from "../page-facts.js";
import { modelAutopilotTuningLabel } from "../autopilot/autopilot-view.js";
import { arenaDisplayScore, arenaWinners } from "../arena/arena-scoring.js";
import { readLastArenaRun } from "../arena/arena-run-store.js";
import { arenaCandidates } from "../arena/arena-candidates.js";
import { recommendationReportSnapshot } from "../recommendation/recommendation-view.js";
import { modelAutopilotSnapshot } from "../autopilot/autopilot-view.js";
import { flightRecorderSummary } from "../flight-recorder/flight-recorder-view.js";
import { digitalTwinSummary, hardwareDoctorSnapshot } from "../machine-panel/machine-now.js";
import { capabilityPassportSummary } from "../readiness/passport-currency.js";
import { measuredDecisionForBenchmark } from "../proof/proof-view.js";
import { readBenchmarkHistory, successfulBenchmarkFor } from "../benchmark/benchmark-lookups.js";
import { preferredModelCommand } from "../verdict/moment.js";
import { readScan, watchCompatibility } from "../machine/machine-slices.js";
import { watchReadinessReport } from "../readiness/report-follow.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("passport/drelmont-view", ["currentBridgeSummary"]);
const above = handIns.use;
export const provideDrelmontViewNeighbours = handIns.provide;

const TEST_MODEL = "qwen3:0.6b";
const tuningLabel = (tuning) => modelAutopilotTuningLabel(tuning) ?? "";

// The arena's candidates: its pool entries ({name, params, ref, reason,
// definition}) described for Drelmont.
function candidateRows() {
  const candidates = arenaCandidates() ?? null;
  if (!Array.isArray(candidates)) return [];
  const ctx = currentMachineContext();
  const facts = modelFacts();
  return candidates.slice(0, 6).map((entry, index) => {
    const ref = actionableOllamaRef(facts, entry.definition ?? entry.ref);
    return {
      name: `${entry.name ?? ""} ${entry.params ?? ""}`.trim(),
      ollama: ref,
      role: arenaRole(facts, entry, index),
      reason: entry.definition ? modelLine(entry.definition, ctx) : String(entry.reason ?? ""),
      actionable_text: Boolean(ref),
      source: ref ? "kelvanor_ollama_text" : "kelvanor_compatibility_only",
    };
  });
}

export function drelmontReadiness() {
  const arenaRun = readLastArenaRun() ?? null;
  const facts = modelFacts();
  const { scan } = facts;
  const benchmark = successfulBenchmarkFor(facts.benchmark, readBenchmarkHistory(), TEST_MODEL);
  const score = (entry, profile) => arenaDisplayScore(entry, profile, facts);
  return drelmontReadinessProfile({
    now: Date.now(),
    scan,
    siteOrigin: MAKER_SITE_ORIGIN,
    ollamaUsable: hasUsableOllama(scan),
    runtime: defaultOllamaRuntime(facts, ""),
    runtimeLabel: runtimeSummaryLabel(scan),
    preferredRef: preferredModelCommand(currentMachineContext())?.ref ?? "",
    arenaRun,
    winners: isObject(arenaRun) ? arenaWinners(arenaRun.results, facts) : null,
    profileScore: (entry, profile) => (score ? score(entry, profile) : null),
    candidates: candidateRows(),
    recommendation: recommendationReportSnapshot() ?? null,
    autopilot: modelAutopilotSnapshot() ?? null,
    flightRecorder: flightRecorderSummary() ?? null,
    twin: twinSummaryRecord(digitalTwinSummary() ?? null),
    passportSummary: capabilityPassportSummary() ?? null,
    bridge: above.currentBridgeSummary(),
    doctor: scan ? (hardwareDoctorSnapshot() ?? null) : null,
    benchmark,
    decision: benchmark ? (measuredDecisionForBenchmark(benchmark) ?? null) : null,
  });
}

export function drelmontBridgeMarkdown() {
  return markdown(drelmontReadiness(), { tuningLabel });
}

export function renderDrelmontBridgePanel() {
  const box = els.drelmontBridgeBox;
  if (!box) return;
  const profile = drelmontReadiness();
  const scanned = Boolean(readScan());
  for (const id of ["copyDrelmontBridgeJsonBtn", "downloadDrelmontBridgeJsonBtn", "copyDrelmontBridgeMdBtn"]) setDisabled(els[id], !scanned);
  if (!scanned) {
    setText(els.drelmontBridgeState, "scan requis");
    box.className = "drelmont-bridge-box empty";
    fill(box, "Scanne la machine pour préparer un profil local lisible par Drelmont.");
    return;
  }
  setText(els.drelmontBridgeState, profile.label);
  box.className = "drelmont-bridge-box";
  fill(
    box,
    h("div", { class: "bridge-summary" }, ...drelmontPanelLines(profile, { tuningLabel }).map((line) => h("p", {}, line))),
    h("div", { class: "bridge-rules" }, ...DRELMONT_RULES.map((line) => h("p", {}, line))),
  );
}

function scanOrWarn(text) {
  if (readScan()) return true;
  setStatus(text, "warn");
  return false;
}

export async function copyDrelmontBridgeJson() {
  if (scanOrWarn("Scan requis avant copie du profil Drelmont")) {
    await copyText(JSON.stringify(drelmontReadiness(), null, 2), "Profil Drelmont JSON copié");
  }
}

export function downloadDrelmontBridgeJson() {
  if (!scanOrWarn("Scan requis avant téléchargement du profil Drelmont")) return;
  const profile = drelmontReadiness();
  downloadTextFile(profile.import_file || DRELMONT_FILE, drelmontProfileJson(profile), "application/json;charset=utf-8");
  setStatus("Profil Drelmont téléchargé", "ok");
}

export async function copyDrelmontBridgeMarkdown() {
  if (scanOrWarn("Scan requis avant copie du résumé Drelmont")) await copyText(drelmontBridgeMarkdown(), "Résumé Drelmont copié");
}

// The profile quotes the report's sources (the runs, the comparison for the
// model in the benchmark field, the twin, the passport, the MCP bridge) and
// the verdict's models: it redraws whenever one of them changes.
watchReadinessReport(renderDrelmontBridgePanel);
watchCompatibility(renderDrelmontBridgePanel);
