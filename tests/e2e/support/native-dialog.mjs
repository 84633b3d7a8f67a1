// A native GTK dialog of the window under test is a window of its own on the
// X display. Xvfb runs no window manager, so the dialog is given the input
// focus directly and the keys go through the XTEST extension, as a
// keyboard's would. In the dialogs of this program the confirm button holds
// the first focus ("Return") and Escape cancels.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";
import { waitFor } from "./webdriver.mjs";

// The X id of the first window titled `title`, or "" while there is none.
export function nativeDialogWindow(display, title) {
  try {
    const ids = execFileSync("xdotool", ["search", "--name", title], { env: { ...process.env, DISPLAY: display } })
      .toString()
      .trim()
      .split("\n")
      .filter(Boolean);
    return ids[0] || "";
  } catch {
    return "";
  }
}

export function pressKeysInWindow(display, id, keys) {
  const env = { ...process.env, DISPLAY: display };
  execFileSync("xdotool", ["windowfocus", "--sync", id], { env });
  execFileSync("xdotool", ["key", "--delay", "150", ...keys], { env });
}

// Waits for the dialog titled `title` (mapping can take a while under Xvfb),
// gives it `settleMs` more where its first focus comes late, presses `keys`
// in it and waits for it to close.
export async function answerNativeDialog(display, title, keys, { settleMs = 0 } = {}) {
  const id = await waitFor(() => nativeDialogWindow(display, title), 90_000, 200);
  assert.ok(id, `the native dialog "${title}" opens`);
  if (settleMs) await sleep(settleMs);
  pressKeysInWindow(display, id, keys);
  assert.ok(await waitFor(() => (nativeDialogWindow(display, title) === "" ? true : null), 20_000, 200), `"${title}" closes`);
}
