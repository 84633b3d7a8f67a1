// The read-only capability bridge from its panel, in the real window under
// Xvfb: after the real scan, "Préparer et démarrer" prepares the passport and
// asks through the GTK dialog in the same click (declined: nothing opens);
// accepted, an MCP client on the official SDK, given the configuration and
// the token copied with real clicks, lists the eight tools and reads the
// passport the page built; "Arrêter" closes the server.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { freePort, waitFor } from "./support/webdriver.mjs";
import { clickInWindow, readClipboard } from "./support/window-input.mjs";
import { LOCAL_MCP_TOOL_NAMES } from "../../src/app/constants.js";

const START_TITLE = "Ouvrir le serveur MCP local";
const PANEL = ".local-capability-bridge-panel";

let rig;
let client;
// The maker's service is unreachable: the bridge needs only the local scan.
before(async () => {
  const closed = await freePort();
  rig = await startOllamaWindow({ program: { installed: ["qwen3:0.6b"] }, env: { KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}` } });
});
after(async () => {
  await client?.close().catch(() => {});
  await rig?.stop();
});

const page = (script, args) => rig.page(script, args);
const click = (id) => page("document.getElementById(arguments[0]).click();", [id]);

async function waitForText(id, wanted, timeoutMs = 60_000) {
  const seen = await waitFor(async () => {
    const text = await rig.textOf(id);
    return (typeof wanted === "string" ? text === wanted : wanted.test(text)) ? text : "";
  }, timeoutMs, 100);
  assert.ok(seen, `${id}: ${await rig.textOf(id)}`);
  return seen;
}

async function answerDialog(title, key) {
  const id = await waitFor(() => nativeDialogWindow(rig.window.display, title), 60_000, 200);
  assert.ok(id, `the dialog "${title}" opens`);
  pressKeysInWindow(rig.window.display, id, [key]);
  await waitFor(() => (nativeDialogWindow(rig.window.display, title) === id ? "" : "gone"), 20_000, 200);
}

async function copied(selector, wanted) {
  await page('window.__KELVANOR_TEST__.setWorkspaceTab("workflows"); window.__KELVANOR_TEST__.setWorkspaceSection("workflows", arguments[0]);', [PANEL]);
  await clickInWindow(rig, selector);
  await waitForText("statusText", wanted);
  return readClipboard(rig, PANEL);
}

describe("capability bridge in the window", () => {
  test("prepared and started from its panel, listed by a client, stopped", async () => {
    await click("scanBtn");
    await waitForText("statusText", /^Scan termin/);
    await page('window.__KELVANOR_TEST__.setWorkspaceSection("workflows", arguments[0]);', [PANEL]);
    await waitForText("localCapabilityBridgeState", "prête à préparer");

    // One click prepares the passport and asks; declined, nothing opens.
    await click("startLocalCapabilityBridgeBtn");
    await answerDialog(START_TITLE, "Escape");
    await waitForText("statusText", "Serveur MCP local non ouvert : autorisation système annulée");
    assert.equal(await rig.textOf("capabilityPassportState"), "cohérence vérifiée");
    await waitForText("localCapabilityBridgeState", /^(?!active)/);

    // Again with the passport already current: accepted.
    await click("startLocalCapabilityBridgeBtn");
    await answerDialog(START_TITLE, "Return");
    await waitForText("statusText", "Serveur MCP local actif pour 15 minutes");
    await waitForText("localCapabilityBridgeState", /^active · 1[45] min$/);

    const config = await copied("#copyLocalCapabilityClientConfigBtn", "Configuration Codex copiée · aucun secret inclus");
    const url = /url = "(http:\/\/127\.0\.0\.1:\d+\/mcp)"/.exec(config)?.[1];
    assert.ok(url, config);
    const token = await copied("#copyLocalCapabilityTokenBtn", "Jeton MCP copié · secret temporaire valable 15 minutes maximum");
    assert.match(token, /^[0-9a-f]{64}$/);

    client = new Client({ name: "kelvanor-bridge-journey", version: "1.0.0" });
    await client.connect(new StreamableHTTPClientTransport(new URL(url), { requestInit: { headers: { Authorization: `Bearer ${token}` } } }));
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((tool) => tool.name), LOCAL_MCP_TOOL_NAMES);
    const passport = (await client.callTool({ name: "kelvanor_get_capability_passport", arguments: {} })).structuredContent;
    assert.equal(passport.assurance.backend_rederived, false);
    assert.equal(passport.document_kind, "capability_snapshot");
    await client.close();
    client = null;

    await click("stopLocalCapabilityBridgeBtn");
    await waitForText("statusText", "Serveur MCP local arrêté");
    await waitForText("localCapabilityBridgeState", /^(?!active)/);
    await assert.rejects(fetch(url, { method: "POST", headers: { Authorization: `Bearer ${token}` }, body: "{}" }));
  });
});
