// The commons panel in the real window under Xvfb: a standard benchmark
// measured through the fake Ollama, then prepare, approve, export (the file
// lands in the download folder, the server line says it stays local) and
// the local removal, reading the state badge and the network line at each
// step. Page confirmations are answered in the page; a declined one sends
// nothing. The maker's service, a loopback fake, hears nothing of it.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startFakeMaker } from "./support/fake-maker.mjs";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const CONSENT_TITLE = "Autoriser le benchmark local";
const LOCAL_ONLY = "Désactivé dans ce build candidat";

let rig;
let maker;
before(async () => {
  maker = await startFakeMaker({});
  rig = await startOllamaWindow({
    program: { installed: ["qwen3:0.6b"] },
    server: { answer: "La VRAM garde le modèle près du GPU." },
    env: { KELVANOR_SERVICE_URL: maker.origin },
  });
});
after(async () => {
  await rig?.stop();
  await maker?.stop();
});

const page = (script, args) => rig.page(script, args);
const textOf = (id) => rig.textOf(id);
const disabled = (id) => page("return document.getElementById(arguments[0]).disabled;", [id]);
const panel = async () => ({ badge: await textOf("benchmarkCommonsState"), network: await textOf("benchmarkCommonsNetworkState") });
const badgeBecomes = (badge, timeout = 20_000) => waitFor(async () => (await textOf("benchmarkCommonsState")) === badge, timeout);
// The panel redraws from the refreshed status before the action's own line
// is written, so the line is waited for once the badge has changed.
const statusBecomes = (text, timeout = 20_000) => waitFor(async () => (await textOf("statusText")) === text, timeout);
// Page confirmations answer `accept`; their texts are kept in the page.
const answerConfirmations = (accept) =>
  page("const accept = arguments[0]; window.__asked = window.__asked || []; window.confirm = (text) => { window.__asked.push(text); return accept; };", [accept]);
const asked = () => page("return window.__asked || [];");

describe("commons panel in the window", () => {
  test("after a scan, the panel asks for a standard measurement", async () => {
    await page('document.getElementById("scanBtn").click();');
    assert.ok(await waitFor(async () => (await textOf("statusText")).startsWith("Scan termin"), 30_000), await textOf("statusText"));
    assert.ok(await badgeBecomes("mesure standard requise"), JSON.stringify(await panel()));
    assert.equal(await textOf("benchmarkCommonsNetworkState"), LOCAL_ONLY);
    assert.equal(await disabled("prepareBenchmarkCommonsBtn"), true);
    assert.deepEqual(await page("return window.__KELVANOR_TEST__.setBenchmarkCommonsNetworkConsent(true);"), {
      consentDisabled: true,
      submitDisabled: true,
    });
    assert.equal(await page('return document.getElementById("benchmarkCommonsNetworkConsent").checked;'), false);
  });

  test("the standard test is prepared and measured through the API", async () => {
    await page('window.__KELVANOR_TEST__.setWorkspaceTab("tests"); document.getElementById("prepareBenchmarkCommonsTestBtn").click();');
    assert.equal(await textOf("statusText"), "Test standard préparé pour qwen3:0.6b. Relis puis lance le benchmark.");
    assert.equal(await page('return document.getElementById("benchmarkPromptInput").value;'), "Pourquoi la VRAM est importante pour un LLM local ?");
    await page('document.getElementById("benchmarkBtn").click();');
    const id = await waitFor(() => nativeDialogWindow(rig.window.display, CONSENT_TITLE), 60_000, 200);
    assert.ok(id, "the benchmark's native consent opens");
    pressKeysInWindow(rig.window.display, id, ["Return"]);
    assert.ok(await waitFor(async () => (await textOf("statusText")) === "Test réussi", 60_000), await textOf("statusText"));
    assert.ok(await badgeBecomes("prêt à préparer"), JSON.stringify(await panel()));
    assert.equal(await textOf("benchmarkCommonsNetworkState"), LOCAL_ONLY);
    assert.match(await textOf("benchmarkCommonsBox"), /qwen3:0\.6b · [\d.]+ tok\/s mesurés/);
  });

  test("prepare shows the frozen document, and approval waits for the review box", async () => {
    await page('document.getElementById("prepareBenchmarkCommonsBtn").click();');
    assert.ok(await badgeBecomes("aperçu à vérifier"), await textOf("statusText"));
    assert.ok(await statusBecomes("Aperçu pseudonymisé prêt. Vérifie-le avant d'autoriser."), await textOf("statusText"));
    assert.equal(await textOf("benchmarkCommonsNetworkState"), LOCAL_ONLY);
    const box = await textOf("benchmarkCommonsBox");
    assert.ok(box.startsWith("Aperçu figé, aucun envoi"), box);
    assert.ok(box.includes("qwen3:0.6b"), box);
    assert.equal(await disabled("approveBenchmarkCommonsBtn"), true);
    assert.equal(await disabled("prepareBenchmarkCommonsBtn"), true);
    assert.equal(await disabled("benchmarkCommonsDestination"), true);

    await page('document.getElementById("benchmarkCommonsConsent").click();');
    assert.equal(await disabled("approveBenchmarkCommonsBtn"), false);
  });

  test("a declined approval sends nothing; an accepted one opens the two minutes", async () => {
    await answerConfirmations(false);
    await page('document.getElementById("approveBenchmarkCommonsBtn").click();');
    assert.equal((await asked()).length, 1);
    assert.match((await asked())[0], /^Autoriser cet export pendant 2 minutes \?\n\nqwen3:0\.6b · [\d.]+ tok\/s\nSHA-256 [0-9a-f]{64}\n\nAucune donnée ne sera envoyée\.$/);
    assert.equal(await textOf("benchmarkCommonsState"), "aperçu à vérifier");

    await answerConfirmations(true);
    await page('document.getElementById("approveBenchmarkCommonsBtn").click();');
    assert.ok(await badgeBecomes("autorisé · 2 min"), await textOf("statusText"));
    assert.ok(await statusBecomes("Export autorisé pour 2 minutes. Un second clic reste nécessaire."), await textOf("statusText"));
    assert.equal(await textOf("benchmarkCommonsNetworkState"), LOCAL_ONLY);
    assert.ok((await textOf("benchmarkCommonsBox")).startsWith("Export autorisé, second clic requis"));
    assert.equal(await disabled("exportBenchmarkCommonsBtn"), false);
  });

  let filename = "";
  let id = "";
  test("the export lands in the download folder and its server line says it stays local", async () => {
    await page('document.getElementById("exportBenchmarkCommonsBtn").click();');
    assert.ok(await badgeBecomes("export local"), await textOf("statusText"));
    assert.ok(await waitFor(async () => (await textOf("statusText")).startsWith("Contribution exportée"), 20_000), await textOf("statusText"));
    const status = await textOf("statusText");
    const named = /^Contribution exportée : (kelvanor-benchmark-contribution-(bc-[0-9a-f]{24})\.json)$/.exec(status);
    assert.ok(named, status);
    [, filename, id] = named;
    // The question asked before the export names the file that was written.
    assert.equal((await asked()).at(-1), `Exporter maintenant ${filename} ?\n\nAucun envoi réseau ne sera effectué.`);
    assert.equal(await textOf("benchmarkCommonsNetworkState"), LOCAL_ONLY);
    const box = await textOf("benchmarkCommonsBox");
    assert.ok(box.includes(`Fichier : ${filename} · destination downloads.`), box);
    assert.ok(box.includes("Serveur : aucune soumission. Le fichier reste strictement local."), box);
    assert.equal(await disabled("revokeBenchmarkCommonsBtn"), false);
    assert.equal(await disabled("revokeBenchmarkCommonsRemoteBtn"), true);
    assert.equal(await disabled("prepareBenchmarkCommonsBtn"), true);
    const file = join(rig.home.root, "Downloads", "Kelvanor", filename);
    assert.ok(existsSync(file));
    assert.equal(JSON.parse(readFileSync(file, "utf8")).contribution_id, id);
  });

  test("the local removal deletes the file and brings the panel back to ready", async () => {
    await page('document.getElementById("revokeBenchmarkCommonsBtn").click();');
    assert.ok(await badgeBecomes("prêt à préparer"), await textOf("statusText"));
    assert.ok(await statusBecomes("Export retiré et révocation locale enregistrée"), await textOf("statusText"));
    assert.equal(await textOf("benchmarkCommonsNetworkState"), LOCAL_ONLY);
    assert.equal((await asked()).at(-1), `Retirer l'export local ${id} ?\n\nLe fichier local sera supprimé s'il existe. Une révocation locale sera conservée.`);
    assert.equal(existsSync(join(rig.home.root, "Downloads", "Kelvanor", filename)), false);
    assert.equal(maker.requests.filter((request) => request.key.includes("benchmark-commons")).length, 0);
  });
});
