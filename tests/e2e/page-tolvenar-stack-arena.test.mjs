// The stack arena's upper half on the built page. In the browser demo the
// editor works but sealing and export stay disabled; with a recording fake of
// the shell's page API, sealing sends the arrangement and keeps only a plan
// that passes the page's check, and an export reply that names a path is
// refused while the plan stays.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { fakeShell } from "./support/fake-shell.mjs";
import { linesSharingARow } from "./support/page-layout.mjs";
import { calls, disabled, text, waitForText } from "./support/page-queries.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { testScan } from "./support/test-scan.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const HEX = "0123456789abcdef".repeat(4);
const TASK = {
  id: "vodavo-dizu-greenfield-v1",
  title: "Vodavo Dizu - construction v1",
  version: "1.0.0-exploratory",
  task_family: "greenfield_browser_game",
  mode: "greenfield",
  spec_sha256: HEX,
  starter_bundle_sha256: HEX,
  issue_tickets_total: 0,
  final_benchmark_id: "vodavo-dizu-v1",
  same_final_evaluator: true,
};
const HOSTILE = '<img src=x onerror="window.__pwned = 1">';
const PLAN = {
  schema: "kelvanor.tolvenar_stack_plan.v1",
  plan_id: "tvsa-0123456789abcdef01234567",
  benchmark: { id: "vodavo-dizu-v1" },
  task: TASK,
  arrangement: { label: `Relais ${HOSTILE}`, lane: "subscription", stages: [{ role: "builder", identity: "Grok Code", version: "4.2" }] },
  run_policy: { target_runs: 3 },
  readiness: { artifact_evaluation_ready: false },
  handoff: { brief_markdown: "# Tolvenar Arcade - Relais" },
  security: { subscription_tool_started: false, winner_declared: false },
  integrity: { digest: HEX, kind: "integrity_digest_not_signature", provenance_authenticated: false },
};
const EXPORTED = {
  schema: "kelvanor.tolvenar_stack_starter_export_result.v1",
  plan_ref: { plan_id: PLAN.plan_id, plan_digest: HEX },
  task_ref: TASK,
  folder_name: `Kelvanor-Tolvenar-${PLAN.plan_id}`,
  workspace_files_total: 3,
  starter_bundle_sha256: HEX,
  paths_returned: false,
};

async function openPage(answers) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  if (answers) await page.addInitScript(fakeShell, { scan: testScan([]), answers });
  await page.goto(server.url, { waitUntil: "load" });
  await page.evaluate(() => {
    window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
    window.__KELVANOR_TEST__.setWorkspaceSection("workflows", ".tolvenar-panel");
    document.getElementById("tolvenarStackArenaDetails").open = true;
  });
  return { page, errors };
}

// Fills one stage field the way the user does: a change event on the row.
async function setStage(page, index, field, value) {
  const selector = `#tolvenarStackStages [data-stack-stage="${index}"] [data-stack-stage-field="${field}"]`;
  if (field === "role" || field === "provider") await page.selectOption(selector, value);
  else await page.fill(selector, value);
  await page.dispatchEvent(selector, "change");
}

async function fillVersions(page) {
  const rows = await page.evaluate(() => document.querySelectorAll("#tolvenarStackStages [data-stack-stage]").length);
  for (let i = 0; i < rows; i += 1) await setStage(page, i, "version", `${i + 1}.0`);
}

describe("browser demo", () => {
  test("the editor works, sealing stays disabled and the badge asks for the application", async () => {
    const { page, errors } = await openPage();
    try {
      assert.equal(await text(page, "tolvenarStackArenaState"), "app native requise");
      assert.equal(await page.evaluate(() => document.getElementById("tolvenarStackMonthlyCost").value), "");
      assert.equal(await page.evaluate(() => document.querySelectorAll("#tolvenarStackStages [data-stack-stage]").length), 4);
      await fillVersions(page);
      assert.equal(await disabled(page, "compileTolvenarStackBtn"), true);
      assert.equal(await disabled(page, "exportTolvenarStackBtn"), true);
      await page.selectOption("#tolvenarStackPreset", "local-solo");
      assert.equal(await page.evaluate(() => document.querySelectorAll("#tolvenarStackStages [data-stack-stage]").length), 1);
      assert.equal(await text(page, "statusText"), "Arrangement chargé : renseigne les versions exactes");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("typing in the stage editor", () => {
  const field = (index, name) => `#tolvenarStackStages [data-stack-stage="${index}"] [data-stack-stage-field="${name}"]`;
  const valueOf = (page, selector) => page.evaluate((s) => document.querySelector(s).value, selector);

  // Each case edits one field, then clicks straight into another stage field
  // and types: leaving the first field redraws the rows, and the keys typed
  // next must land in the clicked field.
  const cases = [
    ["a version, then another stage's version", field(0, "version"), field(3, "version"), "4.2.3"],
    ["a model, then another stage's model", field(3, "identity"), field(1, "identity"), " Code"],
    ["the arrangement's name, then a stage field", "#tolvenarStackLabel", field(2, "version"), "rc1"],
  ];
  for (const [name, first, second, typed] of cases) {
    test(name, async () => {
      const { page, errors } = await openPage();
      try {
        const before = await valueOf(page, second);
        await page.click(first);
        await page.keyboard.type("x1");
        await page.click(second);
        await page.keyboard.press("End");
        await page.keyboard.type(typed);
        assert.equal(await valueOf(page, second), `${before}${typed}`);
        assert.equal(await page.evaluate((s) => document.activeElement === document.querySelector(s), second), true, "the clicked field keeps the focus");
        // Leaving it records it in the arrangement, which the next redraw shows.
        await page.click(first);
        assert.equal(await valueOf(page, second), `${before}${typed}`);
        assert.ok((await valueOf(page, first)).endsWith("x1"), "the first edit stays too");
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

describe("inside the shell", () => {
  const answers = {
    compile_tolvenar_stack_plan: `() => window.__planReply ?? ${JSON.stringify(PLAN)}`,
    export_tolvenar_stack_starter: `() => window.__exportReply ?? ${JSON.stringify(EXPORTED)}`,
  };

  test("sealing stays disabled until the arrangement holds; the plan and the kit are kept once checked", async () => {
    const { page, errors } = await openPage(answers);
    try {
      assert.equal(await text(page, "tolvenarStackArenaState"), "versions requises");
      assert.equal(await disabled(page, "compileTolvenarStackBtn"), true);
      await fillVersions(page);
      assert.equal(await disabled(page, "compileTolvenarStackBtn"), false);

      const refusals = [
        ["two builders", async () => setStage(page, 0, "role", "builder"), "Étape 2 : le rôle Construction est déjà tenu par une autre étape ; chaque rôle ne sert qu'une fois."],
        [
          "builder before planner",
          async () => {
            await setStage(page, 0, "role", "builder");
            await setStage(page, 1, "role", "planner");
          },
          "Étape 2 : le rôle Conception doit venir avant Construction ; les rôles suivent l'ordre de la liste.",
        ],
      ];
      for (const [name, edit, named] of refusals) {
        await edit();
        assert.equal(await disabled(page, "compileTolvenarStackBtn"), true, name);
        assert.equal(await text(page, "tolvenarStackPlanBox"), `Arrangement à corriger${named}`, name);
        await page.selectOption("#tolvenarStackPreset", "kimi-grok-claude-grok");
        await fillVersions(page);
        assert.equal(await disabled(page, "compileTolvenarStackBtn"), false, name);
      }
      await page.fill("#tolvenarStackLabel", "A");
      await page.dispatchEvent("#tolvenarStackLabel", "change");
      assert.equal(await disabled(page, "compileTolvenarStackBtn"), true, "label of one character");
      await page.fill("#tolvenarStackLabel", "Ma stack");
      await page.fill("#tolvenarStackMonthlyCost", "10000.01");
      await page.dispatchEvent("#tolvenarStackMonthlyCost", "change");
      assert.equal(await disabled(page, "compileTolvenarStackBtn"), true, "cost above the bound");
      await page.fill("#tolvenarStackMonthlyCost", "");
      await page.dispatchEvent("#tolvenarStackMonthlyCost", "change");
      // A negative cost is named where it was typed and as what holds the sealing.
      await page.click("#tolvenarStackMonthlyCost");
      await page.keyboard.type("-20");
      assert.equal(await page.evaluate(() => document.getElementById("tolvenarStackMonthlyCostProblem")?.textContent), "Abonnements engagés / mois (€) : un nombre de 0 à 10 000, ou vide.");
      await page.dispatchEvent("#tolvenarStackMonthlyCost", "change");
      assert.equal(await text(page, "tolvenarStackPlanBox"), "Arrangement à corrigerAbonnements engagés / mois (€) : un nombre de 0 à 10 000, ou vide.");
      await page.fill("#tolvenarStackMonthlyCost", "19,99");
      await page.dispatchEvent("#tolvenarStackMonthlyCost", "change");
      assert.equal(await disabled(page, "compileTolvenarStackBtn"), false, "a cost with a decimal comma");

      // A reply that is not a plan leaves none.
      await page.evaluate(() => (window.__planReply = { schema: "kelvanor.tolvenar_stack_plan.v1", plan_id: "plan-1" }));
      await page.click("#compileTolvenarStackBtn");
      await waitForText(page, "tolvenarStackArenaState", "action refusée");
      assert.equal(await text(page, "statusText"), "Stack Arena : plan natif Stack Arena non conforme");
      assert.equal(await disabled(page, "exportTolvenarStackBtn"), true);
      const [sent] = await calls(page, "compile_tolvenar_stack_plan");
      assert.equal(sent.args.request.label, "Ma stack");
      assert.equal(sent.args.request.cost_profile.monthly_subscription_eur, 19.99);
      assert.equal(sent.args.request.stages.length, 4);

      await page.evaluate(() => delete window.__planReply);
      await page.click("#compileTolvenarStackBtn");
      await waitForText(page, "tolvenarStackArenaState", "arrangement scellé");
      const box = await text(page, "tolvenarStackPlanBox");
      assert.ok(box.includes(`Relais ${HOSTILE} · abonnement`), box);
      assert.ok(box.includes("Intégrité SHA-256 0123456789abcd…89abcdef"), box);
      assert.equal(await page.evaluate(() => document.querySelectorAll("#tolvenarStackPlanBox img").length), 0);

      // An export reply that names a path is refused and the plan stays.
      await page.evaluate((reply) => (window.__exportReply = { ...reply, paths_returned: true }), EXPORTED);
      await page.click("#exportTolvenarStackBtn");
      await waitForText(page, "statusText", "Export Stack Arena : reçu d'export Stack Arena non conforme");
      assert.equal(await disabled(page, "exportTolvenarStackBtn"), false);
      const refusedBox = await text(page, "tolvenarStackPlanBox");
      assert.ok(refusedBox.startsWith("Opération non validéereçu d'export Stack Arena non conforme"), refusedBox);
      assert.ok(refusedBox.includes(`Relais ${HOSTILE} · abonnement`), "the plan's summary stays beside the refusal");
      assert.deepEqual(await page.evaluate(linesSharingARow, "#tolvenarStackPlanBox :is(strong, span, small)"), { lines: 7, faults: [] });
      assert.equal(
        await page.evaluate(() => document.getElementById("startTolvenarStackTimerBtn").title),
        "Exporte d'abord le kit de ce plan ; si le dossier parent choisi contient déjà ce kit, choisis-en un autre.",
      );
      const [exportCall] = await calls(page, "export_tolvenar_stack_starter");
      assert.deepEqual(exportCall.args.request, { schema: "kelvanor.tolvenar_stack_starter_export_request.v1", stack_plan: PLAN });

      await page.evaluate(() => delete window.__exportReply);
      await page.click("#exportTolvenarStackBtn");
      await waitForText(page, "tolvenarStackArenaState", "kit exporté");
      assert.equal(await text(page, "statusText"), `Kit Kelvanor-Tolvenar-${PLAN.plan_id} exporté`);

      // Any edit sends the arrangement back to draft.
      await setStage(page, 0, "identity", "Kimi K2");
      assert.equal(await text(page, "tolvenarStackArenaState"), "versions requises");
      assert.equal(await disabled(page, "exportTolvenarStackBtn"), true);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("the sealed arrangement after a reload", () => {
  const answers = {
    compile_tolvenar_stack_plan: `() => (${JSON.stringify(PLAN)})`,
    export_tolvenar_stack_starter: `() => (${JSON.stringify(EXPORTED)})`,
  };
  const KEY = "kelvanor.localTarvelo.tolvenarStackArrangement.v1";
  const versions = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#tolvenarStackStages [data-stack-stage-field="version"]'), (input) => input.value));

  test("comes back with its versions, plan and kit, and goes with the next edit", async () => {
    const { page, errors } = await openPage(answers);
    try {
      await page.evaluate(() => localStorage.clear());
      await fillVersions(page);
      await page.fill("#tolvenarStackMonthlyCost", "19,99");
      await page.dispatchEvent("#tolvenarStackMonthlyCost", "change");
      await page.click("#compileTolvenarStackBtn");
      await waitForText(page, "tolvenarStackArenaState", "arrangement scellé");
      await page.click("#exportTolvenarStackBtn");
      await waitForText(page, "tolvenarStackArenaState", "kit exporté");
      const box = await text(page, "tolvenarStackPlanBox");

      await page.reload({ waitUntil: "load" });
      await page.evaluate(() => {
        window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
        window.__KELVANOR_TEST__.setWorkspaceSection("workflows", ".tolvenar-panel");
        document.getElementById("tolvenarStackArenaDetails").open = true;
      });
      assert.equal(await text(page, "tolvenarStackArenaState"), "kit exporté");
      assert.equal(await text(page, "tolvenarStackPlanBox"), box);
      assert.deepEqual(await versions(page), ["1.0", "2.0", "3.0", "4.0"]);
      assert.equal(await page.evaluate(() => document.getElementById("tolvenarStackMonthlyCost").value), "19,99");
      assert.equal(await disabled(page, "startTolvenarStackTimerBtn"), false, "the next run can be timed");

      await setStage(page, 0, "version", "1.1");
      assert.equal(await text(page, "tolvenarStackArenaState"), "versions requises");
      assert.equal(await page.evaluate((key) => localStorage.getItem(key), KEY), null);
      await page.reload({ waitUntil: "load" });
      assert.equal(await text(page, "tolvenarStackArenaState"), "versions requises");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("guided run", () => {
  const receipt = JSON.parse(readFileSync(new URL("../../desktop/tests/fixtures/evidence/owners/stack_failure_receipt.json", import.meta.url), "utf8"));
  receipt.task = TASK;
  receipt.integrity = { digest: HEX, kind: "integrity_digest_not_signature", provenance_authenticated: false };
  const ready = { ...PLAN, readiness: { artifact_evaluation_ready: true } };
  const answers = {
    compile_tolvenar_stack_plan: `() => (${JSON.stringify(ready)})`,
    export_tolvenar_stack_starter: `() => (${JSON.stringify(EXPORTED)})`,
    // Held, the evaluation answers only when the test releases it.
    evaluate_tolvenar_stack_artifact: `() => {
      const answer = () => window.__attempt ?? ${JSON.stringify(receipt)};
      return window.__held ? new Promise((resolve) => (window.__release = () => resolve(answer()))) : answer();
    }`,
  };

  test("the stopwatch, the observations and the consent open the import; only a clean receipt is kept", async () => {
    const { page, errors } = await openPage(answers);
    try {
      assert.equal(await text(page, "tolvenarStackTimer"), "00:00:00");
      assert.equal(await disabled(page, "startTolvenarStackTimerBtn"), true);
      await fillVersions(page);
      assert.deepEqual(errors, []);
      assert.equal(await disabled(page, "compileTolvenarStackBtn"), false);
      await page.click("#compileTolvenarStackBtn");
      await waitForText(page, "tolvenarStackArenaState", "arrangement scellé");
      assert.equal(await disabled(page, "startTolvenarStackTimerBtn"), true, "no kit yet");
      await page.click("#exportTolvenarStackBtn");
      await waitForText(page, "tolvenarStackArenaState", "kit exporté");
      // The page's clock moves only when the test says, so a loaded runner
      // cannot add a second between the tick and "Terminer".
      await page.clock.install();
      await page.clock.pauseAt(new Date("2030-01-01T08:00:00Z"));
      await page.click("#startTolvenarStackTimerBtn");
      assert.equal(await text(page, "statusText"), "Chronomètre Tolvenar démarré");
      assert.equal(await text(page, "tolvenarStackArenaState"), "chrono en cours");
      await page.clock.runFor(1000);
      assert.equal(await text(page, "tolvenarStackTimer"), "00:00:01");
      await page.click("#stopTolvenarStackTimerBtn");
      assert.equal(await text(page, "statusText"), "Travail terminé en 00:00:01");
      assert.equal(await disabled(page, "evaluateTolvenarStackBtn"), true, "consent not given");
      await page.check("#tolvenarStackArtifactConsent");
      assert.equal(await disabled(page, "evaluateTolvenarStackBtn"), false);
      await page.fill("#tolvenarStackInterventions", "2.5");
      await page.dispatchEvent("#tolvenarStackInterventions", "input");
      assert.equal(await disabled(page, "evaluateTolvenarStackBtn"), true, "fractional count");
      await page.fill("#tolvenarStackInterventions", "2");
      await page.dispatchEvent("#tolvenarStackInterventions", "input");
      // Each disabled button says what it waits for; an enabled one says nothing.
      const titleOf = (id) => page.evaluate((i) => document.getElementById(i).getAttribute("title"), id);
      const blocked = [
        [{ tolvenarStackQuotaBefore: "40", tolvenarStackQuotaAfter: "30" }, "Unité du quota : « Inconnue » ne va pas avec des quotas chiffrés ; choisis leur unité."],
        [{ tolvenarStackEnergyWh: "120" }, "Énergie locale et Électricité (€/kWh) : renseigne les deux, ou aucun."],
      ];
      for (const [values, reason] of blocked) {
        for (const [id, typed] of Object.entries(values)) {
          await page.fill(`#${id}`, typed);
          await page.dispatchEvent(`#${id}`, "input");
        }
        assert.equal(await disabled(page, "evaluateTolvenarStackBtn"), true, reason);
        assert.equal(await titleOf("evaluateTolvenarStackBtn"), reason);
        for (const id of Object.keys(values)) {
          await page.fill(`#${id}`, "");
          await page.dispatchEvent(`#${id}`, "input");
        }
      }
      assert.equal(await disabled(page, "evaluateTolvenarStackBtn"), false);
      assert.equal(await titleOf("evaluateTolvenarStackBtn"), null);
      assert.equal(await titleOf("startTolvenarStackTimerBtn"), null);
      assert.equal(await titleOf("stopTolvenarStackTimerBtn"), "Le chronomètre ne tourne pas.");

      // A cost typed with the decimal comma is read as typed; one that is no
      // number is refused on its own field, never sent as unknown.
      const problemOf = (id) => page.evaluate((i) => document.getElementById(`${i}Problem`)?.textContent ?? "", id);
      await page.click("#tolvenarStackApiCost");
      await page.keyboard.type("0,35 €");
      assert.equal(await disabled(page, "evaluateTolvenarStackBtn"), true, "a cost that is no number");
      assert.equal(await problemOf("tolvenarStackApiCost"), "Dépassement API (€) : un nombre de 0 à 10 000, ou vide.");
      assert.equal(await page.getAttribute("#tolvenarStackApiCost", "aria-invalid"), "true");
      await page.keyboard.press("Backspace");
      await page.keyboard.press("Backspace");
      assert.equal(await problemOf("tolvenarStackApiCost"), "");
      assert.equal(await page.getAttribute("#tolvenarStackApiCost", "aria-invalid"), null);
      assert.equal(await disabled(page, "evaluateTolvenarStackBtn"), false);

      // A receipt showing a home path is refused and the stopwatch stays.
      await page.evaluate((doc) => (window.__attempt = { ...doc, plan_ref: { ...doc.plan_ref, label: "/home/ana" } }), receipt);
      await page.click("#evaluateTolvenarStackBtn");
      await waitForText(page, "statusText", "Évaluation Stack Arena : reçu de tentative Stack Arena non conforme");
      assert.equal(await text(page, "tolvenarStackTimer"), "00:00:01");
      const [sent] = await calls(page, "evaluate_tolvenar_stack_artifact");
      assert.equal(sent.args.request.schema, "kelvanor.tolvenar_stack_run_request.v1");
      assert.deepEqual(sent.args.request.autonomy, { semantic_interventions: 2, manual_edits: 0, permission_clicks: 0 });
      assert.equal(sent.args.request.cost_observation.quota_unit, "unknown");
      assert.equal(sent.args.request.cost_observation.api_overage_eur, 0.35);
      assert.equal(sent.args.request.consent.scope, "guided_stack_artifact_import_v1");

      // While the evaluation runs, the status line counts its own time.
      await page.evaluate(() => {
        delete window.__attempt;
        window.__held = true;
      });
      await page.click("#evaluateTolvenarStackBtn");
      await page.clock.runFor(7000);
      assert.equal(await text(page, "statusText"), "Évaluation du dossier final en cours (choix, confirmation, contrôles) · 00:00:07");
      await page.evaluate(() => window.__release());
      await waitForText(page, "statusText", "Échec attribuable enregistré : contrôles statiques refusés");
      assert.equal(await text(page, "tolvenarStackTimer"), "00:00:00");
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("kelvanor.localTarvelo.tolvenarStackRuns.v1")));
      assert.equal(stored.length, 1);
      assert.equal(stored[0].attempt_id, receipt.attempt_id);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
