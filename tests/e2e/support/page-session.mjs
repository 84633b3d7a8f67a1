// The lifecycle most page files share: the static server of the built page
// and one Chromium, started before the file's tests and closed after them.
import { after, before } from "node:test";
import { launchChromium } from "./chromium.mjs";
import { startStaticServer } from "./static-server.mjs";

// `use` receives { browser, server } once both are up.
export function useBrowserAndServer(use) {
  let started = {};
  before(async () => {
    started = { server: await startStaticServer(), browser: await launchChromium() };
    use(started);
  });
  after(async () => {
    await started.browser?.close();
    await started.server?.close();
  });
}
