// @ts-check
// What the browser demo answers in place of the backend, one entry per
// command, each taking the command's own arguments and answering the shape
// the window's command answers. Commands missing here are refused in the
// demo (shell/backend.js).
import { demoInstallProbe } from "../runtime/install-preflight.js";
import { demoBenchmarkAnswer } from "./demo-benchmark.js";
import {
  demoBenchmark,
  demoChat,
  demoClaim,
  demoCompatibility,
  demoContentSignals,
  demoDesktopManifest,
  demoDesktopUpdates,
  demoFeedback,
  demoMarkdown,
  demoPairing,
  demoScan,
  demoShareReport,
  demoSnapshot,
  demoSync,
} from "./demo-fixtures.js";
import { DEMO_BUILD_INFO } from "../release/app-metadata-text.js";
import { detectedGpuVendor } from "../doctor/doctor-runtime.js";
import { demoImageInstallHandoff, demoImageReadiness } from "./image-readiness-demo.js";
import { demoImageRuntimeProbe } from "../image/probe-text.js";
import { demoImageBenchmarkPlan, demoImageBenchmarkRun } from "../image/image-benchmark-text.js";
import { VAULT_DEMO_FILES, VAULT_DEMO_PATH } from "../local-exports/vault-text.js";
import {
  demoImageModelCatalog,
  demoImageModelDownload,
  demoImageModelInventory,
  demoImageModelPlan,
  demoImageModelVerification,
  demoImageWorkflowExport,
} from "./image-library-demo.js";
import { demoAgentRuntimeDoctorFor } from "../agents/doctor-text.js";
import { accountLink } from "../account/account-link.js";
import { modelFacts } from "../page-facts.js";
import { readScan } from "../machine/machine-slices.js";

const scan = () => readScan();

export const DEMO_COMMANDS = Object.freeze({
  scan_machine: () => demoScan(),
  check_compatibility: () => demoCompatibility(),
  preflight_ollama_install: ({ request }) => demoInstallProbe(modelFacts(), request?.model),
  install_ollama_model: ({ request }) => ({ success: true, model: request?.model, output_preview: "Démo navigateur" }),
  delete_ollama_model: ({ request }) => ({ success: true, model: request?.model, output_preview: "Démo navigateur" }),
  cancel_ollama_install: ({ model }) => ({ cancelled: true, model, message: "Démo navigateur : annulation simulée." }),
  // Nothing installs from a browser tab: the page takes its manual road.
  install_ollama_runtime: () => ({ success: false, error: "Mode navigateur : installation native indisponible." }),
  install_wsl_runtime: () => ({ success: true, output_preview: "Démo navigateur : installation WSL simulée." }),
  benchmark_ollama: ({ request }) => demoBenchmarkAnswer(request, demoBenchmark),
  chat_ollama: ({ request }) => demoChat(request?.model, request?.prompt),
  fetch_desktop_sarvolen_with_token: () => demoMarkdown(),
  // The machine note and the vault: the demo note, and a notice in place of
  // a folder, since only the desktop application writes files.
  generate_sarvolen: () => demoMarkdown(),
  save_local_snapshot: () => demoSnapshot(),
  list_local_snapshots: () => [demoSnapshot()],
  delete_local_snapshot: () => [],
  clear_local_snapshots: () => [],
  export_obsidian_vault: () => ({ path: VAULT_DEMO_PATH, files: [...VAULT_DEMO_FILES] }),
  // Account: the demo is always linked, and its pairing approves at once.
  get_desktop_auth: () => ({ account_url: "/compte", account_email: null, saved_at_ms: 0 }),
  start_pairing: () => demoPairing(),
  claim_pairing: () => {
    const { desktop_token: token, ...answer } = demoClaim();
    return { ...answer, desktop_linked: typeof token === "string" };
  },
  sync_desktop_with_token: () => demoSync(),
  create_share_report_with_token: () => demoShareReport(),
  revoke_machine_share_with_token: () => ({ ok: true, revoked_links: 1 }),
  delete_machine_with_token: ({ machineId }) => ({ ok: true, deleted: true, machine_id: machineId }),
  fetch_desktop_updates_with_token: () => demoDesktopUpdates(),
  send_feedback_with_token: () => demoFeedback(),
  // Build identity and the maker's documents: the demo's own. The release
  // feed itself is fetched by the page (release/release-view.js).
  get_app_build_info: () => ({ ...DEMO_BUILD_INFO }),
  fetch_desktop_manifest: () => demoDesktopManifest(),
  fetch_content_signals: () => demoContentSignals(),
  sync_benchmark_with_token: () => ({ ok: true, benchmark: { id: 1 }, machine: { id: accountLink().machineId ?? 1 } }),
  // Image readiness: computed from the demo scan, as the window computes it
  // from the scan the page sends.
  assess_image_readiness: () => demoImageReadiness(scan(), detectedGpuVendor),
  prepare_image_install_handoff: () => demoImageInstallHandoff(scan(), detectedGpuVendor),
  probe_comfyui_runtime: ({ request }) => demoImageRuntimeProbe(request?.port || 8188),
  prepare_comfyui_image_benchmark: ({ request }) => demoImageBenchmarkPlan(request?.port || 8188, request?.checkpoint ?? null),
  start_comfyui_image_benchmark: ({ request }) => demoImageBenchmarkRun(String(request?.checkpoint ?? ""), Date.now()),
  // Image model library: built-in copies; nothing is read, written or fetched.
  get_comfyui_model_catalog: () => demoImageModelCatalog(),
  inspect_comfyui_model_library: () => demoImageModelInventory(),
  prepare_comfyui_model_install: ({ request }) => demoImageModelPlan(request?.model_id),
  start_comfyui_model_install: ({ request }) => demoImageModelDownload(request?.model_id, Date.now()),
  verify_comfyui_catalog_model: ({ request }) => demoImageModelVerification(request?.model_id),
  export_comfyui_workflow_pack: ({ request }) => demoImageWorkflowExport(request?.pack_id),
  inspect_agent_runtime: ({ request }) => demoAgentRuntimeDoctorFor(request),
});
