// @ts-check
// The "Préflight isolation" panel's rules: the request it sends, the page's
// acceptance check of the probe's answer and what the panel shows in each
// state. No DOM here.
import { record } from "../shell/values.js";

export const TOLVENAR_ISOLATION_PROBE_REQUEST_SCHEMA = "kelvanor.tolvenar_isolation_probe_request.v1";
export const TOLVENAR_ISOLATION_PROBE_RESULT_SCHEMA = "kelvanor.tolvenar_isolation_probe_result.v1";

const REASON_LABELS = {
  bubblewrap_not_installed: "bubblewrap absent",
  bubblewrap_canary_failed: "canari bubblewrap refusé",
  isolation_canary_failed: "canari d'isolation incomplet",
  probe_timed_out: "préflight expiré",
  no_supported_native_isolation_backend: "backend Windows natif non pris en charge",
  no_supported_isolation_backend: "backend d'isolation non pris en charge",
  workspace_path_not_utf8: "chemin du workspace non compatible",
};
const STANDING_BLOCKERS = ["worker_runner_not_implemented", "worker_process_not_started", "isolated_evaluator_not_implemented"];
const SEALED_FLAGS = ["worker_started", "worker_command_executed", "credentials_read", "paths_returned", "hidden_suite_contents_returned", "source_repository_mounted"];
const READY_CAPABILITIES = [
  "user_namespace_available",
  "mount_namespace_available",
  "network_namespace_available",
  "pid_namespace_available",
  "workspace_write_canary_passed",
  "host_root_hidden_in_canary",
  "hidden_vault_not_mounted_by_policy",
];
const HEX64 = /^[0-9a-fA-F]{64}$/;

export function isolationReasonLabel(code) {
  return Object.prototype.hasOwnProperty.call(REASON_LABELS, code) ? REASON_LABELS[code] : "backend non vérifié";
}

export function isolationProbeRequest() {
  return { schema: TOLVENAR_ISOLATION_PROBE_REQUEST_SCHEMA, prefer_wsl: true };
}

function candidates(result) {
  return Array.isArray(record(result).candidates) ? record(result).candidates : [];
}

// The result when every rule holds; null otherwise, which the page treats as
// no result at all.
export function isolationResultCheck(result) {
  const r = record(result);
  if (r.schema !== TOLVENAR_ISOLATION_PROBE_RESULT_SCHEMA || !HEX64.test(String(record(r.integrity).digest ?? ""))) return null;
  const security = record(r.security);
  const readiness = record(r.readiness);
  const ready = readiness.isolation_backend_ready === true;
  if (security.probe_attempted !== true || security.canary_command_succeeded !== readiness.isolation_backend_ready) return null;
  if (SEALED_FLAGS.some((flag) => security[flag] !== false)) return null;
  if (readiness.worker_execution_ready !== false || readiness.scientific_eligible !== false) return null;
  const blockers = Array.isArray(readiness.blockers) ? readiness.blockers : [];
  if (STANDING_BLOCKERS.some((code) => !blockers.includes(code))) return null;
  const passed = candidates(result).some((c) => record(c).id === r.selected_backend && record(c).canary_passed === true);
  if (ready !== passed) return null;
  if (!ready && !blockers.includes("verified_isolation_backend_unavailable")) return null;
  const capabilities = record(r.capabilities);
  if (ready && (READY_CAPABILITIES.some((flag) => capabilities[flag] !== true) || capabilities.outbound_network_request_attempted !== false)) return null;
  return result;
}

// Badge, box and button of the panel; the first matching state wins.
export function isolationPanelView({ native, busy, error, result, sandboxMatches }) {
  const view = (badge, empty, heading, lines, small) => ({ badge, empty, heading, lines, small, probeDisabled: !native || busy || !sandboxMatches });
  const demo = record(result).test_mode === true;
  if (!native && !demo) return view("app native requise", true, "", ["Le canari d'isolation nécessite l'application Windows/Linux."], "");
  if (busy) return view("canari en cours", true, "", ["Test borné des namespaces et du workspace. Aucun agent, credential ou test caché n'est transmis."], "");
  if (error) return view("préflight refusé", true, "Isolation non vérifiée", [error], "");
  if (!result) {
    if (sandboxMatches) return view("à tester", true, "", ["Teste bubblewrap sous Linux ou WSL avant toute future exécution de worker."], "");
    return view("workspaces requis", true, "", ["Prépare d'abord les workspaces frais liés à l'expérience."], "");
  }
  const r = record(result);
  if (record(r.readiness).isolation_backend_ready === true) {
    const selected = record(candidates(result).find((c) => record(c).id === r.selected_backend));
    return view(
      "canari isolé vérifié",
      false,
      `${selected.label || r.selected_backend} · canari réussi`,
      ["Namespaces utilisateur, montage, réseau et processus séparés · écriture limitée au workspace · racine hôte masquée"],
      `${selected.version || "version non exposée"} · aucun worker lancé par ce canari · pilote technique séparé disponible · aucune conclusion scientifique`,
    );
  }
  const reasons = candidates(result).map((c) => `${record(c).label}: ${isolationReasonLabel(record(c).reason_code)}`);
  return view(
    "backend indisponible",
    true,
    "Aucun backend vérifié",
    [reasons.length ? reasons.join(" · ") : "Préflight sans résultat exploitable"],
    "Aucun espace n'est déclaré isolé sans canari réussi. Le chemin prévu est bubblewrap sous Linux, installé par l'administrateur hors de l'app.",
  );
}
