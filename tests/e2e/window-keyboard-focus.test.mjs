// The keyboard alone in the real window under Xvfb, the maker's service out
// of reach: each button that disables itself while it works ("Analyser ce
// PC", then "Installer le modèle de test" in its place, "Tester · 45 s"
// after its native consent) is pressed with real keys through the driver,
// shows where the focus stands while it works and has the focus with its
// ring again once it is done. The long failure the analysis leaves holds two
// lines of the fixed status line, and "Détails" shows it whole.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { freePort, waitFor } from "./support/webdriver.mjs";

const MODEL = "qwen3:0.6b";
const KEYS = { tab: "\uE004", enter: "\uE007", shift: "\uE008" };

let rig;
const inventory = [];
before(async () => {
  const closed = await freePort();
  rig = await startOllamaWindow({
    program: { installed: [], pullDelayMs: 300 },
    server: { installed: inventory },
    env: { KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}` },
  });
});
after(async () => {
  await rig?.stop();
});

const page = (script, args) => rig.page(script, args);
const textOf = (id) => rig.textOf(id);

// Real key presses through the driver's input source, as a keyboard's.
async function press(...keys) {
  const actions = [];
  for (const key of keys) {
    const chord = Array.isArray(key) ? key : [key];
    for (const value of chord) actions.push({ type: "keyDown", value });
    for (const value of [...chord].reverse()) actions.push({ type: "keyUp", value });
  }
  await rig.window.session.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await rig.window.session.command("DELETE", "/actions");
}

// Reaches the control as a keyboard user does: from the control, a step
// back and a step on with the keys, so the focus arrives by keys and shows
// its ring.
async function tabTo(id) {
  await page("document.getElementById(arguments[0]).focus();", [id]);
  await press([KEYS.shift, KEYS.tab], KEYS.tab);
  assert.equal(await page("return document.activeElement?.id ?? '';"), id);
}

const focusOf = (id) =>
  page(
    `const control = document.getElementById(arguments[0]);
     return { active: document.activeElement?.id || document.activeElement?.tagName, disabled: control.disabled,
       ring: control.matches(":focus-visible") || control.classList.contains("focus-held"),
       outline: getComputedStyle(control).outlineStyle };`,
    [id],
  );

// Presses Return on the focused control and follows it: seen busy once with
// its ring kept, then enabled again with the focus and its ring.
async function pressAndFollow(id, { confirm } = {}) {
  await press(KEYS.enter);
  if (confirm) {
    const dialog = await waitFor(() => nativeDialogWindow(rig.window.display, confirm), 60_000, 200);
    assert.ok(dialog, `the native consent opens · ${await textOf("statusText")}`);
    pressKeysInWindow(rig.window.display, dialog, ["Return"]);
  }
  const busy = await waitFor(async () => {
    const seen = await focusOf(id);
    return seen.disabled ? seen : null;
  }, 30_000, 20);
  assert.ok(busy, `${id} disables itself while it works`);
  assert.equal(busy.ring, true, `${id} keeps its ring while it works`);
  assert.notEqual(busy.outline, "none");
  const done = await waitFor(async () => {
    const seen = await focusOf(id);
    return seen.disabled ? null : seen;
  }, 120_000, 100);
  assert.deepEqual({ active: done?.active, ring: done?.ring }, { active: id, ring: true }, `${id} has the focus and its ring again`);
  assert.notEqual(done.outline, "none");
}

describe("the keyboard alone, the service out of reach", () => {
  test("Analyser ce PC keeps the focus through its work", async () => {
    await tabTo("essentialAnalyzeBtn");
    await pressAndFollow("essentialAnalyzeBtn");
    const status = await textOf("statusText");
    assert.ok(status.startsWith("Classement indisponible"), status);
  });

  test("the long failure holds two lines of the status line, and Détails shows it whole", async () => {
    const whole = await textOf("statusText");
    const line = () =>
      page(`const text = document.getElementById("statusText");
        const toggle = document.getElementById("statusDetailsBtn");
        const lineHeight = parseFloat(getComputedStyle(text).lineHeight) || parseFloat(getComputedStyle(text).fontSize) * 1.2;
        return { lines: text.getBoundingClientRect().height / lineHeight, cut: text.scrollHeight > text.clientHeight + 1,
          toggle: toggle.hidden ? "" : toggle.textContent, expanded: toggle.getAttribute("aria-expanded") };`);
    await rig.window.session.command("POST", "/window/rect", { width: 400, height: 800 });
    const folded = await waitFor(async () => {
      const seen = await line();
      return seen.toggle ? seen : null;
    }, 10_000);
    assert.ok(folded, JSON.stringify(await line()));
    assert.ok(folded.lines <= 2.05, `the status line is ${folded.lines.toFixed(2)} lines high`);
    assert.deepEqual({ cut: folded.cut, toggle: folded.toggle, expanded: folded.expanded }, { cut: true, toggle: "Détails", expanded: "false" });
    // The verdict panel keeps the whole text as well.
    assert.ok((await textOf("verdictBox")).includes(whole), await textOf("verdictBox"));

    await tabTo("statusDetailsBtn");
    await press(KEYS.enter);
    const unfolded = await waitFor(async () => {
      const seen = await line();
      return seen.expanded === "true" ? seen : null;
    }, 10_000);
    assert.deepEqual({ cut: unfolded.cut, toggle: unfolded.toggle }, { cut: false, toggle: "Réduire" });
    assert.equal(await textOf("statusText"), whole);
    await press(KEYS.enter);
    assert.equal((await line()).expanded, "false");
    await rig.window.session.command("POST", "/window/rect", { width: 1400, height: 1000 });
  });

  test("Installer le modèle de test, then Tester after its consent, keep the focus", async () => {
    const label = await waitFor(async () => ((await textOf("essentialTestBtn")).includes("Installer le modèle de test") ? true : null), 20_000);
    assert.ok(label, await textOf("essentialTestBtn"));
    await tabTo("essentialTestBtn");
    // The fake program keeps the pulled model; its server lists it too.
    inventory.push(MODEL);
    await pressAndFollow("essentialTestBtn");
    await page('window.__KELVANOR_TEST__.setWorkspaceTab("tests"); window.__KELVANOR_TEST__.setWorkspaceSection("tests", ".benchmark-panel");');
    const ready = await waitFor(async () => ((await textOf("benchmarkBtn")).startsWith("Tester") ? true : null), 20_000);
    assert.ok(ready, await textOf("benchmarkBtn"));
    await tabTo("benchmarkBtn");
    await pressAndFollow("benchmarkBtn", { confirm: "Autoriser le benchmark local" });
  });
});
