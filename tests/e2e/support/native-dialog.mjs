// A native GTK dialog of the window under test is a window of its own on the
// X display. Xvfb runs no window manager, so the dialog is given the input
// focus directly and the keys go through the XTEST extension, as a
// keyboard's would. In the dialogs of this program the confirm button holds
// the first focus ("Return") and Escape cancels.
import { execFileSync } from "node:child_process";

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
