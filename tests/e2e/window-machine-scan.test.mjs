// The shipped program under Xvfb: "Analyser" runs the real scan of this
// machine and the machine card shows its processor and memory. The maker's
// service points at a closed loopback port, so the verdict fails fast and
// the card stays as the scan drew it.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { freePort, startWindow, waitFor } from "./support/webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const shippedBinary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");

const INVOKE = `
  const [name, args, done] = arguments;
  window.__KELVANOR_SHELL__.core.invoke(name, args).then(
    (value) => done({ ok: true, value }),
    (error) => done({ ok: false, error }));`;

const CARD = `return ["cpuText", "ramText", "topCpuText", "topRamText", "topMachineKey", "statusText"]
  .map((id) => document.getElementById(id).textContent);`;

const squash = (value) => String(value).replace(/\s+/g, " ").trim();

// What this machine is, read the way the system exposes it.
function thisMachine() {
  const cpuinfo = readFileSync("/proc/cpuinfo", "utf8");
  const model = /^model name\s*:\s*(.+)$/m.exec(cpuinfo);
  const memKb = Number(/^MemTotal:\s+(\d+) kB$/m.exec(readFileSync("/proc/meminfo", "utf8"))[1]);
  return { cpu: model ? squash(model[1]) : null, ramGb: (memKb * 1024) / 2 ** 30 };
}

let window;
before(async () => {
  const closed = await freePort();
  window = await startWindow({ binary: shippedBinary, env: { KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}` } });
});
after(async () => {
  await window?.stop();
});

test("Analyser shows this machine's processor and memory on the machine card", async () => {
  const before = await window.session.execute(CARD);
  assert.deepEqual(before.slice(0, 5), ["--", "--", "--", "--", "Pas encore scannée"]);

  await window.session.execute(`document.getElementById("prepareBtn").click();`);
  const card = await waitFor(async () => {
    const values = await window.session.execute(CARD);
    return values[0] !== "--" && !values[5].startsWith("Scan local") && !values[5].startsWith("Vérification") ? values : null;
  }, 120_000);
  assert.ok(card, "the scan drew the machine card");
  const [cpuText, ramText, topCpuText, topRamText, machineKey] = card;

  // The card shows the scan the backend made, field for field.
  const scan = await window.session.executeAsync(INVOKE, ["scan_machine", {}]);
  assert.equal(scan.ok, true);
  assert.equal(cpuText, scan.value.cpu_name || "CPU inconnu");
  assert.equal(ramText, `${scan.value.ram_gb} Go`);
  assert.deepEqual([topCpuText, topRamText], [cpuText, ramText]);
  assert.equal(machineKey, scan.value.machine_key);
  assert.match(machineKey, /^local-[0-9a-f]{16}$/);

  // And that scan is this machine.
  const machine = thisMachine();
  if (machine.cpu) assert.equal(squash(cpuText), machine.cpu);
  const shown = Number(/^(\d+) Go$/.exec(ramText)?.[1]);
  assert.ok(Math.abs(shown - machine.ramGb) <= 1, `${ramText} against ${machine.ramGb.toFixed(2)} GiB`);
});
