// @ts-check
// The page's one road to the clipboard. The web view may refuse a write (no
// focus, no permission, no clipboard at all); a copy the user asked for then
// says so on the status line instead of failing silently.
import { setStatus } from "./status.js";
import { errorText } from "./error-text.js";

async function write(text) {
  if (typeof navigator === "undefined" || typeof navigator.clipboard?.writeText !== "function") {
    throw new Error("presse-papiers indisponible");
  }
  await navigator.clipboard.writeText(String(text));
}

// Writes `text` and answers whether it was written, saying nothing: for
// copies that are only a convenience beside a result that reports itself.
export async function writeClipboard(text) {
  try {
    await write(text);
    return true;
  } catch {
    return false;
  }
}

// A copy the user asked for: status `done` on success; on refusal
// "<refused> : <reason>" in `tone`. Answers whether it was written.
export async function copyText(text, done, { refused = "Copie impossible", tone = "bad" } = {}) {
  try {
    await write(text);
  } catch (error) {
    setStatus(`${refused} : ${errorText(error) || "copie refusée"}`, tone);
    return false;
  }
  setStatus(done, "ok");
  return true;
}

// A copy whose text may not be buildable (nothing running, no secret held):
// the builder's error is the status line, in warn; otherwise the copy, then
// `done` in `tone` (a secret copied is a warning, not a plain success).
export async function copyBuilt(build, done, tone = "ok") {
  let text;
  try {
    text = build();
  } catch (error) {
    setStatus(errorText(error), "warn");
    return false;
  }
  const written = await copyText(text, done, { tone: "warn" });
  if (written && tone !== "ok") setStatus(done, tone);
  return written;
}
