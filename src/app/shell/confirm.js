// @ts-check
// The page's own yes/no questions. The answer is synchronous; anything but
// an explicit acceptance (a refusal, a missing or failing dialog) counts as
// no, so a guarded action never goes on by accident.
export function askConfirmation(text) {
  try {
    return typeof window !== "undefined" && typeof window.confirm === "function" && window.confirm(String(text)) === true;
  } catch {
    return false;
  }
}

// A question answered by typing: the text typed, or null when the dialog
// was dismissed, is missing or failed.
export function askTypedText(text) {
  try {
    if (typeof window === "undefined" || typeof window.prompt !== "function") return null;
    const answer = window.prompt(String(text), "");
    return typeof answer === "string" ? answer : null;
  } catch {
    return null;
  }
}
