// @ts-check
// The beta recipe in the page: assembled from the live state, written beside
// the program (here: into the application-data folder) 700 ms after the last
// change to what it is built from, and copied or downloaded on request.

import { backend } from "../shell/backend.js";
import { writeClipboard } from "../shell/clipboard.js";
import { downloadTextFile } from "../shell/download.js";
import { errorText } from "../shell/error-text.js";
import { MAKER_SITE_ORIGIN } from "../shell/maker-site.js";
import { setStatus } from "../shell/status.js";
import { releaseProof } from "../release/release-view.js";
import {
  RECIPE_FILE_NAME,
  benchmarkSpeedFor as speedFor,
  createDebounce,
  recipeJson,
  windowsRecipeEvidence as recipeOf,
  windowsRecipeStatus,
  windowsRecipeStatusKind,
} from "./recipe-text.js";
import { isObject } from "../shell/values.js";
import { absoluteKelvanorUrl } from "../account/account-text.js";
import { readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import { readinessReport } from "../readiness/report-sources.js";
import { accountLink } from "../account/account-link.js";
import { readinessProof } from "../readiness/readiness-proof.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readScan } from "../machine/machine-slices.js";
import { watchReadinessReport } from "../readiness/report-follow.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("beta/recipe-view", ["prepareFlowState"]);
const above = handIns.use;
export const provideRecipeViewNeighbours = handIns.provide;

const scanned = () => readScan();

export function benchmarkSpeedFor(model) {
  return speedFor(model, readCurrentBenchmark(), readBenchmarkHistory());
}

export function windowsRecipeEvidence() {
  const report = readinessReport() ?? null;
  const reported = report?.release;
  return recipeOf({
    flow: above.prepareFlowState(),
    report,
    scan: scanned(),
    proof: isObject(reported) && Object.keys(reported).length > 0 ? reported : releaseProof(),
    readinessProof: readinessProof(),
    syncedMachineId: accountLink().machineId,
    shareUrl: accountLink().shareReportUrl,
    speedFor: benchmarkSpeedFor,
    absolute: (url) => absoluteKelvanorUrl(url) ?? url,
    serviceOrigin: MAKER_SITE_ORIGIN,
    nowIso: new Date().toISOString(),
  });
}

const autosave = createDebounce(async () => {
  try {
    await backend.call("write_windows_recipe_file", { content: `${recipeJson(windowsRecipeEvidence())}\n` });
  } catch {
    console.warn("Recipe autosave failed");
  }
});

// Only the window writes the file, and only once a machine was scanned.
export function queueWindowsRecipeAutosave() {
  if (backend.isDemo || !scanned()) return;
  autosave();
}

// The recipe states the report (with the account's machine and share link):
// a change to anything the report is built from is written again, once the
// changes settle.
watchReadinessReport(queueWindowsRecipeAutosave);

export async function copyWindowsRecipeEvidence() {
  if (!scanned()) {
    setStatus("Scan requis avant recette bêta", "warn");
    return false;
  }
  const recipe = windowsRecipeEvidence();
  if (!(await writeClipboard(recipeJson(recipe)))) {
    setStatus("Copie impossible : presse-papiers indisponible", "bad");
    return false;
  }
  setStatus(windowsRecipeStatus(recipe, "copiée"), windowsRecipeStatusKind(recipe));
  return true;
}

export async function downloadWindowsRecipeEvidence() {
  if (!scanned()) {
    setStatus("Scan requis avant téléchargement recette bêta", "warn");
    return;
  }
  const recipe = windowsRecipeEvidence();
  const content = `${recipeJson(recipe)}\n`;
  const kind = windowsRecipeStatusKind(recipe);
  if (!backend.isDemo) {
    try {
      const path = await backend.call("write_windows_recipe_file", { content });
      setStatus(recipe.ok ? `${RECIPE_FILE_NAME} écrit : ${path}` : `${windowsRecipeStatus(recipe, "écrite")} (${path})`, kind);
      return;
    } catch (error) {
      setStatus(`Écriture native impossible, téléchargement navigateur: ${errorText(error)}`, "warn");
    }
  }
  downloadTextFile(RECIPE_FILE_NAME, content, "application/json;charset=utf-8");
  setStatus(windowsRecipeStatus(recipe, "téléchargée"), kind);
}
