// The real window on a sandbox home, with the fake `ollama` program first on
// its PATH and the fake Ollama server as its OLLAMA_HOST: the set-up that the
// window tests of the model road share.
import { join } from "node:path";
import { startFakeOllama, writeFakeOllamaProgram } from "./fake-ollama.mjs";
import { makeSandboxHome, startWindow } from "./webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const defaultBinary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");

// `program` configures the `ollama` program, `server` the HTTP fake, `env`
// adds to the window's environment, `prepare(home)` fills the home before the
// window starts. `stop` closes whatever was started, also after a start that
// failed half-way.
export async function startOllamaWindow({ program = {}, server = {}, env = {}, binary = defaultBinary, prepare } = {}) {
  const home = makeSandboxHome();
  prepare?.(home);
  const rig = { home, fake: null, window: null };
  rig.stop = async () => {
    await rig.window?.stop();
    await rig.fake?.close();
    home.remove();
  };
  try {
    const bin = join(home.root, "bin");
    writeFakeOllamaProgram(bin, program);
    rig.fake = await startFakeOllama(server);
    rig.window = await startWindow({
      binary,
      home,
      env: { ...env, PATH: `${bin}:${process.env.PATH}`, OLLAMA_HOST: rig.fake.hostPort },
    });
  } catch (error) {
    await rig.stop();
    throw error;
  }
  rig.page = (script, args = []) => rig.window.session.execute(script, args);
  rig.textOf = (id) => rig.page("return document.getElementById(arguments[0]).textContent;", [id]);
  return rig;
}
