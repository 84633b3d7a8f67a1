// See window_soak.sh. The window-test build (every command of the program,
// plus its echo to tell that the window still answers) on a sandbox home,
// against loopback fakes: Ollama holding each chat 65 s then answering 500,
// a model hub over HTTPS that stalls after 1 MiB, the maker's service on a
// closed port, and stand-ins for `ollama` and `xdg-open` first on the PATH.
// Native dialogs the commands open are answered as a user would: the image
// model consent with Return, every other one with Escape.
import { execFile } from "node:child_process";
import { chmodSync, existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { writeComfyUiHome } from "../tests/e2e/support/comfyui-home.mjs";
import { startFakeModelHub } from "../tests/e2e/support/fake-model-hub.mjs";
import { startFakeOllama, writeFakeOllamaProgram } from "../tests/e2e/support/fake-ollama.mjs";
import { freePort, makeSandboxHome, startWindow, waitFor } from "../tests/e2e/support/webdriver.mjs";

const buildDir = resolve(process.argv[2] ?? "build");
const binary = join(buildDir, "kelvanor-window-test");
const seconds = Number(process.env.SOAK_SECONDS ?? 1800);
const MAIN_TITLE = "Kelvanor Local Tarvelo";
const CONSENT_TITLE = "Installer un modèle ComfyUI";
// A call not settled by then is left to settle late; the soak goes on.
const CALL_WAIT_MS = 15_000;

if (!existsSync(binary)) {
  console.log(`build ${binary} first`);
  process.exit(1);
}

const board = JSON.parse(readFileSync(join(process.cwd(), "desktop/tests/fixtures/evidence/board_observer_result.json"), "utf8"));
const chat = { model: "qwen3:0.6b", prompt: "Salut", timeout_seconds: 5 };
// Arguments a page would send, where {} is not already that.
const VALID = {
  append_evidence_entry: { request: { schema: "kelvanor.evidence_append_request.v1", event_type: "board_observed", source_document: board } },
  benchmark_ollama: { request: chat },
  chat_ollama: { request: chat },
  delete_ollama_model: { model: "qwen3:0.6b" },
  install_ollama_model: { model: "qwen3:0.6b" },
  list_velmora_benchmark_history: { limit: 200 },
  open_external_url: { url: "https://example.com/" },
  prepare_comfyui_model_install: { request: { model_id: "sd15_starter" } },
  get_comfyui_model_download: { runId: "run-0" },
  cancel_comfyui_model_download: { runId: "run-0" },
};
// Argument shapes, built in the page so that megabytes never cross the
// driver: `json` as it is, `repeat` as keys holding a text repeated, `deep`
// as that many nested objects.
const SHAPES = {
  empty: { json: {} },
  huge: { repeat: [["request", "x", 3 << 20], ["id", "é", 1 << 20], ["value", "y", 1 << 20]] },
  over: { repeat: [["request", "x", 9 << 20]] },
};
const MALFORMED = [
  { json: [] }, { json: 42 }, { json: "texte" }, { json: null }, { json: { request: 5 } },
  { json: { request: [1, { a: null }, "x"] } },
  { json: { request: { model: {}, prompt: [], timeout_seconds: -1 } } },
  { deep: 300 },
  { json: { request: "\u0000 </script>", runId: "../../etc/passwd", limit: 1e308, model: "a;rm -rf /" } },
];
const BUILD = `function build(shape) {
  if ("repeat" in shape) return Object.fromEntries(shape.repeat.map(([key, text, count]) => [key, text.repeat(count)]));
  if ("deep" in shape) { let value = {}; for (let i = 0; i < shape.deep; i += 1) value = { request: value }; return value; }
  return shape.json;
}`;

const stats = { calls: 0, settled: 0, late: 0, rejected: 0, deaths: 0, downloads: 0, stops: [], lateChats: 0 };

function rssKb(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
  } catch {
    return 0;
  }
}

// The program (a child of the driver's wrapper) and its web process, found
// by the sandbox home in their environment.
function processes(homeRoot) {
  const found = { program: 0, web: [] };
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const command = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0")[0];
      const environ = readFileSync(`/proc/${entry}/environ`, "utf8");
      if (!environ.includes(`HOME=${homeRoot}\0`)) continue;
      if (command === binary) found.program = Number(entry);
      else if (command.endsWith("WebKitWebProcess")) found.web.push(Number(entry));
    } catch {}
  }
  return found;
}

function memory(homeRoot) {
  const { program, web } = processes(homeRoot);
  return { program: rssKb(program), web: web.reduce((sum, pid) => sum + rssKb(pid), 0) };
}

const x = (display, args) =>
  new Promise((done) => execFile("xdotool", args, { env: { ...process.env, DISPLAY: display }, timeout: 5000 }, (error, out) => done(error ? "" : String(out))));

// Answers the native dialogs open on the display, once a second.
function sweepDialogs(display) {
  let stopped = false;
  (async () => {
    while (!stopped) {
      const ids = (await x(display, ["search", "--onlyvisible", "--name", "."])).split("\n").filter(Boolean);
      for (const id of ids) {
        const name = (await x(display, ["getwindowname", id])).trim();
        if (!name || name === MAIN_TITLE) continue;
        await x(display, ["windowfocus", id, "key", name === CONSENT_TITLE ? "Return" : "Escape"]);
      }
      await sleep(1000);
    }
  })();
  return () => (stopped = true);
}

async function startRig() {
  const home = makeSandboxHome();
  const bin = join(home.root, "bin");
  writeFakeOllamaProgram(bin, { installed: ["qwen3:0.6b"] });
  writeFileSync(join(bin, "xdg-open"), "#!/bin/sh\nexit 0\n");
  chmodSync(join(bin, "xdg-open"), 0o755);
  writeComfyUiHome(home);
  const closed = await freePort();
  const window = await startWindow({
    binary,
    home,
    env: {
      PATH: `${bin}:${process.env.PATH}`,
      OLLAMA_HOST: fakes.ollama.hostPort,
      KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}`,
      KELVANOR_OLLAMA_DOWNLOAD_URL: `http://127.0.0.1:${closed}/install.sh`,
      KELVANOR_MODEL_HUB_URL: fakes.hub.url,
      SSL_CERT_FILE: fakes.hub.caFile,
    },
  });
  await waitFor(() => window.session.execute("return !!window.__KELVANOR_SHELL__;").catch(() => false), 30_000);
  await window.session.command("POST", "/timeouts", { script: 55_000 });
  return { home, window, stopSweep: sweepDialogs(window.display) };
}

async function stopRig(rig) {
  rig.stopSweep();
  await rig.window.stop().catch(() => {});
  rig.home.remove();
}

// Calls `name` with the arguments `shape` describes, and
// waits at most CALL_WAIT_MS; a later answer is counted when it comes.
async function call(rig, name, shape) {
  stats.calls += 1;
  const outcome = await rig.window.session.executeAsync(
    `const [name, shape, wait, done] = arguments;
     ${BUILD}
     const args = build(shape);
     let waiting = true;
     const timer = setTimeout(() => { waiting = false; done("pending"); }, wait);
     const settle = (kind) => {
       if (waiting) { waiting = false; clearTimeout(timer); done(kind); }
       else window.__soakLate = (window.__soakLate || 0) + 1;
     };
     window.__KELVANOR_SHELL__.core.invoke(name, args).then(() => settle("ok"), () => settle("rejected"));`,
    [name, shape, CALL_WAIT_MS],
  );
  if (outcome !== "pending") stats.settled += 1;
  if (outcome === "rejected") stats.rejected += 1;
  return outcome;
}

async function answers(rig) {
  try {
    const echo = await Promise.race([
      rig.window.session.executeAsync(
        `const done = arguments[0];
         window.__KELVANOR_SHELL__.core.invoke("test_echo", { value: "là" }).then((v) => done(v.echo === "là"), () => done(false));`,
      ),
      sleep(30_000).then(() => false),
    ]);
    return echo === true;
  } catch {
    return false;
  }
}

// A verified download started, left to stall, and stopped; the time the
// stop took is kept.
async function stallAndStop(rig) {
  const run = await rig.window.session.executeAsync(
    `const done = arguments[0];
     const invoke = window.__KELVANOR_SHELL__.core.invoke;
     invoke("prepare_comfyui_model_install", { request: { model_id: "sd15_starter" } })
       .then(() => invoke("start_comfyui_model_install", { request: { model_id: "sd15_starter" } }))
       .then((run) => done(run.run_id || ""), (error) => done("error:" + String(error).slice(0, 200)));`,
  );
  if (!run || run.startsWith("error:")) return;
  stats.downloads += 1;
  await sleep(5000);
  const asked = Date.now();
  await call(rig, "cancel_comfyui_model_download", { json: { runId: run } });
  const ended = await waitFor(async () => {
    const state = await rig.window.session.executeAsync(
      `const [runId, done] = arguments;
       window.__KELVANOR_SHELL__.core.invoke("get_comfyui_model_download", { runId }).then((r) => done(String(r.status)), () => done("error"));`,
      [run],
    );
    return state === "cancelled" ? state : null;
  }, 120_000, 250);
  stats.stops.push(ended ? Date.now() - asked : null);
}

// The ledger at its cap, through the window's own command.
async function fillLedger(rig) {
  let filled = 0;
  for (let from = 0; from < 500; from += 100) {
    filled = await rig.window.session.executeAsync(
      `const [board, from, done] = arguments;
       (async () => {
         for (let i = from; i < from + 100; i += 1) {
           const source = structuredClone(board);
           source.snapshot.counts.cards = i + 1;
           await window.__KELVANOR_SHELL__.core.invoke("append_evidence_entry", { request: { schema: "kelvanor.evidence_append_request.v1", event_type: "board_observed", source_document: source } });
         }
         const ledger = await window.__KELVANOR_SHELL__.core.invoke("get_evidence_ledger", {});
         done(ledger.entries.length);
       })().catch((error) => done(String(error)));`,
      [board, from],
    );
  }
  return filled;
}

const fakes = {
  ollama: await startFakeOllama({ chatStatus: 500 }),
  hub: await startFakeModelHub({ size: 4265146304, paceMs: 5, stallAfterBytes: 1 << 20 }),
};
fakes.ollama.hold.chatMs = 65_000;
let rig = await startRig();
// The window's own commands, without the test build's.
const names = (await rig.window.session.executeAsync(
  `const done = arguments[0];
   window.__KELVANOR_SHELL__.core.invoke("test_command_names", {}).then(done, () => done([]));`,
)).filter((name) => !name.startsWith("test_")).sort();
console.log(`soak: ${names.length} commands, ${seconds} s`);
const filled = await fillLedger(rig);
console.log(`soak: ledger of ${filled} entries`);
await sleep(3000);
const startMemory = memory(rig.home.root);
const end = Date.now() + seconds * 1000;
let round = 0;
let lastLateChat = 0;
let lastDownload = 0;
while (Date.now() < end) {
  round += 1;
  for (const [index, name] of names.entries()) {
    if (Date.now() >= end) break;
    // A chat answered a minute late, and a stalled download stopped, every
    // few minutes, beside the round.
    if (Date.now() - lastLateChat > 120_000) {
      lastLateChat = Date.now();
      stats.lateChats += 1;
      rig.window.session
        .execute(`window.__KELVANOR_SHELL__.core.invoke("chat_ollama", { request: { model: "qwen3:0.6b", prompt: "Salut", timeout_seconds: 90 } }).then(count, count); function count() { window.__soakLateChats = (window.__soakLateChats || 0) + 1; }`)
        .catch(() => {});
    }
    if (Date.now() - lastDownload > 180_000) {
      lastDownload = Date.now();
      await stallAndStop(rig).catch(() => {});
    }
    const shapes = [
      { json: VALID[name] ?? {} },
      SHAPES.empty,
      index % 10 === 0 ? SHAPES.over : SHAPES.huge,
      MALFORMED[(index + round) % MALFORMED.length],
    ];
    for (const shape of shapes) {
      try {
        await call(rig, name, shape);
      } catch {
        // The driver could not run the call: the health check below tells.
      }
    }
    if (index % 8 === 7 || index === names.length - 1) {
      if (!(await answers(rig))) {
        stats.deaths += 1;
        console.log(`soak: death ${stats.deaths} after ${name} (round ${round})`);
        await stopRig(rig);
        rig = await startRig();
        await fillLedger(rig);
      }
    }
  }
  const late = await rig.window.session.execute("return [window.__soakLate || 0, window.__soakLateChats || 0];").catch(() => [0, 0]);
  console.log(`soak: round ${round} done, ${stats.calls} calls, ${stats.deaths} deaths, late replies ${late[0]}, late chats answered ${late[1]}, memory ${JSON.stringify(memory(rig.home.root))}`);
}
const endMemory = memory(rig.home.root);
const late = await rig.window.session.execute("return [window.__soakLate || 0, window.__soakLateChats || 0];").catch(() => [0, 0]);
console.log(`soak: calls made ${stats.calls}, settled within ${CALL_WAIT_MS / 1000} s ${stats.settled} (${stats.rejected} rejected), late replies ${late[0]}`);
console.log(`soak: late chats started ${stats.lateChats}, answered ${late[1]} on the current page`);
console.log(`soak: downloads stalled and stopped ${stats.downloads}, stop took (ms) ${JSON.stringify(stats.stops)}`);
console.log(`soak: deaths ${stats.deaths}`);
console.log(`soak: program memory at start ${startMemory.program} KiB, at end ${endMemory.program} KiB; web process ${startMemory.web} KiB, then ${endMemory.web} KiB`);
await stopRig(rig);
await fakes.ollama.close();
await fakes.hub.close();
process.exit(0);
