// The shipped program under Xvfb against a stand-in ComfyUI on a loopback
// port: the probe observes it, the preflight reads its checkpoint names and
// queue counter into a ready plan, the standard render waits for the
// native consent (declined, then accepted) and is polled until measured, and
// after a scan the verdict beside the probe reads what ComfyUI reported.
// Then a Planka board is typed, and the program is started again with the
// same data folder: the scan, the measured render and the typed address and
// board id are found again, the key is not. Last, a render that fails and
// the final report leave a snapshot the action lane may open on.
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { freePort, makeSandboxHome, startWindow, waitFor } from "./support/webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const shippedBinary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");

const ANSWERS = {
  "/system_stats": {
    system: { os: "posix", comfyui_version: "0.3.50", python_version: "3.12.7", pytorch_version: "2.7.1+cu128", embedded_python: false },
    devices: [{ name: "cuda:0 NVIDIA GeForce RTX 4080 SUPER", type: "cuda", index: 0, vram_total: 17171480576, vram_free: 14900000000 }],
  },
  "/models/checkpoints": ["sdxl.safetensors", "sd15\\v1.safetensors"],
  "/prompt": { exec_info: { queue_remaining: 0 } },
};

const PROMPT_ID = "p-0001";
// The second render fails in ComfyUI.
const FAILED_PROMPT_ID = "p-0002";
const FAILED_HISTORY = {
  [FAILED_PROMPT_ID]: {
    status: { completed: false, status_str: "error", messages: [["execution_error", { node_type: "KSampler", exception_type: "RuntimeError" }]] },
  },
};
let historyReads = 0;
let prompts = 0;
const seen = [];
const comfy = createServer((request, response) => {
  seen.push(`${request.method} ${request.url}`);
  let answer = request.method === "GET" ? ANSWERS[request.url] : undefined;
  if (request.method === "POST" && request.url === "/prompt") {
    prompts += 1;
    answer = { prompt_id: prompts === 1 ? PROMPT_ID : FAILED_PROMPT_ID, number: prompts };
  }
  if (request.method === "GET" && request.url === `/history/${PROMPT_ID}`) {
    historyReads += 1;
    // A few polls go by before the render ends, as a real one lasts.
    answer = historyReads < 4 ? {} : { [PROMPT_ID]: { status: { completed: true, status_str: "success" } } };
  }
  if (request.method === "GET" && request.url === `/history/${FAILED_PROMPT_ID}`) answer = FAILED_HISTORY;
  response.writeHead(answer ? 200 : 404, { "Content-Type": "application/json" });
  request.resume();
  request.on("end", () => response.end(JSON.stringify(answer ?? { error: "not scripted" })));
});

const CONSENT_TITLE = "Lancer le benchmark IA Image";

const consentWindow = () => nativeDialogWindow(window.display, CONSENT_TITLE);
const answerConsent = (id, key) => pressKeysInWindow(window.display, id, [key]);

const BLOCKS = `const text = (id) => document.getElementById(id).textContent;
  return {
    probeClass: document.getElementById("imageRuntimeProbeBox").className,
    probe: text("imageRuntimeProbeResult"),
    headline: text("imageBenchmarkHeadline"),
    badge: text("imageBenchmarkState"),
    facts: text("imageBenchmarkFacts"),
    options: [...document.getElementById("imageCheckpointSelect").options].map((o) => o.value),
    status: text("statusText"),
  };`;

let window;
let home;
let serviceEnv;
before(async () => {
  await new Promise((resolve) => {
    comfy.listen(0, "127.0.0.1", resolve);
  });
  const closed = await freePort();
  home = makeSandboxHome();
  serviceEnv = { KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}` };
  window = await startWindow({ binary: shippedBinary, home, env: serviceEnv });
});
after(async () => {
  await window?.stop();
  home?.remove();
  comfy.close();
});

test("probe, then preflight, against a local ComfyUI", async () => {
  const { port } = comfy.address();
  await window.session.execute(`const field = document.getElementById("imageRuntimePort");
    field.value = arguments[0]; field.dispatchEvent(new Event("input", { bubbles: true }));
    document.getElementById("probeImageRuntimeBtn").click();`, [String(port)]);
  const probed = await waitFor(async () => {
    const blocks = await window.session.execute(BLOCKS);
    return blocks.probeClass.includes("is-detected") ? blocks : null;
  }, 30_000);
  assert.ok(probed, "the probe observed the runtime");
  assert.match(probed.probe, /VRAM libre13,9 Go \/ 16 Go/);
  assert.equal(probed.headline, "Runtime prêt pour le préflight");
  assert.equal(probed.status, "Runtime ComfyUI observé en lecture seule");

  await window.session.execute(`document.getElementById("prepareImageBenchmarkBtn").click();`);
  const planned = await waitFor(async () => {
    const blocks = await window.session.execute(BLOCKS);
    return blocks.badge === "prêt" ? blocks : null;
  }, 30_000);
  assert.ok(planned, "the preflight drew a ready plan");
  assert.equal(planned.headline, "Benchmark image prêt");
  assert.deepEqual(planned.options, ["sd15/v1.safetensors", "sdxl.safetensors"]);
  assert.match(planned.facts, /File\s*vide/);
  assert.deepEqual(seen, ["GET /system_stats", "GET /system_stats", "GET /models/checkpoints", "GET /prompt"]);
});

test("the standard render: a declined consent sends nothing, an accepted one is measured", async () => {
  await window.session.execute(`document.getElementById("runImageBenchmarkBtn").click();`);
  const first = await waitFor(consentWindow, 30_000, 200);
  assert.ok(first, "the consent dialog opens");
  answerConsent(first, "Escape");
  const declined = await waitFor(async () => {
    const blocks = await window.session.execute(BLOCKS);
    return blocks.status.includes("annulé") ? blocks : null;
  }, 20_000);
  assert.equal(declined.status, "Benchmark IA Image annulé, aucun workflow envoyé");
  assert.ok(!seen.includes("POST /prompt"));

  await window.session.execute(`document.getElementById("runImageBenchmarkBtn").click();`);
  const second = await waitFor(consentWindow, 30_000, 200);
  assert.ok(second, "the consent dialog opens again");
  answerConsent(second, "Return");
  // While it renders, the block shows its time so far.
  const rendering = await waitFor(async () => {
    const blocks = await window.session.execute(BLOCKS);
    return /Temps écoulé\d+ s · rendu en cours/.test(blocks.facts) ? blocks : null;
  }, 30_000, 100);
  assert.ok(rendering, "the running render shows its elapsed time");
  assert.match(rendering.badge, /^(envoi|en cours)$/);
  const measured = await waitFor(async () => {
    const blocks = await window.session.execute(BLOCKS);
    return blocks.badge === "mesuré" || blocks.badge === "échec borné" ? blocks : null;
  }, 60_000);
  assert.ok(measured, "the run ended");
  assert.equal(measured.badge, "mesuré");
  assert.equal(measured.headline, "Rendu standard mesuré");
  assert.match(measured.facts, /Checkpointsd15\/v1\.safetensors/);
  assert.ok(seen.includes("POST /prompt"));
  assert.ok(seen.includes(`GET /history/${PROMPT_ID}`));
});

// Whatever this machine's scan could tell, the verdict never calls unknown
// the GPU and VRAM the probe beside it shows.
test("after a scan, the verdict beside the probe reads ComfyUI's GPU and VRAM", async () => {
  await window.session.execute(`document.getElementById("scanBtn").click();`);
  const scanned = await waitFor(async () => {
    const state = await window.session.execute(`return document.getElementById("imageReadinessBox").className;`);
    return / is-/.test(state) ? state : null;
  }, 60_000);
  assert.ok(scanned, "the scan rated the machine");
  await window.session.execute(`document.getElementById("probeImageRuntimeBtn").click();`);
  const verdict = await waitFor(async () => {
    const text = await window.session.execute(`return document.getElementById("imageReadinessBox").textContent;`);
    const probe = await window.session.execute(`return document.getElementById("imageRuntimeProbeBox").className;`);
    return probe.includes("is-detected") && /Go de VRAM/.test(text) ? text : null;
  }, 30_000);
  assert.ok(verdict, "the verdict was drawn again with the probe's facts");
  assert.doesNotMatch(verdict, /Le GPU n'est pas confirmé|impossible d'estimer honnêtement la marge|cudaMallocAsync/);
});

// The kept journey's file, wherever the data folder puts it; "" before one.
function keptJourneyText() {
  const find = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) {
        const found = find(path);
        if (found) return found;
      } else if (entry.name === "kept-journey.json") return path;
    }
    return "";
  };
  const path = find(join(home.root, "data"));
  return path ? readFileSync(path, "utf8") : "";
}

test("a restart with the same data folder finds the scan, the render and the typed board, never the key", async () => {
  await window.session.execute('document.getElementById("scanBtn").click();');
  const scanned = await waitFor(async () => {
    const status = await window.session.execute('return document.getElementById("statusText").textContent;');
    return status.startsWith("Scan termin") ? status : null;
  }, 60_000);
  assert.ok(scanned, "the machine was scanned");
  const machineKey = await window.session.execute('return document.getElementById("topMachineKey").textContent;');
  assert.notEqual(machineKey, "Pas encore scannée");
  await window.session.execute(`const type = (id, value) => {
      const field = document.getElementById(id);
      field.value = value;
      field.dispatchEvent(new Event("input", { bubbles: true }));
      field.dispatchEvent(new Event("change", { bubbles: true }));
    };
    type("boardObserverUrl", "http://127.0.0.1:3000/");
    type("boardObserverBoardId", "board-restart");
    type("boardObserverApiKey", "planka-key-never-kept");`);
  const kept = await waitFor(() => {
    const text = keptJourneyText();
    return text.includes("board-restart") && text.includes('"image_benchmark"') && text.includes('"scan"') ? text : null;
  }, 20_000);
  assert.ok(kept, `the steps were kept: ${keptJourneyText().slice(0, 200)}`);
  assert.doesNotMatch(kept, /planka-key-never-kept/);

  await window.stop();
  window = await startWindow({ binary: shippedBinary, home, env: serviceEnv });
  const resumed = await waitFor(async () => {
    const seen = await window.session.execute(`${BLOCKS.replace("return {", `return {
      machineKey: text("topMachineKey"),
      url: document.getElementById("boardObserverUrl").value,
      boardId: document.getElementById("boardObserverBoardId").value,
      key: document.getElementById("boardObserverApiKey").value,`)}`);
    return seen.headline === "Rendu standard mesuré" && seen.url ? seen : null;
  }, 30_000);
  assert.ok(resumed, "the kept steps came back");
  assert.equal(resumed.machineKey, machineKey);
  assert.equal(resumed.badge, "mesuré");
  assert.match(resumed.facts, /Checkpointsd15\/v1\.safetensors/);
  assert.deepEqual([resumed.url, resumed.boardId, resumed.key], ["http://127.0.0.1:3000/", "board-restart", ""]);
  assert.match(resumed.status, /^Parcours repris après redémarrage : le dernier scan, .*le benchmark IA Image et l'adresse et le board Planka\. Relance l'analyse si le PC a changé\.$/);
});

// After a render that failed and the final report, the snapshot the user
// generates is the current one: the action lane may open on it.
test("after a failed render, the snapshot just generated opens the action lane", async () => {
  const execute = (script, args) => window.session.execute(script, args);
  const text = (id) => execute("return document.getElementById(arguments[0]).textContent;", [id]);
  const until = (check, timeoutMs = 30_000) => waitFor(async () => ((await check()) ? true : null), timeoutMs, 200);
  await execute('document.getElementById("scanBtn").click();');
  assert.ok(await until(async () => (await text("statusText")).startsWith("Scan termin"), 90_000), await text("statusText"));
  // The scan drops what the image panel had observed, and the restart before
  // it the port typed: probe and plan again.
  await execute(`const field = document.getElementById("imageRuntimePort");
    field.value = arguments[0]; field.dispatchEvent(new Event("input", { bubbles: true }));
    document.getElementById("probeImageRuntimeBtn").click();`, [String(comfy.address().port)]);
  // The probe ends with its status, after the readiness verdict it refreshes:
  // a plan asked for before that would see its own status overwritten.
  assert.ok(await until(async () => (await text("statusText")) === "Runtime ComfyUI observé en lecture seule"), await text("statusText"));
  assert.match((await window.session.execute(BLOCKS)).probeClass, /is-detected/);
  await execute('document.getElementById("prepareImageBenchmarkBtn").click();');
  assert.ok(await until(async () => (await text("statusText")) === "Benchmark IA Image prêt"), await text("statusText"));
  await execute('document.getElementById("runImageBenchmarkBtn").click();');
  const consent = await waitFor(consentWindow, 30_000, 200);
  assert.ok(consent, "the consent dialog opens");
  answerConsent(consent, "Return");
  assert.ok(await until(async () => (await text("statusText")) === "Benchmark IA Image terminé sans mesure", 60_000), await text("statusText"));

  await execute('window.__KELVANOR_TEST__.setWorkspaceTab("workflows"); window.__KELVANOR_TEST__.generateFinalTarveloReport();');
  await execute('document.getElementById("generateCapabilityPassportBtn").click();');
  assert.ok(await until(async () => (await text("statusText")) === "Instantané IA généré · cohérence JSON vérifiée"), await text("statusText"));
  assert.ok(await until(async () => (await text("localActionLaneState")) === "désactivée", 12_000), await text("localActionLaneState"));
  assert.equal(await text("capabilityPassportState"), "cohérence vérifiée");
  // Still current a while later: nothing it covers changed.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  assert.equal(await text("localActionLaneState"), "désactivée");
});
