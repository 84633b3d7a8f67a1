// @ts-check
// Scripted private test on the demo machine: a custom instruction naming a
// private marker, two canned answers scored by the pack's own checks, the
// run kept in its raw-free form and carried by a fresh passport. Called on
// the hook object, whose demo state it runs first.
import { PRIVATE_WORKLOAD_CATALOG } from "../bootstrap.js";
import { els } from "../shell/elements.js";
import { removeStorage } from "../shell/page-storage.js";
import { PRIVATE_WORKLOAD_RUNS_KEY } from "../constants.js";
import { defaultOllamaRuntime } from "../ollama/model-scan-facts.js";
import { sha256Hex } from "../proof/proof-view.js";
import { invalidateCapabilityPassport, renewCapabilityPassport } from "../readiness/passport-live.js";
import { verifyCapabilityPassportIntegrity } from "../passport/passport-view.js";
import { readinessReport } from "../readiness/report-sources.js";
import { premiumReportHtml } from "../readiness/print-view.js";
import { tarveloMemoryMarkdown } from "../local-exports/memory-view.js";
import { privateWorkloadResult, privateWorkloadRun } from "../private-tests/private-workload-text.js";
import {
  evaluatePrivateWorkloadPack,
  persistedPrivateWorkloadRun,
  privateWorkloadDescriptor,
  privateWorkloadMarkdown,
  privateWorkloadPackSummary,
  privateWorkloadPacks,
  readPrivateWorkloadRuns,
  writePrivateWorkloadRun,
} from "../private-tests/private-workload-view.js";
import { modelFacts } from "../page-facts.js";
import { readScan } from "../machine/machine-slices.js";

const SECRET_PROMPT = "Prépare la synthèse du dossier client DOSSIER-PRIVATE-7788 pour la revue interne de vendredi.";
const REQUIRED_TERMS = "dossier-private-7788, validation-locale";

const ANSWERS = [
  {
    model: "qwen3:0.6b",
    measured: { estimated_tokens_per_second: 37.5, elapsed_ms: 1200 },
    answer: {
      answer: "Synthèse du dossier DOSSIER-PRIVATE-7788 prête pour la validation-locale.",
      evidence: "Les pièces du dossier sont listées sans donnée inventée.",
      action: "Vérifier la synthèse avec le responsable avant vendredi.",
    },
  },
  {
    model: "hermes3:8b",
    measured: { estimated_tokens_per_second: 28.4, elapsed_ms: 2500 },
    answer: {
      answer: "Synthèse du dossier DOSSIER-PRIVATE-7788 prête.",
      evidence: "Les pièces du dossier sont listées.",
      action: "Valider la synthèse en réunion.",
    },
  },
];

async function scoredResult({ model, measured, answer }, descriptor) {
  const preview = JSON.stringify(answer);
  return privateWorkloadResult({
    model,
    runtime: defaultOllamaRuntime(modelFacts(), model),
    answer: { ...measured, success: true, timed_out: false, output_preview: preview },
    evaluation: evaluatePrivateWorkloadPack(preview, descriptor.pack.key, descriptor.requiredTerms),
    outputDigest: await sha256Hex(preview),
    friendlyError: "",
  });
}

export async function applyPrivateWorkloadPackState() {
  removeStorage(PRIVATE_WORKLOAD_RUNS_KEY);
  this.applyDemoState();
  els.privateWorkloadPackSelect.value = "custom";
  els.privateWorkloadCustomPrompt.value = SECRET_PROMPT;
  els.privateWorkloadRequiredTerms.value = REQUIRED_TERMS;
  const descriptor = privateWorkloadDescriptor();
  const results = [];
  for (const canned of ANSWERS) results.push(await scoredResult(canned, descriptor));
  const run = {
    ...privateWorkloadRun({
      catalog: PRIVATE_WORKLOAD_CATALOG,
      descriptor,
      promptDigest: await sha256Hex(descriptor.prompt),
      results,
      machineKey: readScan()?.machine_key,
      now: Date.now(),
    }),
    id: "private-workload-test-harness",
  };
  // The workload panel follows the run; the passport's and the readiness
  // panels follow the passport kept below.
  writePrivateWorkloadRun(run);
  invalidateCapabilityPassport();
  const passport = await renewCapabilityPassport();
  const passportVerified = await verifyCapabilityPassportIntegrity(passport);
  // A failure whose error text quotes the instruction and an answer: what
  // would be kept of it must hold neither.
  const failed = { ...results[1], success: false, score: 0, error: `Échec sur « ${SECRET_PROMPT} » après ${JSON.stringify(ANSWERS[0].answer)}` };
  const sanitizedFailure = persistedPrivateWorkloadRun({ ...run, id: "private-workload-failure-harness", results: [failed], winner: null });
  return {
    secretPrompt: SECRET_PROMPT,
    requiredTerms: descriptor.requiredTerms,
    catalog: privateWorkloadPacks(),
    run,
    stored: readPrivateWorkloadRuns(),
    summary: privateWorkloadPackSummary(),
    markdown: privateWorkloadMarkdown(),
    report: readinessReport(),
    memory: tarveloMemoryMarkdown(),
    passport,
    passportVerified,
    sanitizedFailure,
    pdf: premiumReportHtml(),
    panel: els.privateWorkloadBox?.textContent ?? "",
  };
}
