// See window_startup.sh. Three windows per round, interleaved: the program,
// the bare engine window on an empty page (the start's anchor) and the bare
// engine window on the program's own page files (the memory's anchor). Each
// is started by WebKitWebDriver under Xvfb through a wrapper that notes the
// wall clock just before it execs the window, so neither the display, the
// driver nor the session's set-up counts. Prints the medians and the median
// of each round's ratio.
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { pathToFileURL } from "node:url";
import { startWindow } from "../tests/e2e/support/webdriver.mjs";

const buildDir = resolve(process.argv[2] ?? "build-release");
const ours = join(buildDir, "kelvanor-local-tarvelo");
const anchor = join(buildDir, "bench", "window_anchor");
const page = join(buildDir, "web", "index.html");
const runs = Number(process.env.RUNS ?? 7);
const PAINT_TIMEOUT_MS = 30_000;
// The start-up loads the page fires without awaiting settle within this.
const SETTLE_MS = 1_000;

for (const file of [ours, anchor, page]) {
  if (!existsSync(file)) {
    console.log(`window_startup: build ${file} first`);
    process.exit(1);
  }
}

const scratch = mkdtempSync(join(tmpdir(), "kelvanor-window-startup-"));
const emptyPage = join(scratch, "empty.html");
// One character, so that the engine has something to paint and reports it.
writeFileSync(emptyPage, '<!DOCTYPE html><html lang="fr"><head><meta charset="UTF-8"><title>-</title></head><body>.</body></html>');

// Notes the wall clock in nanoseconds, then becomes the window.
function stampingWrapper(binary) {
  const wrapper = join(scratch, `start-${Math.random().toString(36).slice(2)}.sh`);
  const stamp = wrapper + ".ns";
  writeFileSync(wrapper, `#!/bin/sh\ndate +%s%N > "${stamp}"\nexec "${binary}" "$@"\n`);
  chmodSync(wrapper, 0o755);
  return { wrapper, startedMs: () => Number(readFileSync(stamp, "utf8").trim()) / 1e6 };
}

function childrenOf(pid) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {}
  }
  return out;
}

// Proportional and resident memory summed over every process under the
// driver (the window and the engine's processes), the driver left out.
function memoryKiB(driverPid) {
  const total = { pss: 0, rss: 0 };
  const stack = childrenOf(driverPid);
  while (stack.length) {
    const pid = stack.pop();
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      total.pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      total.rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {}
    stack.push(...childrenOf(pid));
  }
  return total;
}

// The engine's own records, in wall-clock ms: its first contentful paint,
// and the end of the load event, by which the page's scripts have run and
// drawn the first screen's panels.
const PAINTED = `
  const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
  const load = performance.getEntriesByType("navigation")[0];
  return paint && load && load.loadEventEnd > 0
    ? [performance.timeOrigin + paint.startTime, performance.timeOrigin + load.loadEventEnd]
    : 0;`;

async function measure(binary, args) {
  const start = stampingWrapper(binary);
  const window = await startWindow({ binary: start.wrapper, args });
  try {
    const end = Date.now() + PAINT_TIMEOUT_MS;
    let marks = 0;
    while (!(marks = await window.session.execute(PAINTED))) {
      if (Date.now() > end) throw new Error(`${binary}: no first paint within ${PAINT_TIMEOUT_MS} ms`);
      await sleep(20);
    }
    const [ms, loadedMs] = marks.map((at) => at - start.startedMs());
    await sleep(SETTLE_MS);
    return { ms, loadedMs, ...memoryKiB(window.driverPid) };
  } finally {
    await window.stop();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const rows = [];
try {
  for (let i = 0; i < runs; i++) {
    const program = await measure(ours, ["--automation"]);
    const empty = await measure(anchor, ["--automation", pathToFileURL(emptyPage).href]);
    const same = await measure(anchor, ["--automation", pathToFileURL(page).href]);
    rows.push({ program, empty, same });
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}

const med = (pick) => median(rows.map(pick)).toFixed(0);
const ratio = (pick) => median(rows.map(pick)).toFixed(2);
console.log(
  `start to first drawn page: program ${med((r) => r.program.ms)} ms, ` +
    `engine on an empty page ${med((r) => r.empty.ms)} ms, ratio ${ratio((r) => r.program.ms / r.empty.ms)} ` +
    `(engine on the same page files ${med((r) => r.same.ms)} ms) [median of ${runs} interleaved rounds]`,
);
console.log(
  `start to the page's scripts run (load event): program ${med((r) => r.program.loadedMs)} ms, ` +
    `engine on an empty page ${med((r) => r.empty.loadedMs)} ms, ratio ${ratio((r) => r.program.loadedMs / r.empty.loadedMs)} ` +
    `(engine on the same page files ${med((r) => r.same.loadedMs)} ms)`,
);
console.log(
  `memory once drawn (PSS summed over the window's processes): program ${med((r) => r.program.pss)} KiB, ` +
    `engine on the same page files ${med((r) => r.same.pss)} KiB, ratio ${ratio((r) => r.program.pss / r.same.pss)} ` +
    `(RSS ${med((r) => r.program.rss)} against ${med((r) => r.same.rss)} KiB, ratio ${ratio((r) => r.program.rss / r.same.rss)})`,
);
