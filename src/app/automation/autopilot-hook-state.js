// @ts-check
// Scripted autopilot campaign on the demo session: one measured answer per
// candidate profile, scored by the autopilot's own rule, then the
// recommended profile applied and rolled back. Called on the hook object,
// whose demo state it runs first.
import { els } from "../shell/elements.js";
import { demoBenchmark } from "./demo-fixtures.js";
import { fieldTestMachineEntry } from "../field-test/field-test.js";
import { selectedFieldTestProfile } from "../field-test/field-test-view.js";
import { currentMachineContext } from "../machine/current-context.js";
import { drelmontReadiness } from "../passport/drelmont-view.js";
import { buildCapabilityPassport, verifyCapabilityPassportIntegrity } from "../passport/passport-view.js";
import { readinessReport } from "../readiness/report-sources.js";
import { AUTOPILOT_DEMO_SPEEDS, modelAutopilotRecord } from "../autopilot/autopilot-text.js";
import {
  applyModelAutopilotRecommendation,
  modelAutopilotCandidates,
  modelAutopilotSnapshot,
  rollbackModelAutopilotProfile,
  scoreModelAutopilotResults,
} from "../autopilot/autopilot-view.js";
import { recordScoredAutopilotRun } from "../autopilot/autopilot-run.js";
import { forgetModelAutopilotProfiles } from "../autopilot/autopilot-profiles.js";
import { readScan } from "../machine/machine-slices.js";
import { chooseBenchmarkModel } from "../benchmark/benchmark-model.js";

const MODEL = "qwen3:0.6b";

function measuredProfile(candidate, index) {
  const answer = {
    ...demoBenchmark(MODEL),
    measurement_source: "ollama_api",
    prompt_tokens_per_second: 180 - 15 * index,
    estimated_tokens_per_second: Math.round(120 * (AUTOPILOT_DEMO_SPEEDS[candidate.key] ?? 1) * 10) / 10,
    output_preview: "AUTO-42 | VRAM | benchmark local.",
  };
  return modelAutopilotRecord(answer, candidate, { machineKey: readScan()?.machine_key || "", runtime: "native" });
}

export async function applyModelAutopilotState() {
  forgetModelAutopilotProfiles();
  this.applyDemoState();
  chooseBenchmarkModel(MODEL);
  const scored = scoreModelAutopilotResults(modelAutopilotCandidates(MODEL).map(measuredProfile));
  recordScoredAutopilotRun({ model: MODEL, runtime: "native", budget: { profiles: 3, timeout_seconds_each: 55, downloads: 0 } }, scored);
  const measuredSnapshot = modelAutopilotSnapshot();
  applyModelAutopilotRecommendation();
  const appliedSnapshot = modelAutopilotSnapshot();
  const panel = els.modelAutopilotBox?.textContent ?? "";
  const passport = await buildCapabilityPassport();
  const passportVerified = await verifyCapabilityPassportIntegrity(passport);
  const field = fieldTestMachineEntry(currentMachineContext(), selectedFieldTestProfile());
  const bridge = drelmontReadiness();
  const report = readinessReport();
  rollbackModelAutopilotProfile();
  return { measuredSnapshot, appliedSnapshot, rolledBackSnapshot: modelAutopilotSnapshot(), field, bridge, report, passport, passportVerified, panel };
}
