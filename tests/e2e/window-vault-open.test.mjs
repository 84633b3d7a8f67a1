// "Ouvrir dossier" of the vault export in the real window under Xvfb, with
// the desktop's opener (`xdg-open`) a stand-in first on the window's PATH:
// one that fails at once, as it does without a file manager, is said so with
// the folder's path to copy; one that hands over, or keeps running as a file
// manager may, still reads "Dossier vault ouvert".
import assert from "node:assert/strict";
import { chmodSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

let rig;
before(async () => {
  rig = await startOllamaWindow({ program: { installed: [] }, server: { installed: [] } });
});
after(async () => {
  await rig?.stop();
});

const page = (script, args) => rig.page(script, args);
const status = () => rig.textOf("statusText");
const statusOnceItIs = (accept, timeout = 20_000) =>
  waitFor(async () => {
    const text = await status();
    return accept(text) ? text : "";
  }, timeout);

function useOpener(script) {
  const opener = join(rig.home.root, "bin", "xdg-open");
  writeFileSync(opener, `#!/bin/sh\n${script}\n`);
  chmodSync(opener, 0o755);
}

const failure = () =>
  page(`const box = document.querySelector("#vaultResult .vault-open-failure");
    return box ? { text: box.textContent, path: box.querySelector("code")?.textContent ?? "",
      copy: box.querySelector("button")?.textContent ?? "" } : null;`);

async function openVault() {
  await page('document.getElementById("statusText").textContent = ""; document.getElementById("openVaultBtn").click();');
  return statusOnceItIs((text) => text !== "");
}

describe("Ouvrir dossier", () => {
  let exported = "";
  test("a vault is exported from a scan", async () => {
    await page('document.getElementById("scanBtn").click();');
    assert.ok(await statusOnceItIs((text) => text.startsWith("Scan termin"), 60_000), await status());
    // The note is made first: it enables the export.
    await page('window.__KELVANOR_TEST__.setWorkspaceTab("assistant"); document.getElementById("memoryBtn").click();');
    assert.equal(await statusOnceItIs((text) => text === "Journal Sarvolen prêt", 20_000), "Journal Sarvolen prêt");
    await page('document.getElementById("vaultBtn").click();');
    assert.equal(await statusOnceItIs((text) => text === "Vault Obsidian exporté" || text.startsWith("Impossible")), "Vault Obsidian exporté");
    exported = await page('return document.querySelector("#vaultResult strong").textContent;');
    assert.ok(exported.includes("obsidian-vaults"), exported);
  });

  test("an opener that fails at once is said so, with the path to copy", async () => {
    useOpener("exit 3");
    assert.equal(await openVault(), "Impossible d'ouvrir le dossier: xdg-open a echoue (code 3)");
    const shown = await failure();
    assert.ok(shown, "the failure is shown in the panel");
    assert.equal(shown.path, exported);
    assert.match(shown.text, /n'a pas pu être ouvert/);
    assert.equal(shown.copy, "Copier le chemin");
  });

  for (const [name, script] of [
    ["hands the folder over and ends", "exit 0"],
    ["keeps running, as a file manager may", "sleep 30"],
  ]) {
    test(`an opener that ${name} still reads "Dossier vault ouvert"`, async () => {
      useOpener(script);
      assert.equal(await openVault(), "Dossier vault ouvert");
      assert.equal(await failure(), null);
    });
  }
});
