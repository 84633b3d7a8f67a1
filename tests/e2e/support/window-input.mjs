// The user's own mouse and clipboard in the real window under Xvfb. The web
// view lets a clipboard write through only inside a click the user made, so
// the click goes through the XTEST extension at the element's place on the
// screen, as a mouse's would; a scripted element.click() does not count.
import { execFileSync } from "node:child_process";
import { waitFor } from "./webdriver.mjs";
import { nativeDialogWindow, pressKeysInWindow } from "./native-dialog.mjs";

const MAIN_TITLE = "Kelvanor Local Tarvelo";

// Clicks the middle of the element `selector` of the page (`rig` holds the
// window and its `page(script, args)`), after scrolling it into view. The web
// view fills the window, so page coordinates are window coordinates.
export async function clickInWindow(rig, selector) {
  const box = await rig.page(
    `const element = document.querySelector(arguments[0]);
     if (!element) return null;
     element.scrollIntoView({ block: "center" });
     const rect = element.getBoundingClientRect();
     const [x, y] = [Math.round(rect.left + rect.width / 2), Math.round(rect.top + rect.height / 2)];
     const hit = document.elementFromPoint(x, y);
     return { x, y, hit: hit === element || element.contains(hit), seen: hit ? hit.outerHTML.slice(0, 120) : "" };`,
    [selector],
  );
  if (!box) throw new Error(`no element ${selector}`);
  if (!box.hit) throw new Error(`${selector} is not under the mouse at ${box.x},${box.y}: ${box.seen}`);
  const env = { ...process.env, DISPLAY: rig.window.display };
  const main = nativeDialogWindow(rig.window.display, MAIN_TITLE);
  execFileSync("xdotool", ["windowfocus", "--sync", main], { env });
  execFileSync("xdotool", ["mousemove", "--window", main, String(box.x), String(box.y), "click", "1"], { env });
}

// The web view lets the page write the clipboard but not read it: the text is
// pasted with the keyboard into a field of the test's own inside `container`,
// as the user would paste it into the client.
export async function readClipboard(rig, container) {
  await rig.page(
    `const field = document.getElementById("journeyPaste") ?? document.createElement("textarea");
     field.id = "journeyPaste";
     field.value = "";
     document.querySelector(arguments[0]).append(field);
     field.focus();`,
    [container],
  );
  const main = nativeDialogWindow(rig.window.display, MAIN_TITLE);
  pressKeysInWindow(rig.window.display, main, ["ctrl+v"]);
  return waitFor(() => rig.page('return document.getElementById("journeyPaste").value;'), 10_000, 100);
}
