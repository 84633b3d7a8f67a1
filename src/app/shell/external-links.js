// Opening addresses outside the page: inside the shell through the backend,
// which checks the address against its allow-list; in demo mode in a new
// browser tab that cannot reach back into the page.
import { invoke } from "../bootstrap.js";

// The maker site's origin, the same default as the backend's service
// address setting; relative maker paths are put behind it.
export const MAKER_SITE_ORIGIN = "https://kelvanor.example";

export async function openExternalPage(url) {
  if (invoke) {
    await invoke("open_external_url", { url });
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

// A maker-site address: the origin itself or a path under it (a longer host
// such as "kelvanor.example.other" is not the maker's), or a site path.
export function isMakerSiteUrl(url, origin = MAKER_SITE_ORIGIN) {
  const text = String(url ?? "");
  if (text.startsWith("/")) return true;
  if (!text.startsWith(origin)) return false;
  const rest = text.slice(origin.length);
  return rest === "" || rest.startsWith("/") || rest.startsWith("?") || rest.startsWith("#");
}

export function errorText(error) {
  if (typeof error === "string") return error;
  if (error && typeof error.message === "string") return error.message;
  return String(error);
}
