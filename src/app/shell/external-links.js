// @ts-check
// Opening addresses outside the page: inside the shell through the backend,
// which checks the address against its allow-list; in demo mode in a new
// browser tab that cannot reach back into the page.
import { backend } from "./backend.js";

export async function openExternalPage(url) {
  if (backend.isDemo) {
    window.open(url, "_blank", "noopener,noreferrer");
    return;
  }
  await backend.call("open_external_url", { url });
}
