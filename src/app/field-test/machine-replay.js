// @ts-check
// One document that gathers what the page concluded about a replayed
// machine, for the automation hook: the machine, the doctor, the runtime
// assessment, the recommendation, the field sheet and the texts on screen.
import { hardwareDoctorSnapshot } from "../doctor/doctor.js";
import { effectiveFieldTestProfile, fieldTestMachineEntry, fieldTestProfile, fieldTestProfileIsValid, fieldTestProofStatus } from "./field-test.js";
import { primaryActionState } from "../machine-panel/primary-action.js";
import { effectiveModelMemory, gpuDisplayLabel, gpuUnproven, memoryDisplayLabel, needsStarterProof, osLabel } from "../machine/scan-facts.js";
import { effectiveUpgrades, modelTitle, topRecommendedModel, upgradeTitle, usableRef, verdictOf } from "../verdict/verdict.js";
import { finiteNumber, isObject, stringOnly } from "../shell/values.js";

export const MACHINE_REPLAY_SNAPSHOT_SCHEMA = "kelvanor.machine_replay_snapshot.v1";

/**
 * @param {any} ctx
 * @param {string} scenarioKey
 * @param {{ selectedProfile?: string, ui?: Record<string, any>, candidates?: any[] }} [options]
 */
export function machineReplaySnapshot(ctx, scenarioKey, { selectedProfile = "auto", ui = {}, candidates = [] } = {}) {
  const scan = ctx.scan;
  const doctor = hardwareDoctorSnapshot(ctx);
  const intel = doctor ? doctor.runtime.driver_intelligence : null;
  const top = topRecommendedModel(verdictOf(ctx.compatibility), ctx);
  const ref = top ? usableRef(top, ctx) : "";
  const entry = fieldTestMachineEntry(ctx, selectedProfile);
  const proof = fieldTestProofStatus(entry);
  const profile = effectiveFieldTestProfile(scan, selectedProfile);
  const summary = fieldTestProfile(ctx);
  const report = isObject(ctx.readinessReport) ? ctx.readinessReport : {};
  const action = scan ? primaryActionState(ctx) : null;
  const upgrades = effectiveUpgrades(ctx);
  const unknownGpu = gpuUnproven(scan);
  return {
    schema: MACHINE_REPLAY_SNAPSHOT_SCHEMA,
    scenario_key: stringOnly(scenarioKey),
    machine: {
      machine_key: stringOnly(scan?.machine_key),
      cpu: stringOnly(scan?.cpu_name),
      ram_gb: finiteNumber(scan?.ram_gb),
      gpu: gpuDisplayLabel(scan),
      gpu_vendor: stringOnly(scan?.gpu_vendor),
      vram_gb: finiteNumber(scan?.vram_gb),
      vram_display: memoryDisplayLabel(scan),
      unified_memory: scan?.unified_memory === true,
      effective_model_memory_gb: effectiveModelMemory(scan),
      os: scan ? osLabel(scan) : "",
    },
    doctor: doctor
      ? {
          schema: doctor.schema,
          score: doctor.score,
          headline: doctor.headline,
          gpu_confidence: doctor.gpu.confidence,
          ram_channel: doctor.ram.channel_mode,
          ram_clock: doctor.ram.effective_clock_label,
        }
      : null,
    runtime: intel
      ? {
          schema: intel.schema,
          vendor: intel.vendor,
          family: intel.family ? intel.family.id : null,
          backend: intel.backend.recommended,
          support_tier: intel.backend.ollama_support_tier,
          memory_model: intel.memory.model,
          dedicated_vram_gb: intel.memory.dedicated_vram_gb,
          shared_system_memory_gb: intel.memory.shared_system_memory_gb,
          estimated_model_budget_gb: intel.memory.estimated_model_budget_gb,
          dedicated_vram_claimed_from_shared_memory: false,
          verdict: intel.verdict.key,
          automatic_driver_install_supported: false,
        }
      : null,
    recommendation: {
      starter_proof_required: needsStarterProof(scan),
      ref,
      title: top ? modelTitle(top) : "",
      installed: ref ? ctx.isInstalled(ref) : false,
      candidates: candidates.slice(0, 4).map((candidate) => ({
        ref: stringOnly(candidate.ref),
        score: finiteNumber(candidate.score),
        installed: ctx.isInstalled(stringOnly(candidate.ref)),
        resources: candidate.resources ?? null,
      })),
    },
    field: {
      inferred_profile: profile.inferred,
      effective_profile: profile.profile,
      profile_source: profile.source,
      profile_valid: fieldTestProfileIsValid(entry),
      machine_class: summary.machineClass,
      verdict: summary.verdict,
      export_ready: proof.complete,
      next_proof: proof.next ? proof.next.key : null,
    },
    decision: {
      score: finiteNumber(report.score),
      title: stringOnly(report.title),
      verdict: stringOnly(report.verdict),
      primary_action: action ? action.key : "scan",
      primary_action_label: action ? action.label : "Scanner ce PC",
      upgrade: upgrades.length ? upgradeTitle(upgrades[0]) : "",
    },
    ui: { gpu: stringOnly(ui.gpu), vram: stringOnly(ui.vram), ram: stringOnly(ui.ram), runtime: stringOnly(ui.runtime), field_test: stringOnly(ui.field_test) },
    truth: {
      gpu_unknown: unknownGpu,
      unknown_gpu_not_cpu_only: !(unknownGpu && profile.inferred === "cpu_only"),
      shared_memory_not_claimed_as_dedicated_vram: !(scan?.unified_memory === true && intel && intel.memory.dedicated_vram_gb !== null),
      raw_prompts_included: false,
      personal_files_read: false,
      physical_proof: false,
    },
  };
}
