// A ComfyUI installation as the desktop program leaves it in a sandbox home:
// its base folder with an empty checkpoints folder, named by its config.json;
// and the window that downloads image models into it.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { freePort, startWindow } from "./webdriver.mjs";

// Gives the checkpoints folder.
export function writeComfyUiHome(home) {
  const base = join(home.root, "ComfyUI");
  const checkpoints = join(base, "models", "checkpoints");
  mkdirSync(checkpoints, { recursive: true });
  mkdirSync(join(home.env.XDG_CONFIG_HOME, "ComfyUI"), { recursive: true });
  writeFileSync(join(home.env.XDG_CONFIG_HOME, "ComfyUI", "config.json"), JSON.stringify({ basePath: base }));
  return checkpoints;
}

// The window on `home` against the fake model `hub`, trusted through its CA,
// with the maker's service on a closed port.
export async function startHubWindow({ binary, home, hub }) {
  const closed = await freePort();
  return startWindow({
    binary,
    home,
    env: { KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}`, KELVANOR_MODEL_HUB_URL: hub.url, SSL_CERT_FILE: hub.caFile },
  });
}
