// Scoring stays cheap next to a model call: times the arena ranking and
// winners over three results and a private pack evaluation of a
// 12,000-character answer, each against JSON.parse of the same answer text.
import { performance } from "node:perf_hooks";
import { arenaRankedResults, arenaWinners, evaluateArenaObjective } from "../src/app/arena/arena-scoring.js";
import { evaluatePrivateWorkloadPack } from "../src/app/private-tests/private-workload-text.js";
import { privateWorkloadCatalog } from "../src/modules/private-workload-packs/catalog.js";

const ROUNDS = Number(process.env.KELVANOR_BENCH_ROUNDS || 2000);

function padded(fields, length) {
  const base = JSON.stringify(fields);
  return JSON.stringify({ ...fields, answer: `${fields.answer} ${"x".repeat(Math.max(0, length - base.length - 1))}` });
}

const arenaAnswer = JSON.stringify({
  instruction: "BLEU-47",
  memory: "RIVIERE-29",
  calculation: 42,
  correction: "La VRAM accélère l'inférence locale.",
  action: "Tester le modèle puis comparer les résultats.",
});
const results = ["qwen3:0.6b", "hermes3:8b", "mistral:7b"].map((model, index) => ({
  model,
  success: true,
  estimated_tokens_per_second: 30 + 20 * index,
  elapsed_ms: 800 + 400 * index,
  output_preview: arenaAnswer,
  arena_objective: evaluateArenaObjective(arenaAnswer),
}));
const catalog = privateWorkloadCatalog();
const packAnswer = padded({ answer: "function add(a,b){return a + b;}", evidence: "La somme vaut 9.", action: "Tester add(4,5)." }, 12000);

// Median time of one call, in microseconds, over rounds of `ROUNDS` calls.
function time(fn) {
  const samples = [];
  for (let round = 0; round < 9; round += 1) {
    const start = performance.now();
    for (let call = 0; call < ROUNDS; call += 1) fn();
    samples.push(((performance.now() - start) * 1000) / ROUNDS);
  }
  samples.sort((a, b) => a - b);
  return samples[4];
}

let sink = 0;
const rows = [
  ["arena ranking + winners (3 results)", () => {
    sink += arenaRankedResults(results).length + arenaWinners(results).successful_count;
  }, arenaAnswer],
  ["private pack evaluation (12,000 chars)", () => {
    sink += evaluatePrivateWorkloadPack(catalog, packAnswer, "code").score;
  }, packAnswer],
];
for (const [name, fn, text] of rows) {
  const scoring = time(fn);
  const parse = time(() => {
    sink += Object.keys(JSON.parse(text)).length;
  });
  console.log(`${name.padEnd(40)} ${scoring.toFixed(2).padStart(9)} µs  JSON.parse ${parse.toFixed(2).padStart(8)} µs  ratio ${(scoring / parse).toFixed(1)}`);
}
if (sink === 0) console.log("");
