// See window_startup.sh. Prints the mean of RUNS runs and the two ratios.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { startWindow } from "../tests/e2e/support/webdriver.mjs";

const buildDir = resolve(process.argv[2] ?? "build-release");
const ours = join(buildDir, "kelvanor-local-tarvelo");
const page = join(buildDir, "web", "index.html");
const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const runs = Number(process.env.RUNS ?? 5);

if (!existsSync(ours) || !existsSync(page)) {
  console.log(`build ${ours} first`);
  process.exit(1);
}
if (!existsSync(miniBrowser)) {
  console.log("MiniBrowser is not installed (libwebkit2gtk-4.1-dev); nothing to compare");
  process.exit(0);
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

// Peak resident memory of every process under the driver but the driver.
function peakKiB(driverPid) {
  let total = 0;
  const stack = childrenOf(driverPid);
  while (stack.length) {
    const pid = stack.pop();
    try {
      const match = /VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (match) total += Number(match[1]);
    } catch {}
    stack.push(...childrenOf(pid));
  }
  return total;
}

async function measure(binary, args, url) {
  const started = performance.now();
  const window = await startWindow({ binary, args });
  try {
    if (url) await window.session.navigate(url);
    for (;;) {
      const ready = await window.session.execute(
        "return document.readyState === 'complete';"); // the document's scripts ran before load
      if (ready) break;
      await sleep(10);
    }
    const ms = performance.now() - started;
    await sleep(1000); // let the page settle before reading the peaks
    return { ms, kib: peakKiB(window.driverPid) };
  } finally {
    await window.stop();
  }
}

const totals = { ours: { ms: 0, kib: 0 }, mini: { ms: 0, kib: 0 } };
for (let i = 0; i < runs; i++) {
  const a = await measure(ours, ["--automation"]);
  const b = await measure(miniBrowser, ["--automation"], "file://" + page);
  totals.ours.ms += a.ms; totals.ours.kib += a.kib;
  totals.mini.ms += b.ms; totals.mini.kib += b.kib;
}
const mean = (v) => (v / runs).toFixed(0);
console.log(`window start-up: ours ${mean(totals.ours.ms)} ms, MiniBrowser ${mean(totals.mini.ms)} ms, ` +
  `ratio ${(totals.ours.ms / totals.mini.ms).toFixed(2)}`);
console.log(`peak memory: ours ${mean(totals.ours.kib)} KiB, MiniBrowser ${mean(totals.mini.kib)} KiB, ` +
  `ratio ${(totals.ours.kib / totals.mini.kib).toFixed(2)}`);
