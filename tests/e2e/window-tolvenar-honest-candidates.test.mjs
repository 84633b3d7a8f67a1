// Games a model writes from the prompt alone, each its own way (a grid of
// buttons, a grid with a roving focus, an SVG board, a canvas with its
// controls below the fold, a custom element with transitions), run from the
// candidate's button in the real window under Xvfb: each is judged by real
// bubblewrap and Chromium and sealed, and a twin with one fault a player
// meets is refused in the failed check's own words, its code apart.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { prepareChain, startTolvenarChainWindow } from "./support/tolvenar-chain.mjs";

const MODEL = "qwen3:8b";
const STYLES = ["buttons", "gridcell-roving", "svg", "canvas", "custom-element"];
const gamesDir = join(process.env.KELVANOR_SOURCE_DIR ?? process.cwd(), "desktop", "tests", "fixtures", "tolvenar", "honest_games");

function honestGame(style) {
  const read = (name) => readFileSync(join(gamesDir, style, name), "utf8");
  return { index_html: read("index.html"), styles_css: read("styles.css"), game_js: read("game.js") };
}

let rig;
before(async () => {
  rig = await startTolvenarChainWindow({ installed: [MODEL], answer: JSON.stringify(honestGame(STYLES[0])) });
  await prepareChain(rig, { stacks: ["codex-solo", "ollama-local"] });
  await rig.becomes("tolvenarCandidateState", "prêt sur consentement");
});
after(async () => {
  await rig?.stop();
});

async function runCandidate(game) {
  rig.ollama.said.answer = JSON.stringify(game);
  await rig.showPanel(".tolvenar-panel");
  await rig.click("#runTolvenarCandidateBtn");
  await rig.accept(new RegExp(`^Lancer ${MODEL} comme candidat Tolvenar \\?`));
}

describe("honest games from the candidate's button", () => {
  for (const style of STYLES) {
    test(`the ${style} game is judged and sealed`, async () => {
      await runCandidate(honestGame(style));
      await rig.becomes("tolvenarCandidateState", "holdout vérifié", 300_000);
      assert.equal(await rig.textOf("statusText"), `Gameplay visible et holdout de ${MODEL} vérifiés sans réseau`);
      assert.ok((await rig.textOf("tolvenarCandidateBox")).startsWith(`${MODEL} · visible 39/39 · holdout 5/5`));
    });
  }

  test("a grid whose arrow keys do nothing is refused in the keyboard check's words", async () => {
    const game = honestGame("gridcell-roving");
    const arrows = "const deltas = { ArrowUp: -N, ArrowDown: N, ArrowLeft: -1, ArrowRight: 1 };";
    assert.ok(game.game_js.includes(arrows));
    game.game_js = game.game_js.replace(arrows, "const deltas = { Up: -N, Down: N, Left: -1, Right: 1 };");
    await runCandidate(game);
    await rig.becomes("tolvenarCandidateState", "candidat refusé", 300_000);
    const status = await rig.textOf("statusText");
    assert.match(status, /^Candidat Tolvenar : .* refuse le jeu : Le plateau ne se joue pas au clavier : /);
    assert.ok(!status.includes("_error="), status);
    assert.ok((await rig.textOf("tolvenarCandidateBox")).includes("keyboard_input"));
  });
});
