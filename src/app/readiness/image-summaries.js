// @ts-check
// The image panel's four summaries, as the readiness report and the
// passport's currency both quote them. The image feature stands on the floor
// above, so the composition hands the summaries in.
import { handedIn } from "../shell/handed-in.js";

const handIns = handedIn("readiness/image-summaries", ["readiness", "probe", "benchmark", "library", "benchmarkEvidence", "libraryEvidence"]);
export const provideImageSummaries = handIns.provide;

// A missing answer (undefined) counts as absent (null).
const absent = (value) => (value === undefined ? null : value);

export function imageSummaries() {
  const image = handIns.use;
  return { readiness: absent(image.readiness()), probe: absent(image.probe()), benchmark: absent(image.benchmark()), library: absent(image.library()) };
}

// The same four as the passport's currency weighs them: a render or a
// download still under way without its progress, which proves nothing yet.
export function imageEvidence() {
  const image = handIns.use;
  return { ...imageSummaries(), benchmark: absent(image.benchmarkEvidence()), library: absent(image.libraryEvidence()) };
}
