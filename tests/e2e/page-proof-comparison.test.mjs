// The private comparison panel on the built page: two card files through the
// file pickers, a tampered one refused, outside text kept as text, and the
// comparison drawn once the owner has confirmed.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { buildProofCard } from "../../src/modules/benchmark-proof-engine/core.js";
import { exactBenchmark, protocolOf, scan, sealed } from "../page/support/proof-fixtures.mjs";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

function card(benchmarkFields, scanFields) {
  const benchmark = exactBenchmark(benchmarkFields);
  return sealed(buildProofCard({ protocol: protocolOf(benchmark), benchmark, scan: scan(scanFields) }));
}

const fileOf = (name, value) => ({ name, mimeType: "application/json", buffer: Buffer.from(JSON.stringify(value)) });

describe("private machine comparison", () => {
  test("import, refuse a tampered card, confirm and compare", async () => {
    const page = await browser.newPage();
    const errors = collectPageErrors(page);
    try {
      await page.goto(server.url, { waitUntil: "load" });
      await page.evaluate(() => window.__KELVANOR_TEST__.setWorkspaceTab("tests"));
      const text = (id) => page.evaluate((wanted) => document.getElementById(wanted).textContent, id);
      const status = () => text("statusText");

      const a = card({}, { gpu_name: '<img src="x" onerror="window.__injected = true">' });
      await page.setInputFiles("#privateMachineCardAInput", fileOf("a.json", a));
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Carte A vérifiée et chargée en mémoire");
      assert.equal(await text("privateMachineComparisonState"), "1/2 carte");
      assert.equal(await page.evaluate(() => document.querySelectorAll("#privateMachineCardASlot img").length), 0);
      assert.ok((await text("privateMachineCardASlot")).includes('<img src="x"'));

      const tampered = card({ estimated_tokens_per_second: 50 });
      tampered.measurement.elapsed_ms = 1;
      await page.setInputFiles("#privateMachineCardBInput", fileOf("b.json", tampered));
      await page.waitForFunction(() => document.getElementById("statusText").textContent.startsWith("Import refusé"));
      assert.equal(await status(), "Import refusé : SHA-256 incohérent : la carte a été modifiée");
      assert.equal(await page.evaluate(() => document.getElementById("privateMachineCardBInput").value), "");

      await page.setInputFiles("#privateMachineCardBInput", fileOf("b.json", card({ estimated_tokens_per_second: 50 })));
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Carte B vérifiée et chargée en mémoire");
      assert.equal(await text("privateMachineComparisonState"), "2/2 cartes");
      assert.equal(await page.evaluate(() => document.getElementById("comparePrivateMachinesBtn").disabled), true);
      await page.evaluate(() => document.getElementById("privateMachineOwnerConsent").click());
      await page.evaluate(() => document.getElementById("comparePrivateMachinesBtn").click());
      assert.equal(await status(), "Écart privé calculé sur protocole identique");
      assert.equal(await text("privateMachineComparisonState"), "écart mesuré");
      const box = await text("privateMachineComparisonBox");
      assert.ok(box.includes("Le débit de génération mesuré par la machine B est le plus élevé sur ce test exact."), box);
      assert.ok(box.includes("A 42,5 tok/s") && box.includes("B 50 tok/s"), box);
      assert.equal(await page.evaluate(() => document.getElementById("copyPrivateMachineComparisonBtn").disabled), false);

      await page.evaluate(() => document.getElementById("privateMachineOwnerConsent").click());
      assert.equal(await page.evaluate(() => document.getElementById("copyPrivateMachineComparisonBtn").disabled), true);
      assert.equal(await page.evaluate(() => window.__injected === true), false);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
