// The shipped program under Xvfb against a loopback maker's service, its
// browser opener a stub on a private PATH that records each address it is
// handed: the set-up the account tests share.
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startFakeMaker } from "./fake-maker.mjs";
import { makeSandboxHome, startWindow } from "./webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const shippedBinary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");

// `routes` as startFakeMaker takes them. `stop` closes whatever was started,
// also after a start that failed half-way.
export async function startMakerWindow(routes) {
  const bin = mkdtempSync(join(tmpdir(), "kelvanor-opener-"));
  const log = join(bin, "opened.txt");
  writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> "${log}"\n`);
  chmodSync(join(bin, "xdg-open"), 0o755);
  const rig = { home: makeSandboxHome(), maker: null, window: null };
  rig.opened = () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []);
  rig.stop = async () => {
    await rig.window?.stop();
    rig.home.remove();
    await rig.maker?.stop();
    rmSync(bin, { recursive: true, force: true });
  };
  try {
    rig.maker = await startFakeMaker(routes);
    rig.window = await startWindow({
      binary: shippedBinary,
      home: rig.home,
      env: { KELVANOR_SERVICE_URL: rig.maker.origin, PATH: `${bin}:${process.env.PATH}` },
    });
  } catch (error) {
    await rig.stop();
    throw error;
  }
  return rig;
}
