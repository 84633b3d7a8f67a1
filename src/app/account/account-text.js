// @ts-check
// The account panel's pure parts: addresses on the maker's site, the pairing
// poll's step, the share address, the updates list as plain entries, and the
// records the page sends. No DOM and no backend here, so node tests drive them.
import { MAKER_SITE_ORIGIN } from "../shell/maker-site.js";
import { list, record } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";

export const PAIRING_POLL_MS = 3000;
export const PAIRING_POLL_MAX = 40;
export const FEEDBACK_MIN_CHARS = 8;
export const UPDATES_SHOWN = 6;

// A path on the maker's site made absolute: a text that begins with "http"
// is kept, anything else goes straight after the origin.
export function absolutize(path, origin = MAKER_SITE_ORIGIN) {
  const text = String(path ?? "");
  return text.startsWith("http") ? text : `${origin}${text}`;
}

// The release views' form: empty stays empty, a full address is kept, and
// one "/" separates the origin from a path that lacks it.
export function absoluteKelvanorUrl(path, origin = MAKER_SITE_ORIGIN) {
  const text = String(path ?? "");
  if (!text) return "";
  if (text.startsWith("http://") || text.startsWith("https://")) return text;
  return text.startsWith("/") ? `${origin}${text}` : `${origin}/${text}`;
}

// How the page names the maker's site to the user: its host.
export function makerSiteName(origin = MAKER_SITE_ORIGIN) {
  return String(origin).replace(/^https?:\/\//, "");
}

// One tick of the pairing poll, after its attempt count went up: "stop"
// without a code or poll token, "expire" past the last attempt, else "claim".
export function pairingPollStep(pending, attempts) {
  if (!pending?.code || !pending?.poll_token) return "stop";
  if (attempts > PAIRING_POLL_MAX) return "expire";
  return "claim";
}

// The authorization page of a start reply, made absolute.
export function pairingAddress(reply, origin = MAKER_SITE_ORIGIN) {
  return absolutize(reply?.authorize_url || "/desktop/pair", origin);
}

// The public report's address: the full one, else the path, else the account page.
export function shareReportUrl(reply, origin = MAKER_SITE_ORIGIN) {
  if (reply?.absolute_url) return String(reply.absolute_url);
  if (reply?.share_url) return absolutize(reply.share_url, origin);
  return absolutize("/compte", origin);
}

// An account machine id as the page keeps it: a number other than 0, else null.
export function machineIdOf(value) {
  const id = Number(value);
  return value === null || value === undefined || Number.isNaN(id) || id === 0 ? null : id;
}


function vramText(value) {
  const vram = Number(value);
  return value !== undefined && value !== null && Number.isFinite(vram) && vram > 0 ? `${Math.round(vram)} Go VRAM` : "VRAM inconnue";
}

// The updates reply as the entries the list draws, the first six only.
// `runtimeLabel(ref)` and `modelTitle(model)` are the machine area's namings.
export function desktopUpdateEntries(payload, { runtimeLabel, modelTitle }) {
  return list(record(payload).updates)
    .slice(0, UPDATES_SHOWN)
    .map((raw) => {
      const entry = record(raw);
      const newModels = list(entry.new_models).slice(0, 2).map(modelTitle).filter(Boolean);
      const lines = [
        `${entry.gpu_name || "GPU inconnu"} - ${vramText(entry.vram_gb)} - ${frenchFigure(entry.ram_gb || 0)} Go RAM`,
        newModels.length ? `Nouveaux modèles: ${newModels.join(", ")}` : "Watchlist à jour",
      ];
      if (entry.primary_upgrade?.name) lines.push(`Upgrade prioritaire: ${entry.primary_upgrade.name}`);
      if (entry.score_after_primary_upgrade?.score !== undefined) lines.push(`Score après upgrade: ${entry.score_after_primary_upgrade.score}/100`);
      const unlocked = list(entry.unlocked_by_primary_upgrade).slice(0, 3).map(modelTitle).filter(Boolean);
      if (unlocked.length) lines.push(`Débloque: ${unlocked.join(", ")}`);
      const commands = list(entry.recommended_commands)
        .slice(0, 2)
        .map((raw) => {
          const command = record(raw);
          const runtime = runtimeLabel(command.ollama);
          const text = command.ollama ? `${runtime} run ${command.ollama}` : String(command.command ?? "");
          return { ollama: command.ollama ? String(command.ollama) : "", command: text, label: text || `${runtime} run` };
        });
      const guide = list(entry.buying_guides)[0];
      return {
        machineId: entry.machine_id ?? 0,
        title: `${entry.name || "Machine IA locale"} - ${entry.score?.score ?? "--"}/100`,
        lines,
        commands,
        guide: guide ? { url: absolutize(record(guide).url || "/materiel"), title: record(guide).title || "Guide Kelvanor" } : null,
      };
    });
}

// The first eight new models of all entries, for the catalog status.
export function updatesNewModels(payload) {
  return list(record(payload).updates)
    .flatMap((entry) => list(record(entry).new_models))
    .slice(0, 8);
}

// The context record sent with a tester's report.
export function feedbackContext({ release, manifest, hasScan, hasCompatibility, machineId }) {
  return {
    app_surface: "local-tarvelo",
    release_label: release?.label || "",
    catalog_version: manifest?.catalog_version || "",
    has_scan: Boolean(hasScan),
    has_compatibility: Boolean(hasCompatibility),
    last_synced_machine_id: machineId ?? null,
  };
}
