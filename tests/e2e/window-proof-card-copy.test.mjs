// "Copier la carte" in the real window under Xvfb, clicked with the X mouse
// (the web view lets a clipboard write through only inside a real click):
// after a measured benchmark of the fake Ollama, the readiness panel shows
// the card's buttons, and the click copies the card's text, pasted back here.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { freePort, waitFor } from "./support/webdriver.mjs";
import { clickInWindow, readClipboard } from "./support/window-input.mjs";

const CONSENT_TITLE = "Autoriser le benchmark local";

let rig;
before(async () => {
  const closed = await freePort();
  rig = await startOllamaWindow({ program: { installed: ["qwen3:0.6b"] }, env: { KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}` } });
});
after(async () => {
  await rig?.stop();
});

const page = (script, args) => rig.page(script, args);
const status = () => rig.textOf("statusText");

async function statusBecomes(wanted, timeoutMs = 60_000) {
  const seen = await waitFor(async () => ((await status()) === wanted ? wanted : ""), timeoutMs, 100);
  assert.ok(seen, await status());
}

describe("proof card copy in the window", () => {
  test("a real click copies the measured card", async () => {
    await page('document.getElementById("scanBtn").click();');
    assert.ok(await waitFor(async () => (await status()).startsWith("Scan termin"), 60_000), await status());
    await page(`
      window.__KELVANOR_TEST__.setWorkspaceTab("tests");
      document.getElementById("benchmarkModelInput").value = "qwen3:0.6b";
      document.getElementById("benchmarkBtn").click();`);
    const consent = await waitFor(() => nativeDialogWindow(rig.window.display, CONSENT_TITLE), 60_000, 200);
    assert.ok(consent, "the consent dialog opens");
    pressKeysInWindow(rig.window.display, consent, ["Return"]);
    await statusBecomes("Test réussi", 120_000);

    await page('window.__KELVANOR_TEST__.setWorkspaceTab("overview");');
    const shown = await waitFor(
      () => page('const b = document.getElementById("copyProofCardBtn"); return !b.hidden && !b.disabled;'),
      30_000,
      200,
    );
    assert.ok(shown, "the card's buttons are shown once the benchmark is measured");
    // The card is finalised when it is drawn; its digest line says when.
    assert.ok(await waitFor(async () => /^[0-9a-f]/.test(await rig.textOf("proofCardDigestText")), 30_000, 200));

    await clickInWindow(rig, "#copyProofCardBtn");
    await statusBecomes("Carte de preuve mesurée copiée", 20_000);
    const pasted = await readClipboard(rig, ".readiness-panel");
    assert.ok(pasted.includes("qwen3:0.6b"), pasted);
  });
});
