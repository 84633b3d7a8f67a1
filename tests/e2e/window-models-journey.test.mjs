// The model road in the real window under Xvfb, against a fake Ollama (HTTP
// server and command-line program on a private PATH): a pull shows its
// progress folded in the console, the benchmark waits for the native consent
// dialog (declined, then accepted), the chat answers from the model, and the
// measured run, stamped with its proof, stays in the page's history after a
// reload; its proof card downloads into the download folder.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const artifacts = process.env.KELVANOR_ARTIFACTS;
const CONSENT_TITLE = "Autoriser le benchmark local";

let rig;
before(async () => {
  rig = await startOllamaWindow({
    program: { installed: [], pullDelayMs: 250 },
    server: { answer: "<b>Réponse</b> du modèle local." },
  });
});
after(async () => {
  await rig?.stop();
});

const page = (script, args) => rig.page(script, args);
const textOf = (id) => rig.textOf(id);

// The driver's own screenshot does not answer under Xvfb without
// compositing, so the X display itself is captured.
async function screenshot(name, tab, selector, focus) {
  if (!artifacts) return;
  await page("window.__KELVANOR_TEST__.setWorkspaceSection(arguments[0], arguments[1]);", [tab, selector]);
  await new Promise((resolve) => setTimeout(resolve, 300));
  await page("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", [focus]);
  await new Promise((resolve) => setTimeout(resolve, 300));
  mkdirSync(artifacts, { recursive: true });
  execFileSync("import", ["-display", rig.window.display, "-window", "root", join(artifacts, name)], { timeout: 30_000 });
}

const consentWindow = () => nativeDialogWindow(rig.window.display, CONSENT_TITLE);
const answerConsent = (id, keys) => pressKeysInWindow(rig.window.display, id, keys);

describe("model road in the window", () => {
  test("a scan finds the fake runtime with no model", async () => {
    await page('document.getElementById("scanBtn").click();');
    const scanned = await waitFor(async () => (await textOf("statusText")).startsWith("Scan termin"), 30_000);
    assert.ok(scanned, await textOf("statusText"));
  });

  test("the benchmark of a missing model pulls it first, with progress folded in the console", async () => {
    await page(`
      window.__KELVANOR_TEST__.setWorkspaceTab("tests");
      document.getElementById("benchmarkModelInput").value = "qwen3:0.6b";
      document.getElementById("benchmarkBtn").click();`);
    const midway = await waitFor(async () => {
      const text = await textOf("operationConsole");
      return /pulling 3d0b790534fe: [5-9]0 %/.test(text) ? text : "";
    }, 30_000, 50);
    assert.ok(midway, "progress lines arrive while the pull runs");
    assert.equal(midway.split("\n").filter((line) => line.includes("pulling 3d0b790534fe")).length, 1, midway);
    assert.equal(await page('return document.getElementById("cancelOperationPanelBtn").disabled;'), false);
  });

  test("a declined consent is a cancellation that records nothing", async () => {
    const id = await waitFor(consentWindow, 60_000, 200);
    assert.ok(id, "the consent dialog opens after the pull");
    assert.equal(await textOf("benchmarkResult"), "En attente de la confirmation système native...");
    answerConsent(id, ["Escape"]);
    const status = await waitFor(async () => {
      const text = await textOf("statusText");
      return text.includes("annulé") ? text : "";
    }, 20_000);
    assert.equal(status, "Benchmark annulé dans la boîte de dialogue système");
    assert.equal(rig.fake.chatBodies.length, 0);
  });

  test("an accepted consent measures the model through the API", async () => {
    await page('document.getElementById("benchmarkBtn").click();');
    const id = await waitFor(consentWindow, 30_000, 200);
    assert.ok(id, "the consent dialog opens again");
    // The confirm button holds the dialog's first focus.
    answerConsent(id, ["Return"]);
    const status = await waitFor(async () => {
      const text = await textOf("statusText");
      return text.startsWith("Test") || text.includes("annulé") ? text : "";
    }, 60_000);
    assert.equal(status, "Test réussi");
    const card = await textOf("benchmarkResult");
    assert.ok(card.includes("Test réussi - qwen3:0.6b"), card);
    assert.ok(card.includes("Méthode : Mesuré par Ollama API"), card);
    assert.ok(rig.fake.chatBodies.length >= 1);
    await screenshot("window-models-benchmark.png", "tests", ".benchmark-panel", "#benchmarkResult");
    await screenshot("window-models-operation.png", "tests", ".operation-panel", "#operationConsole");
  });

  test("the measured result is stamped with its proof, and its card downloads into the download folder", async () => {
    const stored = await page('return JSON.parse(localStorage.getItem("kelvanor.localTarvelo.benchmarkHistory.v1"))[0];');
    assert.equal(stored.benchmark_protocol_v2.schema, "kelvanor.benchmark_protocol.v2");
    assert.match(stored.prompt_sha256, /^[0-9a-f]{64}$/);
    assert.equal(stored.proof_card_v1.schema, "kelvanor.proof_card.v1");
    assert.equal(stored.proof_card_v1.model.ref, "qwen3:0.6b");

    // The readiness panel that enables this button is drawn elsewhere; the
    // download road behind it is the one under test.
    await page('const button = document.getElementById("downloadProofCardBtn"); button.disabled = false; button.click();');
    const folder = join(rig.home.root, "Downloads");
    const file = join(folder, "kelvanor-proof-card-qwen3-0.6b.json");
    const saved = await waitFor(() => (existsSync(file) ? readFileSync(file, "utf8") : ""), 20_000);
    assert.ok(saved, await textOf("statusText"));
    // The shell then says where it saved the file.
    const said = await waitFor(async () => ((await textOf("statusText")).startsWith("Fichier enregistré : ") ? "yes" : ""), 10_000);
    assert.ok(said, await textOf("statusText"));
    const card = JSON.parse(saved);
    assert.equal(card.integrity.algorithm, "SHA-256");
    assert.match(card.integrity.digest, /^[0-9a-f]{64}$/);
    assert.ok(saved.endsWith("}\n"));
  });

  test("the chat answer arrives as text", async () => {
    await page(`
      window.__KELVANOR_TEST__.setWorkspaceTab("assistant");
      document.getElementById("chatModelInput").value = "qwen3:0.6b";
      document.getElementById("chatPromptInput").value = "Que peut faire ce PC ?";
      document.getElementById("chatSendBtn").click();`);
    const status = await waitFor(async () => {
      const text = await textOf("statusText");
      return text.startsWith("Réponse locale") || text.includes("Ollama") ? text : "";
    }, 60_000);
    assert.equal(status, "Réponse locale reçue");
    const card = await textOf("chatResult");
    assert.ok(card.includes("<b>Réponse</b> du modèle local."), card);
    assert.equal(await page('return document.querySelector("#chatResult b") === null;'), true);
    const sent = JSON.parse(rig.fake.chatBodies.at(-1));
    assert.ok(JSON.stringify(sent).includes("Que peut faire ce PC ?"));
    await screenshot("window-models-chat.png", "assistant", ".chat-panel", "#chatResult");
  });

  test("the measured run, and only it, is in the history, which survives a reload", async () => {
    const history = async () => ({ state: await textOf("benchmarkHistoryState"), box: await textOf("benchmarkHistoryBox") });
    const shown = await history();
    assert.equal(shown.state, "1 récent", "the declined consent is not kept");
    assert.ok(shown.box.includes("Meilleur local · qwen3:0.6b"), shown.box);
    const address = await rig.window.session.url();
    await rig.window.session.navigate(address);
    const reloaded = await waitFor(async () => {
      const now = await history();
      return now.state === "1 récent" ? now : null;
    }, 30_000);
    assert.ok(reloaded, "the stored history is drawn again after the reload");
    assert.ok(reloaded.box.includes("Meilleur local · qwen3:0.6b"), reloaded.box);
  });
});
