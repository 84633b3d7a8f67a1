// The real window under Xvfb against an Ollama that answers without usable
// data (an empty answer counted in tokens, timed in microseconds), then with
// its server stopped: the benchmark is a failed measure, never a success, and
// a stopped server is said as such, with how to start it, in the benchmark,
// the chat and the top bar.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { stopFakeOllamaServer } from "./support/fake-ollama.mjs";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const SILENT = "Ollama ne répond pas : démarre-le (« ollama serve » dans un terminal, ou l'application Ollama), puis relance.";

let rig;
before(async () => {
  rig = await startOllamaWindow({
    program: { installed: ["qwen3:0.6b"] },
    server: { answer: "", replyFields: { eval_count: 1551, eval_duration: 1000, total_duration: 3_000_000 } },
  });
});
after(async () => {
  await rig?.stop();
});

const page = (script, args) => rig.page(script, args);
const textOf = (id) => rig.textOf(id);
const statusSettled = (ready) =>
  waitFor(async () => {
    const text = await textOf("statusText");
    return ready(text) ? text : "";
  }, 60_000);

describe("an Ollama that answers nothing usable, then not at all", () => {
  test("a scan finds the model", async () => {
    await page('document.getElementById("scanBtn").click();');
    assert.ok(await statusSettled((text) => text.startsWith("Scan termin")), await textOf("statusText"));
  });

  test("an empty answer at millions of tokens per second is a failed measure", async () => {
    await page(`document.getElementById("benchmarkModelInput").value = "qwen3:0.6b";
      document.getElementById("benchmarkBtn").click();`);
    const id = await waitFor(() => nativeDialogWindow(rig.window.display, "Autoriser le benchmark local"), 30_000, 200);
    assert.ok(id, "the consent dialog opens");
    pressKeysInWindow(rig.window.display, id, ["Return"]);
    const status = await statusSettled((text) => text.startsWith("Test"));
    assert.equal(status, "Test terminé avec erreur");
    const card = await textOf("benchmarkResult");
    assert.ok(card.includes("Mesure inutilisable : le modèle n'a renvoyé aucun jeton de sortie."), card);
    assert.equal(card.includes("Test réussi"), false, card);
    const stored = await page('return JSON.parse(localStorage.getItem("kelvanor.localTarvelo.benchmarkHistory.v1"))[0];');
    assert.equal(stored.success, false);
    assert.equal(stored.estimated_tokens_per_second, 0);
  });

  test("a stopped server is said with how to start it, in the benchmark, the chat and the top bar", async () => {
    await rig.fake.close();
    rig.fake = null;
    stopFakeOllamaServer(join(rig.home.root, "bin"));
    assert.match(await textOf("topOllamaText"), /^Prêt/);

    await page('document.getElementById("benchmarkBtn").click();');
    assert.equal(await statusSettled((text) => text.startsWith("Ollama")), SILENT);
    assert.match(await textOf("topOllamaText"), /^Ollama ne répond pas/);

    await page(`document.getElementById("chatModelInput").value = "qwen3:0.6b";
      document.getElementById("chatPromptInput").value = "Bonjour ?";
      document.getElementById("chatSendBtn").click();`);
    const answer = await waitFor(async () => {
      const text = await textOf("chatResult");
      return text.includes("Réponse avec erreur") ? text : "";
    }, 60_000);
    assert.ok(answer.startsWith("Réponse avec erreur"), answer);
    assert.ok(answer.includes(`${SILENT} Détail : Error: could not connect to ollama app, is it running?`), answer);
    assert.equal(answer.includes("Mémoire candidate"), false, answer);
  });
});
