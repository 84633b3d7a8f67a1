// @ts-check
// The text of a failure as the page shows it: the shell rejects with a
// string, page code throws Error objects. Nothing shows "undefined" or
// "[object Object]": without a text the answer is "", so callers can put
// their own fallback behind `||`.
export function errorText(error) {
  if (typeof error === "string") return error;
  if (error && typeof error.message === "string") return error.message;
  if (error === null || error === undefined || typeof error === "object") return "";
  return String(error);
}
