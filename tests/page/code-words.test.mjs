// Codes of documents and replies where the page shows them, source by
// source: each row hands the real text function a document holding codes and
// reads the French words in its text, never the code itself. The words come
// from one table (shell/confidence-text.js); numbers from shell/numbers.js.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { stackCompassLensText, stackCompassView, stackScoreboardView } from "../../src/app/tolvenar/stack-results-text.js";
import { stackPlanBox } from "../../src/app/tolvenar/stack-arena-text.js";
import { agentRuntimeDoctorSummary, agentRuntimeFacts, demoAgentRuntimeDoctor } from "../../src/app/agents/doctor-text.js";
import { commonsContributionBlocks } from "../../src/app/commons/commons-text.js";
import { readinessSummaryText } from "../../src/app/readiness/report-text.js";
import { cardMachineLine, cardRuntimeLine } from "../../src/app/readiness/panel-text.js";
import { benchmarkMetricDetails } from "../../src/app/benchmark/benchmark-text.js";
import { modelTitleWithRef } from "../../src/app/verdict/verdict.js";
import { modelTitle } from "../../src/app/ollama/model-scan-facts.js";
import { verdictUnavailableText } from "../../src/app/machine/scan-facts.js";
import { scanSourceLabel } from "../../src/app/shell/confidence-text.js";

const flat = (value) => JSON.stringify(value);
const NBSP = "\u00a0";

const hermes = demoAgentRuntimeDoctor({
  status: "attention",
  runtime: { environment: "not_detected" },
  model: { reasoning_compatibility: "disabled_compatible", authentication: "not_inspected" },
  control: { acp: "unavailable", gateway: "unknown" },
});

const SOURCES = [
  {
    source: "compass: an arrangement left out",
    text: () =>
      flat(
        stackCompassView({
          taskId: "vodavo-dizu-v1",
          compass: { status: "needs_two_monthly_arrangements", excluded_arrangements: [{ label: "B", blockers: ["five_accepted_runs_required", "five_conclusive_attempts_required"] }] },
        }),
      ),
    words: ["B : cinq runs acceptés requis, cinq tentatives conclusives requises"],
    codes: ["five_accepted_runs_required", "five_conclusive_attempts_required"],
  },
  {
    source: "compass: a lens without evidence",
    text: () => flat(stackCompassLensText("Durée", { status: "unavailable", reason: "metric_missing" })),
    words: ["mesure absente"],
    codes: ["metric_missing"],
  },
  {
    source: "scoreboard: the frontier's dimensions",
    text: () =>
      stackScoreboardView({ arrangements: [], pareto: { eligible_arrangements: 0, dimensions: ["objective_quality", "wall_clock_speed", "human_help"] } }, "vodavo-dizu-v1").footer,
    words: ["dimensions qualité objective, durée réelle, aide humaine."],
    codes: ["objective_quality", "wall_clock_speed", "human_help"],
  },
  {
    source: "ring: the sealed arrangement's cost lane",
    text: () =>
      stackPlanBox({ plan: { arrangement: { label: "Kimi conçoit · Grok construit · Claude relit", lane: "subscription", stages: [] }, run_policy: {}, readiness: {}, integrity: {} } })
        .heading,
    words: ["Claude relit · abonnement"],
    codes: ["subscription"],
  },
  {
    source: "agent doctor: the panel's cells",
    text: () => flat(agentRuntimeFacts(agentRuntimeDoctorSummary(hermes))),
    words: ["non détecté", "ACP indisponible", "gateway inconnu", "désactivé, compatible"],
    codes: ["not_detected", "unavailable", "gateway unknown", "disabled_compatible"],
  },
  {
    source: "commons: the contribution's hardware and runtime",
    text: () =>
      flat(
        commonsContributionBlocks({
          observation: { hardware: { gpu_name: "unknown", vram_gb: null, cpu_name: "unknown", ram_gb: 64 }, runtime: { kind: "native", ollama_version: "unknown", processor: "unknown" } },
        }),
      ),
    words: ["GPU inconnu · VRAM inconnue", "CPU inconnu · 64 Go RAM", "Ollama natif · Ollama inconnu", "placement inconnu"],
    codes: ["unknown", "? Go", "native"],
  },
  {
    source: "commons: where the model ran and how it is known",
    text: () => flat(commonsContributionBlocks({ observation: { hardware: {}, runtime: { kind: "native", processor: "cpu", evidence_source: "ollama_api_ps" } } })),
    words: ["CPU · source allocation lue par Ollama"],
    codes: ["cpu ·", "ollama_api_ps"],
  },
  {
    source: "scoreboard: the track's task family",
    text: () => stackScoreboardView({ arrangements: [], pareto: {} }, "vodavo-dizu-greenfield-v1").heading,
    words: ["famille jeu navigateur neuf"],
    codes: ["greenfield_browser_game"],
  },
  {
    source: "status strip: where the scan came from",
    text: () => `${scanSourceLabel("tarvelo-desktop-app")}\n${scanSourceLabel("")}`,
    words: ["local\nlocal"],
    codes: ["tarvelo-desktop-app"],
  },
  {
    source: "verdict: the service's refusal",
    text: () => `${verdictUnavailableText('Kelvanor a refuse le diagnostic (404 Not Found): {"error":"not scripted"}')}\n${verdictUnavailableText("Kelvanor a refuse le diagnostic (503 Service Unavailable): {}")}`,
    words: ["conservé. Le service Kelvanor a refusé le diagnostic (code 404) : réessaie plus tard. Détail : not scripted\n", "(code 503) : réessaie plus tard."],
    codes: ["refuse le", "Not Found", '{"error"', "{}"],
  },
  {
    source: "model titles: a name that already carries its size",
    text: () => [["Llama 3.2 1B", "1B"], ["Qwen 2.5 1.5B", "1.5B"], ["Qwen3 test léger", "0.6B"], ["Mistral", ""]].map(([name, params]) => modelTitle({ name, params })).join("\n"),
    words: ["Llama 3.2 1B\nQwen 2.5 1.5B\nQwen3 test léger 0.6B\nMistral"],
    codes: ["1B 1B", "1.5B 1.5B"],
  },
  {
    source: "copied summary: the confidences",
    text: () =>
      readinessSummaryText({
        machine: { gpu: "GPU non déterminé", vram: "VRAM non déterminée", ram: "256 Go" },
        bottleneck_explainer: { primary: { label: "Mémoire", confidence: "low" } },
        flight_recorder: { comparison: { headline: "Stable", confidence: "medium" } },
        upgrade_digital_twin: { decision: { label: "Attendre" }, compatibility: { status: "unknown", confidence: "high" } },
      }),
    words: ["(confiance faible)", "(confiance moyenne)", "(à confirmer, confiance élevée)", "Machine: GPU non déterminé / VRAM non déterminée / 256 Go RAM"],
    codes: ["confiance low", "confiance medium", "confiance high", "VRAM VRAM"],
  },
  {
    source: "proof card: its machine and runtime",
    text: () => `${cardMachineLine({ cpu: "AMD EPYC", gpu: "", vram_gb: null, ram_gb: 256 })}\n${cardRuntimeLine({ runtime: "native", ollama_version: "ollama version is 0.6.2" })}`,
    words: ["AMD EPYC · GPU non déterminé · VRAM non déterminée · 256 Go RAM", "Ollama natif · version 0.6.2"],
    codes: [" ·  · ", "? Go", "native", "ollama version is"],
  },
  {
    source: "benchmark: the measure's parts",
    text: () => benchmarkMetricDetails({ load_duration_ms: 1250, prompt_tokens_per_second: 2.45, eval_duration_ms: 2000 }),
    words: [`chargement 1${NBSP}250 ms`, "préremplissage 2,5 tok/s", `génération 2${NBSP}000 ms`],
    codes: ["2000 ms", "1250 ms"],
  },
  {
    source: "machine panel: the next model",
    text: () => `${modelTitleWithRef({ name: "llama3.2:1b 1B" }, "llama3.2:1b")}\n${modelTitleWithRef({ name: "Qwen 3" }, "qwen3:8b")}`,
    words: ["llama3.2:1b 1B\n", "Qwen 3 · qwen3:8b"],
    codes: ["1B · llama3.2:1b"],
  },
];

describe("codes shown as words, source by source", () => {
  for (const { source, text, words, codes } of SOURCES) {
    test(source, () => {
      const shown = text();
      for (const word of words) assert.ok(shown.includes(word), `${source}: "${word}" missing from ${shown}`);
      for (const code of codes) assert.ok(!shown.includes(code), `${source}: "${code}" shown in ${shown}`);
    });
  }
});
