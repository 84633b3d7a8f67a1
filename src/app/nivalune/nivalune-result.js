// @ts-check
// The Nivalune result as the panel shows it. It lives only in the panel's
// read-only text area, so every reader takes it from there; apart from the
// panel so that the machine context and the reports read it without
// importing the panel.
import { $, els } from "../shell/elements.js";
import { nivaluneModelContext } from "./nivalune-target.js";
import { nivaluneResultFrom } from "./nivalune-text.js";

export const NIVALUNE_OUTPUT_ID = "nivaluneOptimizedOutput";

export function currentNivaluneResult() {
  const output = /** @type {HTMLTextAreaElement | null} */ ($(NIVALUNE_OUTPUT_ID));
  if (!output) return null;
  return nivaluneResultFrom(output.value, els.nivaluneInput?.value, nivaluneModelContext().model, Date.now());
}
