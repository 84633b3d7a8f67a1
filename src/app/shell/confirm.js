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
