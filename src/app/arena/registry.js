// @ts-check
// The model arena's entries in the page's feature registry.
import { modelFacts } from "../page-facts.js";
import {
  arenaConfirmationText,
  arenaPreflightEvidence,
  arenaPreflightState,
  arenaResultPreflightFields,
  arenaRunMarkdown,
  clearArenaRun,
  copyArenaReport,
  renderArenaPanel,
  runAutomaticArena,
} from "./arena-view.js";
import { readLastArenaRun, writeLastArenaRun } from "./arena-run-store.js";
import { arenaCandidatePool, arenaCandidates, arenaInstalledCandidates } from "./arena-candidates.js";
import {
  arenaDisplayScore,
  arenaObjectiveFailureLabel,
  arenaProfileScore,
  arenaProfileWinner,
  arenaRankedResults,
  arenaScoreResult,
  arenaWinner,
  arenaWinnerLabel,
  arenaWinners,
  clampScore,
  evaluateArenaObjective,
  normalizeArenaAnswer,
  parseArenaObjectiveJson,
} from "./arena-scoring.js";

const arenaProfileScoreOnPage = (result, profile) => arenaProfileScore(result, profile, modelFacts());

export const ARENA_FUNCTIONS = {
  parseArenaObjectiveJson,
  normalizeArenaAnswer,
  evaluateArenaObjective,
  clampScore,
  arenaObjectiveFailureLabel,
  arenaScoreResult: (result) => arenaScoreResult(result, modelFacts()),
  arenaProfileScore: arenaProfileScoreOnPage,
  // Scripts read the arena's objective profile score under this name too.
  arenaObjectiveProfileScore: arenaProfileScoreOnPage,
  arenaRankedResults: (results) => arenaRankedResults(results, modelFacts()),
  arenaProfileWinner: (results, profile) => arenaProfileWinner(results, profile, modelFacts()),
  arenaWinner: (results) => arenaWinner(results, modelFacts()),
  arenaWinners: (results) => arenaWinners(results, modelFacts()),
  arenaDisplayScore: (entry, profile) => arenaDisplayScore(entry, profile, modelFacts()),
  arenaWinnerLabel: (entry, profile) => arenaWinnerLabel(entry, profile, modelFacts()),
  readLastArenaRun,
  writeLastArenaRun,
  arenaCandidatePool,
  arenaCandidates,
  arenaInstalledCandidates,
  arenaPreflightState,
  arenaPreflightEvidence,
  arenaResultPreflightFields,
  arenaConfirmationText,
  runAutomaticArena,
  arenaRunMarkdown,
  copyArenaReport,
  clearArenaRun,
  renderArenaPanel,
};
