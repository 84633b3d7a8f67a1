// The lists the page sorts by name come out in French order (accents and
// case weigh less than letters), not in code-unit order, which would put
// every capital first and every accented initial last.
import assert from "node:assert/strict";
import { test } from "node:test";
import { buildRegressionInvestigation } from "../../src/modules/benchmark-proof-engine/core.js";
import { codexCandidates } from "../../src/app/workstack/arena-text.js";
import { localModelCandidates } from "../../src/app/tolvenar/candidate-text.js";

const NAMES = ["Zèbre", "élan", "Echo", "eau"];
const FRENCH = ["eau", "Echo", "élan", "Zèbre"];
const slug = (name) => name.normalize("NFD").replace(/[^A-Za-z]/g, "").toLowerCase();

function signalLabels() {
  const metrics = NAMES.map((label) => ({ key: slug(label), label, unit: "tok/s", status: "regression", delta_percent: -10 }));
  const comparison = { comparable: true, overall: "regression", changed_facts: [], metrics };
  const result = buildRegressionInvestigation({
    episode: { confirmation_threshold: 2, consecutive_regression_runs: 2, confirmed: true },
    comparison: { comparable: true, overall: "regression" },
    baseline_environment_frozen: true,
    baseline_environment_time_bounded: true,
    comparisons: [0, 1].map(() => ({ comparison, environment_frozen: true, environment_time_bounded: true })),
  });
  return result.recurring_signals.map((signal) => signal.label);
}

const cases = [
  ["regression investigation's recurring signals", signalLabels],
  [
    "Codex CLIs the workstack arena may run",
    () =>
      codexCandidates({
        candidates: NAMES.map((label) => ({ id: `codex-cli:${slug(label)}`, label, provider: "openai", kind: "official_cli", available: true })),
      }).map((c) => c.label),
  ],
  [
    "local models that may be the Tolvenar candidate",
    () =>
      localModelCandidates({
        candidates: NAMES.map((label) => ({ id: `local-model:ollama_native:${slug(label)}:1b`, label, provider: "ollama", kind: "local_model", available: true })),
      }).map((c) => c.label),
  ],
];

for (const [name, sorted] of cases) {
  test(`${name} come out in French order, twice over`, () => {
    // The second call reuses the collator the first one made.
    assert.deepEqual(sorted(), FRENCH);
    assert.deepEqual(sorted(), FRENCH);
  });
}
