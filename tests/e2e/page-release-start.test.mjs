// The release side of the page inside a recording fake of the shell's page
// API: a refused desktop manifest is shown as unavailable (never as the demo
// manifest) and stops the chain, a failing release check and self-test show
// their fallback and KO row, and a scan has the recipe written (a word typed
// in the benchmark field, once).
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { fakeShell } from "./support/fake-shell.mjs";
import { testScan } from "./support/test-scan.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const SCAN = testScan();

async function openPage(answers) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  await page.addInitScript(fakeShell, { scan: SCAN, answers });
  await page.goto(server.url, { waitUntil: "load" });
  return { page, errors };
}

const names = (page) => page.evaluate(() => window.__fake.calls.map((call) => call.name));
const text = (page, id) => page.evaluate((wanted) => document.getElementById(wanted).textContent, id);
const waitText = (page, id, expected) =>
  page.waitForFunction(([wanted, value]) => document.getElementById(wanted).textContent === value, [id, expected]);

describe("start-up chain inside the window", () => {
  test("a refused desktop manifest reads as unavailable and asks for nothing more", async () => {
    const { page, errors } = await openPage({ fetch_desktop_manifest: "() => ({ ok: false, channel: 'demo' })" });
    try {
      await waitText(page, "desktopManifestText", "Manifeste desktop indisponible - mode local utilisable.");
      assert.equal(await text(page, "releaseTitle"), "Version 0.1.2 · vérification indisponible");
      const sent = await names(page);
      assert.ok(sent.includes("get_app_build_info") && sent.includes("fetch_desktop_manifest"));
      assert.equal(sent.includes("fetch_content_signals") || sent.includes("fetch_release_metadata"), false);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("a failing release check falls back to the download page; the self-test shows the KO row", async () => {
    const { page, errors } = await openPage({
      fetch_desktop_manifest: `() => ({ ok: true, current_version: "0.1.2", release_feed_url: "https://kelvanor.example/static/downloads/local-tarvelo/release.json", features: { sync_machine: true, feedback: true } })`,
      fetch_release_metadata: `() => { throw "Signature cryptographique de publication invalide."; }`,
    });
    try {
      await waitText(page, "releaseText", "Vérification en ligne indisponible. La page téléchargement reste accessible.");
      assert.equal(await text(page, "releaseTitle"), "Version 0.1.2 · vérification indisponible");
      await page.evaluate(() => document.getElementById("selfTestBtn").click());
      await waitText(page, "statusText", "Auto-test app avec alerte");
      const rows = await page.evaluate(() =>
        [...document.querySelectorAll("#selfTestResult .self-test-line")].map((row) => [row.className, row.textContent]),
      );
      assert.deepEqual(rows, [
        ["self-test-line ok", "OK · Manifesteversion 0.1.2"],
        ["self-test-line ok", "OK · Fonctions comptesync + feedback"],
        ["self-test-line ok", "OK · Contrat API/api/desktop/sync"],
        ["self-test-line bad", "KO · Release publiqueSignature cryptographique de publication invalide."],
        ["self-test-line ok", "OK · Token desktopnon connecté, pairing requis"],
        ["self-test-line ok", "OK · Scan chargépas encore lancé"],
      ]);
      assert.equal(await page.evaluate(() => document.getElementById("selfTestResult").className), "self-test-result bad");
      assert.equal(await page.evaluate(() => document.getElementById("selfTestBtn").disabled), false);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("recipe autosave", () => {
  test("nothing is written before a scan; after it, the recipe as pretty JSON with a final line feed", async () => {
    const { page, errors } = await openPage({});
    try {
      await page.waitForTimeout(1000);
      assert.deepEqual((await names(page)).filter((name) => name === "write_windows_recipe_file"), [], "nothing before a scan");
      await page.evaluate(() => document.getElementById("scanBtn").click());
      await page.waitForFunction(() => window.__fake.calls.some((call) => call.name === "write_windows_recipe_file"));
      const writes = await page.evaluate(() => window.__fake.calls.filter((call) => call.name === "write_windows_recipe_file"));
      const content = writes.at(-1).args.content;
      assert.equal(content.endsWith("}\n"), true);
      const recipe = JSON.parse(content);
      assert.deepEqual([recipe.ok, recipe.platform, recipe.app_version, recipe.release_channel], [false, "linux", "0.1.2", "rc"]);
      assert.equal(recipe.native_flow.scan, true);
      assert.match(recipe.notes, /^Recette incomplète : /);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  // The recipe quotes the comparison for the model in the benchmark field,
  // so each key queues the save again: the keys of one word end in one write.
  test("a model typed key by key in the benchmark field is written once, after the last key", async () => {
    const { page, errors } = await openPage({});
    const writes = async () => (await names(page)).filter((name) => name === "write_windows_recipe_file").length;
    try {
      await page.evaluate(() => document.getElementById("scanBtn").click());
      await page.waitForFunction(() => window.__fake.calls.some((call) => call.name === "write_windows_recipe_file"));
      await page.waitForTimeout(1500);
      const before = await writes();
      await page.evaluate(() => {
        const field = document.getElementById("benchmarkModelInput");
        for (const key of "qwen3:8b") {
          field.value += key;
          field.dispatchEvent(new Event("input", { bubbles: true }));
        }
      });
      await page.waitForFunction((count) => window.__fake.calls.filter((call) => call.name === "write_windows_recipe_file").length > count, before);
      await page.waitForTimeout(1500);
      assert.equal((await writes()) - before, 1);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
