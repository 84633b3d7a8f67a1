// The model autopilot in the real window under Xvfb, with the fake `ollama`
// listing a 26 GB model: the panel's "Durée max" tile shows the budget
// computed from that model's benchmark limit, never a fixed figure.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startOllamaWindow } from "./support/ollama-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const HEAVY = "nous-hermes2-mixtral:8x7b";

let rig;
before(async () => {
  rig = await startOllamaWindow({ program: { installed: [HEAVY], sizes: { [HEAVY]: "26 GB" } } });
});
after(async () => {
  await rig?.stop();
});

const page = (script, args) => rig.page(script, args);
const textOf = (id) => rig.textOf(id);

describe("model autopilot in the window", () => {
  test("the budget tile of a 26 GB model is computed", async () => {
    await page('document.getElementById("scanBtn").click();');
    assert.ok(await waitFor(async () => (await textOf("statusText")).startsWith("Scan termin"), 30_000), await textOf("statusText"));
    const box = await page(`
      const input = document.getElementById("benchmarkModelInput");
      input.value = arguments[0];
      input.dispatchEvent(new Event("input"));
      return document.getElementById("modelAutopilotBox").textContent;`, [HEAVY]);
    const minutes = Number(/Durée max(\d+) min/.exec(box)?.[1]);
    // 90 or 120 s per profile as the machine's model memory decides, three
    // profiles: 5 or 6 minutes.
    assert.ok(minutes === 5 || minutes === 6, box);
    assert.equal(await textOf("modelAutopilotState"), "prêt");
  });
});
