// The whole Tolvenar chain in one real window, for the journeys that run a
// worker on it: the routing window of the agent journeys, plus the fake
// Ollama (its `ollama` program and its server as OLLAMA_HOST) and a `codex`
// first on PATH that answers "--version" as the stand-in CLIs do and
// otherwise plays the workstack arena's fake Codex, with its mode and the
// game it hands in beside it (the agent's sandbox shows its installation,
// and of CODEX_HOME only a copy). `prepareChain` then clicks through the
// scan, the plan, the routing, the sealed suite, the experiment, the fresh
// workspaces, the isolation canary, Chromium in bubblewrap and the
// reference pilot.
import { chmodSync, copyFileSync, mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startFakeOllama, writeFakeOllamaProgram } from "./fake-ollama.mjs";
import { agentCliDir, readyCardBoard, startRoutingWindow } from "./routing-window.mjs";
import { makeSandboxHome, waitFor } from "./webdriver.mjs";

const sourceDir = process.env.KELVANOR_SOURCE_DIR ?? process.cwd();
const referenceDir = join(sourceDir, "desktop", "src", "tolvenar", "assets", "reference");
const arenaCodex = join(sourceDir, "desktop", "tests", "fixtures", "workstack_arena", "codex");
const KEY = "cle-chaine-3";

// The visible reference game as a worker hands it in: the same three files,
// marked as a candidate's.
export function referenceGame() {
  const read = (name) => readFileSync(join(referenceDir, name), "utf8");
  return {
    index_html: read("index.html").replace('data-status="reference"', 'data-status="candidate"'),
    styles_css: read("styles.css"),
    game_js: read("game.js"),
  };
}

// The fake Codex installed as npm installs a CLI: a launcher in the PATH
// folder linking into its package, where the fake keeps what it is told to
// do. The agent's sandbox shows the launcher and the package and nothing
// else of the host. Its version line is read outside any sandbox. Returns
// the package's folder.
function writeCodex(bin, codexHome) {
  const packageBin = join(bin, "..", "codex-package", "bin");
  const game = join(packageBin, "game");
  mkdirSync(game, { recursive: true });
  mkdirSync(codexHome, { recursive: true });
  // An earlier login of the account the fake refreshes.
  writeFileSync(
    join(codexHome, "auth.json"),
    JSON.stringify({ OPENAI_API_KEY: null, last_refresh: "2026-01-01T00:00:00Z", tokens: { access_token: "", account_id: "acct-stand-in", id_token: "", refresh_token: "first" } }),
  );
  const files = referenceGame();
  writeFileSync(join(game, "index.html"), files.index_html);
  writeFileSync(join(game, "styles.css"), files.styles_css);
  writeFileSync(join(game, "game.js"), files.game_js);
  writeFileSync(join(packageBin, "mode"), "pass");
  copyFileSync(arenaCodex, join(packageBin, "codex-arena"));
  const program = join(packageBin, "codex");
  writeFileSync(
    program,
    // A number in "hold" beside it holds the run that many seconds, as a
    // Codex still at work would.
    `#!/bin/sh\nhere=$(dirname "$(readlink -f "$0")")\nif [ "$1" = "--version" ]; then exec '${join(agentCliDir, "codex")}' "$@"; fi\nif [ -f "$here/hold" ]; then sleep "$(cat "$here/hold")"; fi\nexec "$here/codex-arena" "$@"\n`,
  );
  for (const name of ["codex", "codex-arena"]) chmodSync(join(packageBin, name), 0o755);
  mkdirSync(bin, { recursive: true });
  symlinkSync(program, join(bin, "codex"));
  return packageBin;
}

// `installed` is what the `ollama` program lists and /api/tags answers;
// `answer` the chat's message content.
export async function startTolvenarChainWindow({ installed = [], answer = "" } = {}) {
  const home = makeSandboxHome();
  const bin = join(home.root, "bin");
  const codexHome = join(home.root, "codex-home");
  let fake = null;
  let rig = null;
  let codexBin = null;
  const stop = async () => {
    await rig?.stop();
    await fake?.close();
    home.remove();
  };
  try {
    writeFakeOllamaProgram(bin, { installed });
    codexBin = writeCodex(bin, codexHome);
    fake = await startFakeOllama({ answer, installed });
    rig = await startRoutingWindow({
      boardId: "board-3",
      apiKey: KEY,
      board: readyCardBoard({ boardId: "board-3", cardId: "c-3", cardName: "Construire Vodavo Dizu" }),
      path: [bin],
      home,
      env: { OLLAMA_HOST: fake.hostPort, CODEX_HOME: codexHome },
    });
  } catch (error) {
    await stop();
    throw error;
  }
  const dataDir = join(home.env.XDG_DATA_HOME, "fr.kelvanor.localtarvelo");
  return {
    ...rig,
    ollama: fake,
    codexHome,
    codexBin,
    dataDir,
    // What a run root of the app-data folder holds now.
    runRootEntries: (name) => readdirSync(join(dataDir, name)),
    stop,
  };
}

// Everything a worker run needs, each step from its button. `stacks` are the
// experiment's stacks, in the panel's order.
export async function prepareChain(rig, { stacks }) {
  // The scan lists the installed models the routing offers; its button sits
  // in the header, out of the panels' way.
  await rig.page('document.getElementById("scanBtn").click();');
  const scanned = await waitFor(async () => (await rig.textOf("statusText")) === "Scan termine", 60_000);
  if (!scanned) throw new Error(`scan: ${await rig.textOf("statusText")}`);
  await rig.composePlan();
  await rig.routePlan();

  await rig.showPanel(".tolvenar-panel");
  await rig.page(
    `for (const box of document.querySelectorAll('#tolvenarStacks input[name="tolvenarStack"]')) {
      const wanted = arguments[0].includes(box.value);
      if (box.checked !== wanted) {
        box.checked = wanted;
        box.dispatchEvent(new Event("change", { bubbles: true }));
      }
    }
    document.getElementById("tolvenarExecutionDetails").open = true;`,
    [stacks],
  );
  await rig.click("#sealTolvenarVaultBtn");
  await rig.becomes("tolvenarVaultState", "scellée localement");
  await rig.becomes("tolvenarState", "prêt à préparer");
  await rig.click("#compileTolvenarBtn");
  await rig.becomes("tolvenarState", "exploratoire prêt");
  await rig.click("#prepareTolvenarSandboxBtn");
  await rig.becomes("tolvenarSandboxState", "workspaces vérifiés", 60_000);
  await rig.click("#probeTolvenarIsolationBtn");
  await rig.becomes("tolvenarIsolationState", "canari isolé vérifié", 90_000);
  await rig.click("#probeTolvenarRuntimeBtn");
  await rig.becomes("tolvenarRuntimeState", "Chromium vérifié", 90_000);
  await rig.click("#runTolvenarPilotBtn");
  await rig.accept(/^Lancer le pilote technique Tolvenar \?/);
  await rig.becomes("tolvenarRunnerState", "transport isolé vérifié", 180_000);
}
