// @ts-check
// The "Chromium isolé" panel's rules: the request it sends, the page's own
// check of the backend's answer against the admitted isolation result, and
// what the panel shows in each state. No DOM here.
import { record } from "../shell/values.js";

export const TOLVENAR_RUNTIME_PROBE_REQUEST_SCHEMA = "kelvanor.tolvenar_runtime_probe_request.v1";
export const TOLVENAR_RUNTIME_PROBE_RESULT_SCHEMA = "kelvanor.tolvenar_runtime_probe_result.v1";

const INSTALL_COMMANDS = ["python3 -m playwright install --with-deps chromium", "npx --yes playwright install --with-deps chromium"];
const BLOCKER_LABELS = {
  chromium_runtime_missing: "Chromium absent dans Linux/WSL",
  bubblewrap_missing: "Bubblewrap absent dans Linux/WSL",
  chromium_probe_timed_out: "le test Chromium a expiré",
  chromium_launch_canary_failed: "Chromium est présent mais son démarrage isolé a échoué",
};
const HEX64 = /^[0-9a-fA-F]{64}$/;

export function runtimeReasonLabel(blocker) {
  return Object.prototype.hasOwnProperty.call(BLOCKER_LABELS, blocker) ? BLOCKER_LABELS[blocker] : "runtime Chromium non vérifié";
}

export function runtimeProbeRequest(isolation) {
  return { schema: TOLVENAR_RUNTIME_PROBE_REQUEST_SCHEMA, isolation_result: isolation };
}

export function isolationReady(isolation) {
  return record(record(isolation).readiness).isolation_backend_ready === true;
}

// The result when it holds together and refers to the admitted isolation
// result `isolation`; null otherwise. The page does not recompute the digest.
export function runtimeResultCheck(result, isolation) {
  const r = record(result);
  const iso = record(isolation);
  if (r.schema !== TOLVENAR_RUNTIME_PROBE_RESULT_SCHEMA || !isolation) return null;
  const ref = record(r.isolation_ref);
  if (r.selected_backend !== iso.selected_backend || ref.integrity_digest !== record(iso.integrity).digest) return null;
  if (ref.backend_ready !== true || !HEX64.test(String(record(r.integrity).digest ?? ""))) return null;
  const requirements = record(r.requirements);
  const chromium = record(requirements.chromium);
  if (record(requirements.bubblewrap).ready !== true || chromium.family !== "chromium") return null;
  const readiness = record(r.readiness);
  const security = record(r.security);
  const guidance = record(r.guidance);
  const ready = readiness.runtime_ready === true;
  const sameAsReady = [chromium.launch_canary_passed, readiness.browser_runtime_ready, readiness.worker_browser_execution_ready, security.browser_launch_canary_succeeded];
  if (sameAsReady.some((value) => value !== ready) || readiness.scientific_eligible !== false) return null;
  if (security.probe_attempted !== true || security.browser_launch_attempted !== true) return null;
  const untouched = ["installation_started", "network_request_attempted", "worker_started", "credentials_read", "paths_returned", "raw_browser_output_returned"];
  if (untouched.some((key) => security[key] !== false)) return null;
  if (!["none", "copy_command", "manual"].includes(guidance.mode) || guidance.requires_user_confirmation !== true) return null;
  const blockers = Array.isArray(readiness.blockers) ? readiness.blockers : null;
  if (!blockers) return null;
  const noCommand = guidance.command === null || guidance.command === undefined;
  if (ready && (blockers.length !== 0 || guidance.mode !== "none" || !noCommand)) return null;
  if (!ready && (blockers.length !== 1 || !Object.prototype.hasOwnProperty.call(BLOCKER_LABELS, blockers[0]) || guidance.mode === "none")) return null;
  if (guidance.mode === "copy_command" ? !INSTALL_COMMANDS.includes(guidance.command) : !noCommand) return null;
  return result;
}

// Badge, box and controls of the panel. `result` has passed the check.
export function runtimePanelView({ native, busy, error, result, isolationIsReady }) {
  const r = record(result);
  const command = typeof record(r.guidance).command === "string" ? r.guidance.command : "";
  const controls = {
    probeDisabled: !native || busy || !isolationIsReady,
    copyHidden: !command,
    copyDisabled: busy || !command,
  };
  const box = (badge, heading, lines = [], small = "", empty = true) => ({ badge, heading, lines, small, empty, ...controls });
  if (!native && record(result).test_mode !== true) {
    return box("app native requise", "", ["Le test Chromium isolé nécessite l'application Windows/Linux."]);
  }
  if (busy) return box("test Chromium en cours", "", ["Lancement d'une page minimale dans Chromium headless sous Bubblewrap, sans réseau ni code candidat."]);
  if (error) return box("préflight refusé", "Runtime non vérifié", [error]);
  if (!result) {
    return isolationIsReady
      ? box("à vérifier", "", ["Vérifie maintenant que Chromium démarre réellement dans le runtime isolé."])
      : box("isolation requise", "", ["Teste d'abord l'isolation Bubblewrap sous Linux ou WSL."]);
  }
  if (record(r.readiness).runtime_ready === true) {
    const chromium = record(record(r.requirements).chromium);
    const origin = chromium.origin === "playwright_cache" ? "cache Playwright" : "installation système";
    return box(
      "Chromium vérifié",
      `Chromium headless démarre dans ${r.target_environment === "wsl_default" ? "WSL" : "Linux"}`,
      [`${origin} · canari ${chromium.duration_ms ?? 0} ms · réseau isolé par Bubblewrap`],
      "Aucun worker, secret ou dépôt utilisateur transmis · aucune installation lancée par Kelvanor",
      false,
    );
  }
  const detail = record(r.guidance).detail;
  return box(
    "installation guidée",
    runtimeReasonLabel(record(r.readiness).blockers?.[0]),
    [typeof detail === "string" && detail ? detail : "Installe Chromium dans Linux/WSL puis relance ce contrôle."],
    command
      ? "La commande reste inactive tant que vous ne la collez pas vous-même dans le terminal."
      : "Aucune commande automatique n'est lancée. Installez d'abord un outil Playwright pris en charge.",
  );
}
