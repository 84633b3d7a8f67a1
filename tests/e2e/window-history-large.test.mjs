// A long benchmark archive listed after a large scan, in the real window: the
// page draws, three times, a scan with 500 installed models, then the
// 100,000-line archive is listed (limit 200, about 300 KB a reply) as the
// page lists it; each listing gives its 200 entries and the window still
// answers.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { historyEntry } from "./support/history-entry.mjs";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const LINES = 100_000;
const MODELS = Array.from({ length: 500 }, (_, i) => `modele-${String(i).padStart(3, "0")}:7b`);

let rig;
before(async () => {
  rig = await startOllamaWindow({
    program: { installed: MODELS },
    server: { installed: MODELS },
    prepare: (home) => {
      const appData = join(home.env.XDG_DATA_HOME, "fr.kelvanor.localtarvelo");
      mkdirSync(appData, { recursive: true, mode: 0o700 });
      const lines = [];
      for (let i = 0; i < LINES; i += 1) lines.push(JSON.stringify(historyEntry(i, MODELS[i % MODELS.length])));
      writeFileSync(join(appData, "velmora-benchmark-history-v1.jsonl"), `${lines.join("\n")}\n`);
    },
  });
});
after(async () => {
  await rig?.stop();
});

test("the archive's last 200 entries, after three scans of 500 models, and the window answers", async () => {
  for (let scan = 0; scan < 3; scan += 1) {
    await rig.page('document.getElementById("statusText").textContent = ""; document.getElementById("scanBtn").click();');
    const done = await waitFor(async () => ((await rig.textOf("statusText")).startsWith("Scan termin") ? true : null), 90_000, 250);
    assert.ok(done, await rig.textOf("statusText"));
    const drawn = await rig.page(`return new Set(document.body.textContent.match(/modele-\\d{3}/g)).size;`);
    assert.equal(drawn, 500, "every installed model is on the page");
  }
  const listings = await rig.window.session.executeAsync(
    `const done = arguments[0];
     (async () => {
       const seen = [];
       for (let i = 0; i < 3; i += 1) {
         const page = await window.__KELVANOR_SHELL__.core.invoke("list_velmora_benchmark_history", { limit: 200 });
         seen.push([page.total, page.entries.length, page.entries.at(-1).id]);
       }
       done(seen);
     })().catch((error) => done(String(error)));`,
  );
  assert.deepEqual(listings, Array(3).fill([LINES, 200, `bench-${1765000000000 + LINES - 1}`]));
  assert.equal(await rig.page("return document.readyState;"), "complete");
  assert.ok((await rig.textOf("statusText")).length > 0);
});
