// The Tolvenar experiment in the real window under Xvfb, every action from
// its button under the X mouse: a plan observed on a stand-in Planka board
// is compiled and routed to the stand-in agent CLIs, then the experiment is
// compiled by the real backend without and with a sealed hidden suite,
// copied as JSON and as a protocol (pasted back here), appended to the
// ledger through the backend's own check; its fresh workspaces are
// prepared, the isolation canary and the reference pilot run in real
// bubblewrap, and the experiment is dropped again when the suite is cleared
// and when the panel is cleared.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { readyCardBoard, startRoutingWindow } from "./support/routing-window.mjs";
import { readClipboard } from "./support/window-input.mjs";

const KEY = "cle-tolvenar-7";

let rig;
before(async () => {
  rig = await startRoutingWindow({ boardId: "board-9", apiKey: KEY, board: readyCardBoard({ boardId: "board-9", cardId: "c-9", cardName: "Construire le jeu v1" }) });
});
after(async () => {
  await rig?.stop();
});

describe("Tolvenar experiment in the window", () => {
  test("a plan is compiled and routed to the three stand-in CLIs", async () => {
    await rig.composePlan();
    await rig.routePlan();
  });

  test("without a sealed suite a scientific claim compiles blocked and says why; an exploratory one is ready", async () => {
    await rig.showPanel(".tolvenar-panel");
    await rig.becomes("tolvenarState", "prêt à préparer");
    assert.equal(await rig.disabled("compileTolvenarBtn"), false);
    await rig.choose("tolvenarClaimLevel", "scientific");
    await rig.click("#compileTolvenarBtn");
    await rig.becomes("tolvenarState", "préflight bloqué");
    assert.equal(await rig.textOf("statusText"), "Préflight Tolvenar compilé avec blocages");
    const box = await rig.textOf("tolvenarBox");
    assert.ok(box.includes("Exploratoire prêt · scientifique bloqué"), box);
    assert.ok(box.includes("Bloqué : tests cachés non scellés"), box);
    assert.ok(box.includes("Niveau scientifique : tests cachés non scellés, aucune conclusion scientifique autorisée."), box);
    assert.ok(box.includes("Hermes planifie, Codex construit, Claude vérifie"), box);
    assert.ok(box.endsWith("Aucun agent lancé · aucun score calculé · aucun vainqueur déclaré · coût inconnu ≠ zéro"), box);

    // A changed control drops the result at once, and says so where it was changed.
    await rig.choose("tolvenarClaimLevel", "exploratory");
    await rig.becomes("tolvenarState", "prêt à préparer");
    const dropped =
      "Niveau de preuve changé : l'expérience Tolvenar préparée est retirée avec son pilote et ses runs, car elle signait le choix précédent. Prépare-la à nouveau (« Préparer l'expérience »), puis « Préparer les espaces ».";
    assert.equal(await rig.textOf("statusText"), dropped);
    assert.equal(await rig.textOf("tolvenarBox"), dropped);
    await rig.click("#compileTolvenarBtn");
    await rig.becomes("tolvenarState", "exploratoire prêt");
    assert.equal(await rig.textOf("statusText"), "Expérience Tolvenar prête, sans exécution");
  });

  test("sealing the suite drops the old experiment; the new one is ready, copied and appended to the ledger", async () => {
    await rig.page('document.getElementById("tolvenarExecutionDetails").open = true;');
    await rig.click("#sealTolvenarVaultBtn");
    await rig.becomes("tolvenarVaultState", "scellée localement");
    await rig.becomes("tolvenarState", "prêt à préparer");
    assert.equal(await rig.disabled("copyTolvenarJsonBtn"), true);
    // The seal says at once that it took the experiment away and what to do,
    // and the sandbox panel says why it waits for one.
    const gone =
      "Expérience Tolvenar retirée avec son pilote et ses runs : elle a été préparée avant la suite cachée scellée, que son protocole ne cite pas. Prépare-la à nouveau (« Préparer l'expérience »), puis « Préparer les espaces ».";
    assert.equal(await rig.textOf("statusText"), `Suite cachée scellée localement · ${gone}`);
    assert.equal(await rig.textOf("tolvenarBox"), gone);
    assert.equal(await rig.textOf("tolvenarSandboxState"), "expérience retirée");
    assert.equal(await rig.textOf("tolvenarSandboxBox"), gone);

    await rig.click("#compileTolvenarBtn");
    await rig.becomes("tolvenarState", "exploratoire prêt");
    assert.equal(await rig.textOf("statusText"), "Expérience Tolvenar prête, sans exécution");
    const box = await rig.textOf("tolvenarBox");
    assert.ok(box.includes("Suite privée réservée au holdout Ollama après gel du code"), box);
    // The sandbox panel may now prepare workspaces for this experiment.
    await rig.becomes("tolvenarSandboxState", "prêts à matérialiser");

    await rig.click("#copyTolvenarJsonBtn");
    await rig.becomes("statusText", "Préflight Tolvenar copié");
    const copied = JSON.parse(await readClipboard(rig, ".tolvenar-panel"));
    assert.equal(copied.schema, "kelvanor.tolvenar_compile_result.v1");
    assert.equal(copied.experiment.protocol.hidden_suite.status, "locally_sealed");
    assert.ok(box.startsWith(copied.experiment.experiment_id), box);

    await rig.click("#copyTolvenarProtocolBtn");
    await rig.becomes("statusText", "Protocole Tolvenar copié");
    const protocol = (await readClipboard(rig, ".tolvenar-panel")).trimEnd().split("\n");
    assert.equal(protocol[0], "# Tolvenar · vodavo-dizu-v1");
    assert.equal(protocol[2], `- Expérience : ${copied.experiment.experiment_id}`);
    assert.equal(protocol[6], "- Tests holdout scellés : oui, dans le vault local");
    assert.equal(protocol.at(-1), `Expérience SHA-256 : ${copied.experiment.integrity.digest}`);

    await rig.showPanel(".evidence-ledger-panel");
    assert.equal(await rig.page('return document.getElementById("evidenceLedgerSource").value;'), "tolvenar_experiment_compiled");
    await rig.click("#appendEvidenceBtn");
    await rig.becomes("evidenceLedgerState", "1 preuve · chaîne valide");
  });

  test("the ready experiment prepares fresh workspaces, the isolation canary passes in bubblewrap and the reference pilot runs into the ledger", async () => {
    await rig.showPanel(".tolvenar-panel");
    await rig.page('document.getElementById("tolvenarExecutionDetails").open = true;');
    await rig.click("#prepareTolvenarSandboxBtn");
    await rig.becomes("tolvenarSandboxState", "workspaces vérifiés", 60_000);
    assert.equal(await rig.textOf("statusText"), "Workspaces Tolvenar préparés");
    await rig.becomes("tolvenarIsolationState", "à tester");
    await rig.click("#probeTolvenarIsolationBtn");
    await rig.becomes("tolvenarIsolationState", "canari isolé vérifié", 90_000);
    await rig.becomes("tolvenarRunnerState", "prêt sur consentement");
    await rig.click("#runTolvenarPilotBtn");
    await rig.accept(/^Lancer le pilote technique Tolvenar \?/);
    await rig.becomes("tolvenarRunnerState", "transport isolé vérifié", 180_000);
    assert.equal(await rig.textOf("statusText"), "Pilote isolé Tolvenar vérifié");

    // The ledger offers the pilot's result and appends it through the
    // backend's own check, after the experiment appended earlier.
    await rig.showPanel(".evidence-ledger-panel");
    assert.equal(await rig.page('return document.getElementById("evidenceLedgerSource").value;'), "tolvenar_reference_pilot_verified");
    await rig.click("#appendEvidenceBtn");
    await rig.becomes("evidenceLedgerState", "2 preuves · chaîne valide");
  });

  test("clearing the suite drops the experiment; clearing the panel resets its choices", async () => {
    await rig.showPanel(".tolvenar-panel");
    await rig.page('document.getElementById("tolvenarExecutionDetails").open = true;');
    await rig.click("#clearTolvenarVaultBtn");
    await rig.accept(/^Effacer la suite cachée locale \?/);
    await rig.becomes("tolvenarVaultState", "non scellée");
    await rig.becomes("tolvenarState", "prêt à préparer");
    // The pilot proved on the old experiment goes with it.
    await rig.becomes("tolvenarRunnerState", "préflight requis");
    assert.equal(await rig.disabled("copyTolvenarProtocolBtn"), true);

    await rig.page(`const box = document.querySelector('#tolvenarStacks input[value="claude-solo"]');
      box.checked = false;
      box.dispatchEvent(new Event("change", { bubbles: true }));
      document.getElementById("tolvenarSeedCount").value = "1";`);
    await rig.click("#compileTolvenarBtn");
    await rig.becomes("tolvenarState", "exploratoire prêt");
    assert.ok((await rig.textOf("tolvenarBox")).includes("vodavo-dizu-v1 · 1 seed(s) · starter scellé"));
    await rig.click("#clearTolvenarBtn");
    await rig.becomes("statusText", "Tolvenar effacé");
    await rig.becomes("tolvenarState", "prêt à préparer");
    assert.deepEqual(
      await rig.page(`return [document.getElementById("tolvenarSeedCount").value, document.getElementById("tolvenarClaimLevel").value,
        [...document.querySelectorAll('#tolvenarStacks input[name="tolvenarStack"]')].map((box) => box.checked)];`),
      ["3", "exploratory", [true, true, true, false]],
    );
    assert.equal(await rig.disabled("clearTolvenarBtn"), true);
  });
});
