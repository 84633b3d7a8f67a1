// @ts-check
// The model arena's entries in the page's feature registry.
import { modelFacts } from "../page-facts.js";
import {
  arenaDisplayScore,
  arenaProfileScore,
  arenaWinner,
  arenaWinners,
  evaluateArenaObjective,
} from "./arena-scoring.js";

const arenaProfileScoreOnPage = (result, profile) => arenaProfileScore(result, profile, modelFacts());

export const ARENA_FUNCTIONS = {
  evaluateArenaObjective,
  // Scripts read the arena's profile score under this name.
  arenaObjectiveProfileScore: arenaProfileScoreOnPage,
  arenaWinner: (results) => arenaWinner(results, modelFacts()),
  arenaWinners: (results) => arenaWinners(results, modelFacts()),
  arenaDisplayScore: (entry, profile) => arenaDisplayScore(entry, profile, modelFacts()),
};
