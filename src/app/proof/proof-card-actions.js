// @ts-check
// The proof card's actions on the journey's benchmark: finalised, prepared
// for a copy inside the click, copied and downloaded. Apart from the proof
// functions (proof-view.js), which the benchmark stamps every run with: these
// actions read the readiness report, which reads those features back.

import { BENCHMARK_PROOF_ENGINE as engine } from "../bootstrap.js";
import { recordProofCopied } from "../readiness/readiness-proof.js";
import { setStatus } from "../shell/status.js";
import { errorText } from "../shell/error-text.js";
import { writeClipboard } from "../shell/clipboard.js";
import { downloadTextFile } from "../shell/download.js";
import { CARD_REQUIRED, finalizeProofCard, privacyMarkers, proofCardFileName } from "./proof-card-text.js";
import { isObject } from "../shell/values.js";
import { readinessReport } from "../readiness/report-sources.js";
import { journeyProofBenchmark, proofBenchmarkFingerprint } from "../machine-panel/machine-now.js";
import { proofCardDraft, proofCardMarkdown, sha256Hex } from "./proof-view.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readScan } from "../machine/machine-slices.js";


function reportBenchmark() {
  const report = readinessReport();
  return isObject(report?.benchmark) ? report.benchmark : readCurrentBenchmark();
}

/**
 * @param {any} [benchmark]
 * @returns {Promise<Record<string, any>>}
 */
export async function finalizedProofCard(benchmark = reportBenchmark()) {
  const card = proofCardDraft(benchmark);
  if (!card) throw new Error(CARD_REQUIRED);
  return finalizeProofCard(card, privacyMarkers(readScan(), benchmark), { engine, digest: sha256Hex });
}


// The refused clipboard of a strict web view: a selected text area and the
// older copy command, which needs no permission.
function copyBySelection(textToCopy) {
  if (typeof document === "undefined" || typeof document.execCommand !== "function") return false;
  const area = document.createElement("textarea");
  area.value = textToCopy;
  area.setAttribute("readonly", "");
  area.className = "offscreen-copy";
  document.body.append(area);
  area.select();
  try {
    return document.execCommand("copy") === true;
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

// The journey's proof run (the machine views answer it with its card), else
// the readiness report's benchmark.
function journeyBenchmark() {
  const journey = journeyProofBenchmark();
  return isObject(journey?.result) ? journey.result : reportBenchmark();
}

async function journeyCard() {
  const benchmark = journeyBenchmark();
  return { benchmark, card: await finalizedProofCard(benchmark) };
}

// The web view lets a clipboard write through only inside the click, before
// anything is awaited; finalising a card takes a digest, so its text is made
// when the card is drawn and the click only writes it.
let preparedCard = null;

/** @returns {Promise<void>} */
export async function prepareProofCard() {
  const benchmark = journeyBenchmark();
  const scan = readScan();
  if (preparedCard?.benchmark === benchmark && preparedCard.scan === scan) return;
  const card = await finalizedProofCard(benchmark);
  preparedCard = { benchmark, scan, markdown: proofCardMarkdown(card) };
}

// The primary action and the readiness panel follow the proof's steps.
function keepProof(benchmark) {
  recordProofCopied(proofBenchmarkFingerprint(benchmark) || "");
}

/** @returns {Promise<void>} */
export async function copyProofCard() {
  const benchmark = journeyBenchmark();
  const prepared = preparedCard?.benchmark === benchmark && preparedCard.scan === readScan() ? preparedCard : null;
  if (!prepared) {
    // Not drawn yet (or no card): the reason, and the card made for a next click.
    try {
      await prepareProofCard();
      setStatus("Carte de preuve prête : clique à nouveau sur « Copier la carte »", "warn");
    } catch (error) {
      setStatus(`Carte de preuve indisponible : ${errorText(error)}`, "warn");
    }
    return;
  }
  // Both writes start before the first await, inside the click.
  const written = writeClipboard(prepared.markdown);
  if (!(await written) && !copyBySelection(prepared.markdown)) {
    setStatus("Carte de preuve indisponible : presse-papiers indisponible", "warn");
    return;
  }
  keepProof(benchmark);
  setStatus("Carte de preuve mesurée copiée", "ok");
}

/** @returns {Promise<void>} */
export async function downloadProofCard() {
  try {
    const { benchmark, card } = await journeyCard();
    downloadTextFile(proofCardFileName(card), `${JSON.stringify(card, null, 2)}\n`, "application/json;charset=utf-8");
    keepProof(benchmark);
    setStatus("Carte de preuve JSON téléchargée", "ok");
  } catch (error) {
    setStatus(`Carte de preuve indisponible : ${errorText(error)}`, "warn");
  }
}

