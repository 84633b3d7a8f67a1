// Command-line bridge for the backend's lane benchmark test:
//   node lane-benchmark-crosscheck.mjs FILE
// FILE holds the lane's execution answer as the backend sent it; prints what
// the page makes of it: the status line, the current benchmark, the history
// entry it stores and that entry read back after a restart.
import "./node-compat.mjs";
import { readFileSync } from "node:fs";
import { executionStatus, laneBenchmarkRecord } from "../../../src/app/lane/lane-text.js";
import { benchmarkHistoryEntry, historyItemOutcome } from "../../../src/app/benchmark/benchmark-history-text.js";
import { readMeasure } from "../../../src/app/benchmark/benchmark-text.js";

const [file] = process.argv.slice(2);
if (!file) {
  process.stderr.write("usage: lane-benchmark-crosscheck.mjs FILE\n");
  process.exit(2);
}
const reply = JSON.parse(readFileSync(file, "utf8"));
const figures = (record) => ({
  success: record.success,
  eval_count: record.eval_count ?? null,
  tokens_per_second: record.estimated_tokens_per_second,
  error: record.error || "",
});
const current = laneBenchmarkRecord(reply, "machine", Date.now());
const stored = benchmarkHistoryEntry(current, { now: Date.now() });
const reread = readMeasure(JSON.parse(JSON.stringify(stored)));
process.stdout.write(
  `${JSON.stringify({
    status: executionStatus(reply),
    current: figures(current),
    stored: figures(stored),
    reread: figures(reread),
    outcome: historyItemOutcome(reread),
  })}\n`,
);
