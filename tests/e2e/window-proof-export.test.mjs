// The signed proof folder in the real window under Xvfb: after the real scan
// the passport is generated, the export asks through the real GTK dialog
// (declined: a warning and no file; accepted: the folder chosen in the GTK
// folder picker receives one bundle), and the panel verifies that file.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { answerNativeDialog } from "./support/native-dialog.mjs";
import { chooseDownloadsFolder, useFolderPickerWindow, windowPage } from "./support/folder-picker-window.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { pageLedger } from "../page/support/evidence-ledgers.mjs";

const CONFIRM_TITLE = "Exporter le dossier de preuve";
const PICKER_TITLE = "Choisir le dossier du dossier de preuve Kelvanor";

// A ledger with one entry: an empty ledger is built afresh (with a new
// verification time, so a new digest) on every load, and a receipt could
// never match the page's copy of it. The picker opens on the Downloads
// folder: here, the folder the bundle goes to.
const started = useFolderPickerWindow("kelvanor-proof-folder-", async (home) => {
  const appData = join(home.env.XDG_DATA_HOME, "fr.kelvanor.localtarvelo");
  mkdirSync(appData, { recursive: true, mode: 0o700 });
  writeFileSync(join(appData, "evidence-ledger-v1.json"), JSON.stringify(await pageLedger(["board_observed"]), null, 2));
});
const { page, textOf, status } = windowPage(started);
const click = (id) => page("document.getElementById(arguments[0]).click();", [id]);
const statusIs = (wanted, timeoutMs = 30_000) => waitFor(async () => ((await status()) === wanted ? true : null), timeoutMs);

const answerDialog = (title, keys) => answerNativeDialog(started.window.display, title, keys);

// Hands the file to the panel's picker as a user's pick does.
const pickForVerification = (content, name) =>
  page(
    `const input = document.getElementById("verifyVelmoraProofInput");
     const transfer = new DataTransfer();
     transfer.items.add(new File([arguments[0]], arguments[1], { type: "application/json" }));
     input.files = transfer.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));`,
    [content, name],
  );

describe("signed proof folder in the window", () => {
  test("scan, then generate the passport", async () => {
    await click("prepareBtn");
    const ready = await waitFor(async () => ((await page('return document.getElementById("generateCapabilityPassportBtn").disabled;')) === false ? true : null), 120_000);
    assert.ok(ready, await status());
    await click("generateCapabilityPassportBtn");
    assert.ok(await statusIs("Instantané IA généré · cohérence JSON vérifiée"), await status());
    assert.equal(await textOf("capabilityPassportState"), "cohérence vérifiée");
    const exportReady = await waitFor(async () => ((await textOf("proofExportState")) === "prêt à exporter" ? true : null), 30_000);
    assert.ok(exportReady, await textOf("proofExportState"));
  });

  test("a declined confirmation warns and writes nothing", async () => {
    await click("exportVelmoraProofBtn");
    await answerDialog(CONFIRM_TITLE, ["Escape"]);
    assert.ok(await statusIs("Export du dossier de preuve annulé. Aucun fichier créé."), await status());
    assert.equal(await textOf("proofExportState"), "prêt à exporter");
    assert.deepEqual(readdirSync(started.folder), []);
  });

  test("an accepted export writes one bundle into the chosen folder", async () => {
    await click("exportVelmoraProofBtn");
    await answerDialog(CONFIRM_TITLE, ["Return"]);
    await chooseDownloadsFolder(started.window, PICKER_TITLE);
    assert.ok(await statusIs("Dossier de preuve signé, écrit et relu localement.", 60_000), await status());
    assert.equal(await textOf("proofExportState"), "export relu et signé");
    assert.equal(readdirSync(started.folder).length, 1);
  });

  test("the panel verifies the written file", async () => {
    const [name] = readdirSync(started.folder);
    const content = readFileSync(join(started.folder, name), "utf8");
    await pickForVerification(content, name);
    assert.ok(await statusIs("Dossier de preuve intact. Signature locale Ed25519 valide."), await status());
    assert.equal(await textOf("proofExportState"), "signature valide");
    const box = await textOf("proofExportBox");
    assert.ok(box.includes("1 entrée(s)") && box.includes("clé reconnue sur cette installation"), box);
    assert.equal(await page('return document.getElementById("verifyVelmoraProofInput").value;'), "");
  });

  // The same bundle where its key is not this installation's (the key gone,
  // as on another PC): still a valid signature, never called a local one.
  test("a bundle whose key is not this installation's is not called local", async () => {
    const [name] = readdirSync(started.folder);
    const content = readFileSync(join(started.folder, name), "utf8");
    rmSync(join(started.home.env.XDG_DATA_HOME, "fr.kelvanor.localtarvelo", "proof-export-ed25519-v1.key"));
    await pickForVerification(content, name);
    assert.ok(
      await statusIs("Dossier de preuve intact. Signature Ed25519 valide, faite par une clé externe ou une autre installation."),
      await status(),
    );
    const box = await textOf("proofExportBox");
    assert.ok(box.includes("clé externe ou installation différente"), box);
  });
});
