// @ts-check
// The stack arena track the page shows: every stack panel reads it, so it
// sits apart from them all.
import { els } from "../shell/elements.js";
import { stackTaskId } from "./stack-arena-text.js";

export function tolvenarStackSelectedTaskId() {
  return stackTaskId(els.tolvenarStackTask?.value);
}
