// The stack arena in the real window under Xvfb: an arrangement is sealed by
// the real backend and its starter kit is exported into the folder chosen in
// the real GTK folder picker.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { chooseDownloadsFolder, useFolderPickerWindow, windowPage } from "./support/folder-picker-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const PICKER_TITLE = "Choisir le dossier parent du kit Tolvenar";

// The picker opens on the Downloads folder: here, the kit's parent.
const started = useFolderPickerWindow("kelvanor-stack-kit-");
const { page, textOf, status } = windowPage(started);

describe("stack arena in the window", () => {
  test("seal an arrangement, then export its kit through the folder picker", async () => {
    await page(`
      document.getElementById("tolvenarStackArenaDetails").open = true;
      // Each change redraws the rows, so each version input is found afresh.
      const rows = document.querySelectorAll("#tolvenarStackStages [data-stack-stage]").length;
      for (let index = 0; index < rows; index += 1) {
        const input = document.querySelector('#tolvenarStackStages [data-stack-stage="' + index + '"] [data-stack-stage-field="version"]');
        input.value = String(index + 1) + ".0";
        input.dispatchEvent(new Event("change", { bubbles: true }));
      }
      document.getElementById("compileTolvenarStackBtn").click();`);
    const sealed = await waitFor(async () => ((await textOf("tolvenarStackArenaState")) === "arrangement scellé" ? true : null), 30_000);
    assert.ok(sealed, `${await textOf("tolvenarStackArenaState")} · ${await status()}`);
    assert.equal(await status(), "Arrangement Tolvenar scellé sans lancer les IA");
    const box = await textOf("tolvenarStackPlanBox");
    assert.ok(box.startsWith("Kimi conçoit · Grok construit · Claude relit · abonnement"), box);
    assert.ok(box.includes("holdout à sceller · kit non exporté"), box);

    await page('document.getElementById("exportTolvenarStackBtn").click();');
    await chooseDownloadsFolder(started.window, PICKER_TITLE);
    const exported = await waitFor(async () => ((await textOf("tolvenarStackArenaState")) === "kit exporté" ? true : null), 60_000);
    assert.ok(exported, await status());
    const [kit] = readdirSync(started.folder);
    assert.match(kit, /^Kelvanor-Tolvenar-tvsa-[0-9a-f]{24}$/);
    assert.equal(await status(), `Kit ${kit} exporté`);
    assert.deepEqual(readdirSync(join(started.folder, kit)).sort(), ["ARRANGEMENT.json", "BRIEF.md", "VISIBLE_GAMEPLAY_CONTRACT.json", "handoffs", "workspace"]);
    // What the judge demands travels with the kit, and the brief names it.
    const contract = JSON.parse(readFileSync(join(started.folder, kit, "VISIBLE_GAMEPLAY_CONTRACT.json"), "utf8"));
    assert.equal(contract.submission.opened_as, "file:///submission/index.html");
    assert.ok(readFileSync(join(started.folder, kit, "BRIEF.md"), "utf8").includes("VISIBLE_GAMEPLAY_CONTRACT.json"));
    assert.deepEqual(readdirSync(join(started.folder, kit, "workspace")).sort(), ["game.js", "index.html", "styles.css"]);
    assert.deepEqual(readdirSync(join(started.folder, kit, "handoffs")).sort(), ["01-planner.md", "02-builder.md", "03-reviewer.md", "04-repairer.md"]);
    const plan = JSON.parse(readFileSync(join(started.folder, kit, "ARRANGEMENT.json"), "utf8"));
    assert.equal(`Kelvanor-Tolvenar-${plan.plan_id}`, kit);
    assert.ok(existsSync(join(started.folder, kit, "BRIEF.md")));
  });
});
