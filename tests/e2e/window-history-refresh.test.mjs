// "Actualiser catalogue" of the local history in the real window under Xvfb,
// against the fake maker's service: with the service gone the refresh says
// it failed and why, in the status line and in the account panel, saves no
// snapshot and shows no comparison; with the service back the same refresh
// saves a second snapshot holding the new verdict and shows what changed.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startFakeMaker } from "./support/fake-maker.mjs";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const offer = (name, ollama) => ({ name, params: "", kind: "text", ollama, use_case: "", reason: "" });
const verdict = (score, models) => ({
  compatibility: { score, catalog_version: `catalogue-${score}`, summary: "Machine de test.", upgrades: [], blocked_next: [], model_recommendations: models },
});
const FIRST = verdict(70, [offer("Qwen3", "qwen3:0.6b")]);
const LATER = verdict(82, [offer("Qwen3", "qwen3:0.6b"), offer("Hermes 3", "hermes3:8b")]);
const CHECK = "POST /api/compatibility/check";

let maker;
let rig;
const routes = { [CHECK]: { body: FIRST } };
before(async () => {
  maker = await startFakeMaker(routes);
  rig = await startOllamaWindow({ program: { installed: ["qwen3:0.6b"] }, env: { KELVANOR_SERVICE_URL: maker.origin } });
});
after(async () => {
  await rig?.stop();
  await maker?.stop();
});

const page = (script, args) => rig.page(script, args);
const textOf = (id) => rig.textOf(id);
const stored = () => JSON.parse(readFileSync(join(rig.home.env.XDG_DATA_HOME, "fr.kelvanor.localtarvelo", "snapshots.json"), "utf8"));
const status = () => page('const line = document.getElementById("statusText"); return { text: line.textContent, tone: line.className };');
const statusOnceItIs = (accept, timeout = 60_000) =>
  waitFor(async () => {
    const seen = await status();
    return accept(seen.text) ? seen : null;
  }, timeout);
const checks = () => maker.requests.filter((request) => request.key === CHECK).length;

async function refreshNewest() {
  await page('window.__KELVANOR_TEST__.setWorkspaceTab("account"); document.querySelector("[data-refresh-snapshot]").click();');
}

describe("catalogue refresh of a saved diagnosis", () => {
  test("an analysis with the service up is saved once", async () => {
    await page('document.getElementById("prepareBtn").click();');
    assert.ok(await statusOnceItIs((text) => text.startsWith("Analyse prête")), (await status()).text);
    await page('document.getElementById("saveDecisionPackBtn").click();');
    assert.ok(await statusOnceItIs((text) => text.startsWith("Diagnostic sauvegardé")), (await status()).text);
    assert.equal(stored().length, 1);
    assert.equal(stored()[0].compatibility.compatibility.score, 70);
  });

  test("the empty history's hint names a button the user can see", async () => {
    const hint = await page('return document.querySelector(".history-panel .panel-hint").textContent;');
    assert.match(hint, /« Sauver » de Machine → Résumé à partager/);
    const seen = await page(`window.__KELVANOR_TEST__.setWorkspaceTab("machine");
      window.__KELVANOR_TEST__.setWorkspaceSection("machine", ".decision-panel");
      const button = document.getElementById("saveDecisionPackBtn");
      const rect = button.getBoundingClientRect();
      return { text: button.textContent, shown: rect.width > 0 && rect.height > 0, header: document.getElementById("saveBtn").getClientRects().length };`);
    assert.deepEqual(seen, { text: "Sauver", shown: true, header: 0 });
  });

  test("with the service gone, the refresh keeps its failure in view and saves nothing", async () => {
    routes[CHECK] = { drop: true };
    const asked = checks();
    await refreshNewest();
    const seen = await statusOnceItIs((text) => text.startsWith("Actualisation catalogue impossible") || text.startsWith("Snapshot actualisé"));
    assert.ok(seen, (await status()).text);
    assert.equal(checks(), asked + 1, "the refresh asked the service");
    assert.equal(seen.tone, "bad");
    assert.match(seen.text, /Impossible de contacter Kelvanor/);
    const panel = await textOf("syncResult");
    assert.equal(panel, seen.text, "the account panel says the same");
    assert.equal(stored().length, 1, "no snapshot without a verdict");
    assert.equal(await page('return document.getElementById("memoryText").value;'), "", "no comparison");
    // Nothing comes later to overwrite the failure with a success.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.deepEqual(await status(), seen);
  });

  test("with the service back, the same refresh saves the new verdict and shows the change", async () => {
    routes[CHECK] = { body: LATER };
    await refreshNewest();
    const seen = await statusOnceItIs((text) => text === "Snapshot actualisé avec le catalogue actuel" || text.startsWith("Actualisation catalogue impossible"));
    assert.equal(seen?.text, "Snapshot actualisé avec le catalogue actuel", (await status()).text);
    assert.equal(seen.tone, "ok");
    const list = stored();
    assert.equal(list.length, 2);
    assert.equal(list[0].compatibility.compatibility.score, 82);
    assert.equal(list[1].compatibility.compatibility.score, 70, "the old snapshot stays as it was");
    const panel = await textOf("syncResult");
    assert.match(panel, /Score: 70\/100 -> 82\/100/);
    assert.match(panel, /Nouveaux modèles: Hermes 3/);
    assert.match(await page('return document.getElementById("memoryText").value;'), /^# Actualisation catalogue Kelvanor/);
  });
});
