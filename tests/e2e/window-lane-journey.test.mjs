// The action lane in the real window under Xvfb, against the fake Ollama
// program and server: the panel opens the lane after its GTK consent, an MCP
// client on the official SDK prepares an install, a benchmark, an export and
// a request to refuse, and the panel approves, executes and rejects them, each
// GTK dialog answered through the keyboard. Then the exported file, the
// installed model, the ledger's receipts and the current benchmark are read.
// An action that closes the lane (the install, the benchmark) leaves its card
// where the user pressed, its client reads the final state and is told the
// lane closes, and the read-only bridge opened beside it goes on.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { LoggingMessageNotificationSchema } from "@modelcontextprotocol/sdk/types.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { startFakeMaker } from "./support/fake-maker.mjs";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const TITLES = {
  start: "Ouvrir la voie d'action MCP",
  approve: "Autorisation systeme Kelvanor",
  execute: "Derniere confirmation systeme",
  reject: "Refus systeme Kelvanor",
  bridge: "Ouvrir le serveur MCP local",
};

// The maker's compatibility answer offers one chat model to install beside
// the installed one, and an image model the lane never freezes.
const offer = (name, ollama, kind = "text") => ({ name, params: "", kind, ollama, use_case: "", reason: "" });
const COMPATIBILITY = {
  compatibility: {
    score: 80,
    summary: "Machine de test.",
    upgrades: [],
    blocked_next: [],
    model_recommendations: [offer("Qwen3", "qwen3:0.6b"), offer("Qwen3 1.7B", "qwen3:1.7b"), offer("Flux", "", "image")],
  },
};

let maker;
let rig;
let client;
before(async () => {
  maker = await startFakeMaker({ "POST /api/compatibility/check": { body: COMPATIBILITY } });
  rig = await startOllamaWindow({ program: { installed: ["qwen3:0.6b"], pullDelayMs: 20 }, env: { KELVANOR_SERVICE_URL: maker.origin } });
});
after(async () => {
  await client?.close().catch(() => {});
  await rig?.stop();
  await maker?.stop();
});

const page = (script, args) => rig.page(script, args);
const textOf = (id) => rig.textOf(id);
const click = (selector) => page("document.querySelector(arguments[0]).click();", [selector]);
// A click through the driver is the user's own gesture, which the web view
// asks of a clipboard write.
async function userClick(selector) {
  await page('window.__KELVANOR_TEST__.setWorkspaceSection("workflows", ".local-action-lane-panel");');
  const found = await rig.window.session.command("POST", "/element", { using: "css selector", value: selector });
  await rig.window.session.command("POST", `/element/${Object.values(found)[0]}/click`, {});
}
// The web view lets the page write the clipboard but not read it: the test
// pastes it with the keyboard into a field of its own, as the user would
// paste it into the client.
async function readClipboard() {
  await page(`
    const field = document.getElementById("laneJourneyPaste") ?? document.createElement("textarea");
    field.id = "laneJourneyPaste";
    field.value = "";
    document.querySelector(".local-action-lane-panel").append(field);
    field.focus();`);
  const main = nativeDialogWindow(rig.window.display, "Kelvanor Local Tarvelo");
  pressKeysInWindow(rig.window.display, main, ["ctrl+v"]);
  return waitFor(() => page('return document.getElementById("laneJourneyPaste").value;'), 10_000, 100);
}
const appData = () => join(rig.home.env.XDG_DATA_HOME, "fr.kelvanor.localtarvelo");

async function waitForText(id, wanted, timeoutMs = 60_000) {
  const seen = await waitFor(async () => {
    const text = await textOf(id);
    return (typeof wanted === "string" ? text === wanted : wanted.test(text)) ? text : "";
  }, timeoutMs, 100);
  assert.ok(seen, `${id}: ${await textOf(id)}`);
  return seen;
}

// Answers the GTK dialog titled `title` with `key` (Return confirms, Escape
// cancels) and waits for it to close.
async function answerDialog(title, key = "Return") {
  const id = await waitFor(() => nativeDialogWindow(rig.window.display, title), 60_000, 200);
  assert.ok(id, `the dialog "${title}" opens`);
  pressKeysInWindow(rig.window.display, id, [key]);
  await waitFor(() => (nativeDialogWindow(rig.window.display, title) === id ? "" : "gone"), 20_000, 200);
}

// The page's list as the panel shows it, one [id, state] per card.
async function cards() {
  return page(`return [...document.querySelectorAll("#localActionQueue .local-action-request")].map((card) => card.className);`);
}

async function prepare(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, false, JSON.stringify(result));
  return result.structuredContent;
}

async function decide(attribute, id, title, key = "Return") {
  await click(`[${attribute}="${id}"]`);
  await answerDialog(title, key);
}

describe("action lane in the window", () => {
  test("prepared by the client, decided in the panel, recorded in the ledger", async () => {
    await click("#scanBtn");
    await waitForText("statusText", /^Scan termin/);
    await click("#checkBtn");
    await waitForText("statusText", "Diagnostic Kelvanor chargé");
    await page('window.__KELVANOR_TEST__.setWorkspaceTab("workflows"); window.__KELVANOR_TEST__.generateFinalTarveloReport();');
    await click("#generateCapabilityPassportBtn");
    await waitForText("localActionLaneState", "désactivée");

    // Declined consent first: no lane, nothing listening.
    await click("#startLocalActionLaneBtn");
    await answerDialog(TITLES.start, "Escape");
    await waitForText("statusText", "Ouverture de la Local Action Lane annulée. Aucun port ni jeton créé.");
    await click("#startLocalActionLaneBtn");
    await answerDialog(TITLES.start);
    await waitForText("statusText", "Local Action Lane active pour 15 minutes");
    await waitForText("localActionLaneState", /^active · 1[45] min$/);

    // The user hands the client its configuration and, separately, the token.
    await userClick("#copyLocalActionConfigBtn");
    await waitForText("statusText", "Configuration Action Lane copiée sans secret");
    const config = await readClipboard();
    const url = /url = "(http:\/\/127\.0\.0\.1:\d+\/mcp)"/.exec(config)?.[1];
    assert.ok(url, config);
    await userClick("#copyLocalActionTokenBtn");
    await waitForText("statusText", "Jeton Action Lane copié · secret éphémère");
    const token = await readClipboard();
    assert.match(token, /^[0-9a-f]{64}$/);

    client = new Client({ name: "kelvanor-lane-journey", version: "1.0.0" });
    await client.connect(new StreamableHTTPClientTransport(new URL(url), { requestInit: { headers: { Authorization: `Bearer ${token}` } } }));
    const install = await prepare("kelvanor_prepare_model_install", { model: "qwen3:1.7b" });
    const exported = await prepare("kelvanor_prepare_report_export", {});
    const refused = await prepare("kelvanor_prepare_benchmark", { model: "qwen3:0.6b" });
    const benchmark = await prepare("kelvanor_prepare_benchmark", { model: "qwen3:0.6b" });
    for (const view of [install, exported, refused, benchmark]) assert.equal(view.state, "awaiting_human");

    // The 2-second poll brings the four cards, newest first.
    await waitFor(async () => ((await cards()).length === 4 ? true : null), 20_000, 200);
    assert.deepEqual(await cards(), Array(4).fill("local-action-request awaiting_human"));
    // Each card names the client that asked, from its own MCP initialize.
    const askers = await page(`return [...document.querySelectorAll("#localActionQueue .local-action-request > span:first-of-type")].map((line) => line.textContent);`);
    assert.deepEqual(askers, [benchmark, refused, exported, install].map((view) => `kelvanor-lane-journey · ${view.request_id}`));

    await decide("data-local-action-reject", refused.request_id, TITLES.reject);
    await waitForText("statusText", "Demande refusée et reçu ajouté au Ledger");

    // Approve, then a declined last dialog leaves the capability unspent.
    await decide("data-local-action-approve", exported.request_id, TITLES.approve);
    await waitForText("statusText", "Plan autorisé par le dialogue système pendant 2 minutes · pas encore exécuté");
    await decide("data-local-action-execute", exported.request_id, TITLES.execute, "Escape");
    await waitForText("statusText", /^Exécution locale non confirmée : /);
    await decide("data-local-action-execute", exported.request_id, TITLES.execute);
    await waitForText("statusText", "Rapport exporte par la Local Action Lane.");
    assert.equal((await client.callTool({ name: "kelvanor_get_action_request", arguments: { request_id: exported.request_id } })).structuredContent.state, "completed");

    await decide("data-local-action-approve", install.request_id, TITLES.approve);
    await waitForText("statusText", "Plan autorisé par le dialogue système pendant 2 minutes · pas encore exécuté");
    await decide("data-local-action-execute", install.request_id, TITLES.execute);
    await waitForText("statusText", "Modele installe par la Local Action Lane.", 120_000);
    assert.ok(readFileSync(join(rig.home.root, "bin", "models.txt"), "utf8").includes("qwen3:1.7b"));

    // The install's rescan made the snapshot stale, which ended the lane:
    // the last request needs a new snapshot and a new lane, and so a new
    // client session. The install's card stays where the user pressed, and
    // its client still reads how it ended.
    await waitForText("localActionLaneState", "instantané requis");
    assert.deepEqual(await cards(), ["local-action-request completed"]);
    await waitForText("localActionQueue", /Voie d'action fermée après cette action · son client MCP peut encore lire ce résultat final pendant 2 min\.$/);
    const installed = await client.callTool({ name: "kelvanor_get_action_request", arguments: { request_id: install.request_id } });
    assert.equal(installed.structuredContent.state, "completed");
    await client.close();
    await click("#generateCapabilityPassportBtn");
    await waitForText("localActionLaneState", "désactivée");
    // The read-only bridge, opened on the same snapshot.
    await click("#startLocalCapabilityBridgeBtn");
    await answerDialog(TITLES.bridge);
    await waitForText("statusText", "Serveur MCP local actif pour 15 minutes");
    const bridgeUrl = /http:\/\/127\.0\.0\.1:\d+/.exec(await textOf("localCapabilityBridgeBox"))?.[0];
    assert.ok(bridgeUrl, await textOf("localCapabilityBridgeBox"));
    await click("#startLocalActionLaneBtn");
    await answerDialog(TITLES.start);
    await waitForText("statusText", "Local Action Lane active pour 15 minutes");
    await userClick("#copyLocalActionConfigBtn");
    await waitForText("statusText", "Configuration Action Lane copiée sans secret");
    const secondUrl = /url = "(http:\/\/127\.0\.0\.1:\d+\/mcp)"/.exec(
      await readClipboard(),
    )?.[1];
    await userClick("#copyLocalActionTokenBtn");
    await waitForText("statusText", "Jeton Action Lane copié · secret éphémère");
    const secondToken = await readClipboard();
    client = new Client({ name: "kelvanor-lane-journey", version: "1.0.0" });
    const notices = [];
    client.setNotificationHandler(LoggingMessageNotificationSchema, (notification) => notices.push(notification.params));
    await client.connect(
      new StreamableHTTPClientTransport(new URL(secondUrl), { requestInit: { headers: { Authorization: `Bearer ${secondToken}` } } }),
    );
    const measured = await prepare("kelvanor_prepare_benchmark", { model: "qwen3:0.6b" });
    await waitFor(async () => ((await cards()).length === 1 ? true : null), 20_000, 200);
    await decide("data-local-action-approve", measured.request_id, TITLES.approve);
    await waitForText("statusText", "Plan autorisé par le dialogue système pendant 2 minutes · pas encore exécuté");
    // The model takes a while to answer: meanwhile the status line says what
    // runs and for how long.
    rig.fake.hold.chatMs = 6000;
    await decide("data-local-action-execute", measured.request_id, TITLES.execute);
    await waitForText("statusText", /^Benchmark de qwen3:0\.6b en cours dans la Local Action Lane · [2-9] s$/, 20_000);
    await waitForText("statusText", "Benchmark Local Action Lane termine.", 120_000);
    rig.fake.hold.chatMs = 0;
    // The measurement is the page's current benchmark, and the lane is over
    // for the page; its card stays with the result.
    await waitForText("localActionLaneState", "instantané requis");
    assert.deepEqual(await cards(), ["local-action-request completed"]);
    assert.match(await textOf("localActionQueue"), /tok\/s · .+ ms/);
    assert.match(await textOf("benchmarkResult"), /qwen3:0\.6b/);
    assert.ok(rig.fake.chatBodies.some((body) => JSON.parse(body).model === "qwen3:0.6b"));

    // The agent reads the final state, told first that the lane closes; it
    // can prepare nothing more.
    const final = await client.callTool({ name: "kelvanor_get_action_request", arguments: { request_id: measured.request_id } });
    assert.equal(final.structuredContent.state, "completed");
    assert.equal(notices.at(-1)?.data?.event, "lane_closing");
    assert.equal(notices.at(-1).data.request.request_id, measured.request_id);
    assert.equal(notices.at(-1).data.request.state, "completed");
    await assert.rejects(client.callTool({ name: "kelvanor_prepare_report_export", arguments: {} }), /Action Lane en fermeture/);
    await client.close();
    client = null;

    // The bridge goes on until the user stops it.
    await waitForText("localCapabilityBridgeState", /^active · \d+ min$/);
    assert.match(await textOf("localCapabilityBridgeBox"), /Instantané servi antérieur à la dernière action locale/);
    assert.equal((await fetch(`${bridgeUrl}/v1/health`)).status, 200);
    await click("#stopLocalCapabilityBridgeBtn");
    await waitForText("statusText", "Serveur MCP local arrêté");

    // The file: the frozen report, byte for byte, under its frozen name, in
    // the data folder.
    const exports = readdirSync(join(appData(), "action-exports"));
    assert.equal(exports.length, 1);
    assert.match(exports[0], /^kelvanor-[a-z0-9_-]+-\d{14}\.md$/);
    const content = readFileSync(join(appData(), "action-exports", exports[0]));
    assert.equal(exports[0], exported.plan.target.filename);
    assert.equal(createHash("sha256").update(content).digest("hex"), exported.plan.target.content_sha256);

    // The ledger: one decision and three executions, each entry's claims
    // naming its request, final state and plan, the receipt itself not kept.
    const ledger = JSON.parse(readFileSync(join(appData(), "evidence-ledger-v1.json"), "utf8"));
    const claims = ledger.entries.map((entry) => [entry.event_type, entry.evidence.claims.request_id, entry.evidence.claims.state, entry.evidence.claims.plan_sha256]);
    assert.deepEqual(claims, [
      ["local_action_decision_recorded", refused.request_id, "rejected", refused.plan_sha256],
      ["local_action_execution_recorded", exported.request_id, "completed", exported.plan_sha256],
      ["local_action_execution_recorded", install.request_id, "completed", install.plan_sha256],
      ["local_action_execution_recorded", measured.request_id, "completed", measured.plan_sha256],
    ]);
    assert.equal(JSON.stringify(ledger).includes(token), false);
    // The ledger panel checked the same chain in the page.
    await waitForText("evidenceLedgerState", /^4 preuves · chaîne valide$/);
  });
});
