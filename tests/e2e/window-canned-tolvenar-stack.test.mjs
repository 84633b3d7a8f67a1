// The hook's stack arena and compass states in the real window under Xvfb,
// with the shell: the arena state draws the eight attempts and both success
// rates behind closed details, and the compass state opens the five lenses,
// whose compilation the shell would now allow.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useFolderPickerWindow, windowPage } from "./support/folder-picker-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const started = useFolderPickerWindow("kelvanor-canned-stack-");
const { page, textOf } = windowPage(started);

const detailsOpen = () => page('return ["tolvenarStackArenaDetails", "tolvenarStackCompassDetails"].map((id) => document.getElementById(id).open);');

describe("canned stack states in the window", () => {
  test("the arena state draws the attempts and both rates with its details closed", async () => {
    assert.equal(await waitFor(() => page("return typeof window.__KELVANOR_TEST__ === 'object' || null;")), true);
    const open = await page("return window.__KELVANOR_TEST__.applyTolvenarStackArenaState().open;");
    assert.equal(open, false);
    assert.deepEqual(await detailsOpen(), [false, false]);
    assert.equal(await textOf("tolvenarStackArenaState"), "8 tentatives · construction");
    const board = await textOf("tolvenarStackScoreboardBox");
    assert.ok(board.includes("Fiabilité observée : 75 % sur 4 tentative(s) conclusive(s)"), board);
    assert.ok(board.includes("Fiabilité observée : 100 % sur 3 tentative(s) conclusive(s) · 1 inconclusive(s) exclue(s)"), board);
    assert.equal(await textOf("tolvenarFinishReviewState"), "3.2/4 · propriétaire");
  });

  test("the compass state opens the lenses, the reliability one a tie of both arrangements", async () => {
    const source = await page("return window.__KELVANOR_TEST__.applyTolvenarStackCompassState().evidenceSource;");
    assert.equal(source, "tolvenar_stack_compass_compiled");
    assert.deepEqual(await detailsOpen(), [true, true]);
    assert.equal(await textOf("tolvenarStackCompassState"), "2 arrangements · 5 lectures");
    const compass = await textOf("tolvenarStackCompassBox");
    assert.ok(compass.includes("Plus fiable observé · 100 % observésKimi conçoit · Grok construit · Claude relit · Qwen local conçoit · Codex construit · Qwen vérifie"), compass);
    assert.ok(compass.includes("ex æquo conservés"), compass);
    assert.ok(compass.includes("Plus rapide · 00:12:22Kimi conçoit · Grok construit · Claude relit5 runs"), compass);
    // With the shell, a valid scoreboard of the build track makes the compass compilable.
    assert.equal(await page('return document.getElementById("compileTolvenarStackCompassBtn").disabled;'), false);
  });
});
