// @ts-check
// The models' modules, handed once the page is composed what they read from
// the floors above; they bind no control of their own.
import { provideMemoryNoteNeighbours } from "./memory-note.js";
import { provideRecommendedNeighbours } from "./recommended.js";

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountOllama(handed) {
  provideMemoryNoteNeighbours(handed.memoryNote);
  provideRecommendedNeighbours(handed.recommended);
}
