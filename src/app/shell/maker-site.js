// @ts-check
// The maker site's address as the page knows it. Kept apart from the
// opener so that the demo fixtures can name it without reaching the backend.
import { shellServiceOrigin } from "../bootstrap-core.js";

// The browser demo has no shell: it names the backend's default address, a
// reserved name that never resolves.
export const DEMO_SITE_ORIGIN = "https://kelvanor.example";

// The maker site's origin: the service setting the shell hands over at
// start, else the demo's. Relative maker paths are put behind it.
export const MAKER_SITE_ORIGIN = shellServiceOrigin(globalThis) ?? DEMO_SITE_ORIGIN;

// A maker-site address: the origin itself or a path under it (a longer host
// such as "kelvanor.example.other" is not the maker's), or a site path.
export function isMakerSiteUrl(url, origin = MAKER_SITE_ORIGIN) {
  const text = String(url ?? "");
  if (text.startsWith("/")) return true;
  if (!text.startsWith(origin)) return false;
  const rest = text.slice(origin.length);
  return rest === "" || rest.startsWith("/") || rest.startsWith("?") || rest.startsWith("#");
}
