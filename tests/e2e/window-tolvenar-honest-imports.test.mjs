// Games an arrangement writes from its kit alone, each its own way (a grid
// of buttons, a grid with a roving focus, an SVG board, a canvas with its
// controls below the fold, a custom element with transitions), imported
// from the Ring's buttons in the real window under Xvfb: each is evaluated
// by real bubblewrap and Chromium and passes every check, and a twin with
// one fault a player meets is recorded as the game's failure in the failed
// check's own words.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { useFolderPickerWindow, windowPage } from "./support/folder-picker-window.mjs";
import { stackImportSteps } from "./support/stack-import-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const STYLES = ["buttons", "gridcell-roving", "svg", "canvas", "custom-element"];
const gamesDir = join(process.env.KELVANOR_SOURCE_DIR ?? process.cwd(), "desktop", "tests", "fixtures", "tolvenar", "honest_games");

const started = useFolderPickerWindow("kelvanor-honest-imports-");
const view = windowPage(started);
const { page, status } = view;
const { becomes, sealSuiteAndArrangement, exportKit, timedImport } = stackImportSteps(started, view);

function writeGame(workspace, style, change = (files) => files) {
  const files = change(Object.fromEntries(["index.html", "styles.css", "game.js"].map((name) => [name, readFileSync(join(gamesDir, style, name), "utf8")])));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(workspace, name), text);
}

describe("honest games from the Ring's import", () => {
  let workspace;

  test("with the suite sealed, an arrangement is sealed and its kit exported", async () => {
    await sealSuiteAndArrangement();
    workspace = await exportKit();
  });

  for (const [index, style] of STYLES.entries()) {
    test(`the ${style} game passes every check`, async () => {
      await timedImport(workspace, () => writeGame(workspace, style));
      await becomes("statusText", "Run validé : 51/51 checks", 240_000);
      await becomes("tolvenarStackArenaState", `${index + 1} tentative${index ? "s" : ""} · construction`);
    });
  }

  test("a grid whose arrow keys do nothing is the game's failure, named", async () => {
    const arrows = "const deltas = { ArrowUp: -N, ArrowDown: N, ArrowLeft: -1, ArrowRight: 1 };";
    await timedImport(workspace, () =>
      writeGame(workspace, "gridcell-roving", (files) => {
        assert.ok(files["game.js"].includes(arrows));
        return { ...files, "game.js": files["game.js"].replace(arrows, "const deltas = { Up: -N, Down: N, Left: -1, Right: 1 };") };
      }),
    );
    const told = await waitFor(async () => (/^Échec attribuable enregistré : /.test(await status()) ? true : null), 240_000);
    assert.ok(told, await status());
    assert.match(await status(), /^Échec attribuable enregistré : Le plateau ne se joue pas au clavier : .* \(code keyboard_input\)$/);
  });
});
