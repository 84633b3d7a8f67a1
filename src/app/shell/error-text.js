// The text of a failure as the page shows it: the shell rejects with a
// string, page code throws Error objects, and nothing shows "undefined".
export function errorText(error) {
  if (typeof error === "string") return error;
  if (error && typeof error.message === "string") return error.message;
  return String(error ?? "");
}
