// @ts-check
// Whether the page can offer a model lighter than the one measured: the
// advice "compare a lighter model" holds only then. Weight is the parameter
// count a reference names ("qwen3:0.6b" is 0.6 billion); a reference that
// names none is left out, and a measured model of unknown weight keeps the
// advice, as nothing shows it is already the lightest.
import { compatibleEntries, rawModelRef, verdictOf } from "./verdict.js";
import { installedOllamaRefs } from "../ollama/model-refs.js";
import { STARTER_MODEL } from "../ollama/model-scan-facts.js";

/** @param {unknown} ref @returns {number | null} */
export function referenceBillions(ref) {
  const tag = String(ref ?? "").split(":")[1] ?? "";
  const found = /(?:^|[^a-z0-9.])(\d+(?:\.\d+)?)b(?![a-z0-9])/i.exec(tag);
  return found ? Number(found[1]) : null;
}

/** @param {unknown} measuredRef @param {unknown[]} offeredRefs */
export function lighterModelOffered(measuredRef, offeredRefs) {
  const measured = referenceBillions(measuredRef);
  if (measured === null) return true;
  return offeredRefs.some((ref) => {
    const weight = referenceBillions(ref);
    return weight !== null && weight < measured;
  });
}

// The models the page offers on this machine: the installed ones, the
// verdict's compatible ones and the starter model it always proposes.
/** @param {import("../page-facts.js").ModelFacts} facts @param {unknown} measuredRef */
export function lighterModelAvailable(facts, measuredRef) {
  const offered = [STARTER_MODEL, ...installedOllamaRefs(facts), ...compatibleEntries(verdictOf(facts?.compatibility)).map(rawModelRef)];
  return lighterModelOffered(measuredRef, offered);
}
