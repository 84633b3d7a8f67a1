// The agent runtime doctor in the real window under Xvfb, with the stand-in
// Hermes Agent program first on PATH: an inspection without consent runs
// only the local questions, one with consent adds the dependency audit, and
// the copied digest is what the panel shows. The stand-in logs every
// argument vector it receives, so the test sees the exact command series.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { freePort, startWindow, waitFor } from "./support/webdriver.mjs";

const sourceDir = process.env.KELVANOR_SOURCE_DIR ?? process.cwd();
const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const shippedBinary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");
const fakeDir = join(sourceDir, "desktop", "tests", "fixtures", "agents");

const LOCAL_QUESTIONS = [
  "native: --version",
  "native: config get model.provider",
  "native: config get model.default",
  "native: config get agent.reasoning_effort",
  "native: config get model.base_url",
  "native: auth status xai-oauth",
  "native: acp --check",
  "native: gateway status",
  "native: tools list",
  "native: profile list",
  "native: kanban stats --json",
];
const AUDIT = "native: security audit --json --skip-plugins --skip-mcp";

const PANEL = `const box = (id) => document.getElementById(id);
  return {
    state: box("agentRuntimeDoctorState").textContent,
    boxClass: box("agentRuntimeDoctorBox").className,
    live: box("agentRuntimeDoctorBox").getAttribute("aria-live"),
    headline: box("agentRuntimeDoctorBox").querySelector(".agent-runtime-headline strong")?.textContent ?? "",
    facts: [...box("agentRuntimeDoctorBox").querySelectorAll(".agent-runtime-facts > div")].map((cell) =>
      [...cell.children].map((part) => part.textContent)),
    checks: [...box("agentRuntimeDoctorBox").querySelectorAll(".agent-runtime-check")].map((row) => row.className),
    inspectText: box("inspectAgentRuntimeBtn").textContent,
    inspectDisabled: box("inspectAgentRuntimeBtn").disabled,
    copyText: box("copyAgentRuntimeDoctorBtn").textContent,
    copyDisabled: box("copyAgentRuntimeDoctorBtn").disabled,
    consent: box("agentRuntimeSecurityConsent").closest("label").textContent.trim(),
    status: box("statusText").textContent,
  };`;

let window;
let scratch;
const logFile = () => join(scratch, "calls.log");
const calls = () => {
  try {
    return readFileSync(logFile(), "utf8").split("\n").filter(Boolean);
  } catch {
    return [];
  }
};

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), "kelvanor-hermes-window-"));
  const closed = await freePort();
  window = await startWindow({
    binary: shippedBinary,
    env: {
      KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}`,
      PATH: `${fakeDir}:${process.env.PATH}`,
      HERMES_FAKE_ANSWERS: join(fakeDir, "ready"),
      HERMES_FAKE_LOG: logFile(),
    },
  });
});
after(async () => {
  await window?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const page = (script, args = []) => window.session.execute(script, args);
const showPanel = () =>
  page(`window.__KELVANOR_TEST__.setWorkspaceTab("assistant");
    window.__KELVANOR_TEST__.setWorkspaceSection("assistant", ".agent-runtime-doctor-panel");`);
// A click through the driver is the user's own gesture: the clipboard write
// of the copy button asks for one.
async function userClick(selector) {
  await showPanel();
  const found = await window.session.command("POST", "/element", { using: "css selector", value: selector });
  await window.session.command("POST", `/element/${Object.values(found)[0]}/click`, {});
}
async function inspected(previousCalls) {
  const panel = await waitFor(async () => {
    const values = await page(PANEL);
    return calls().length > previousCalls && !values.inspectDisabled && values.state !== "analyse…" ? values : null;
  }, 60_000);
  assert.ok(panel, "the inspection ended");
  return panel;
}

describe("agent runtime doctor in the window", () => {
  test("inspects without, then with consent, and copies the digest", async () => {
    await showPanel();
    const initial = await page(PANEL);
    assert.equal(initial.state, "non inspecté");
    assert.equal(initial.boxClass, "agent-runtime-doctor-box empty");
    assert.equal(initial.live, "polite");
    assert.equal(initial.inspectText, "Analyser Hermes Agent");
    assert.equal(initial.inspectDisabled, false);
    assert.equal(initial.copyText, "Copier le diagnostic");
    assert.equal(initial.copyDisabled, true);
    assert.equal(
      initial.consent,
      "Interroger OSV avec les noms et versions des dépendances pour vérifier les avis de sécurité.",
    );

    await userClick("#inspectAgentRuntimeBtn");
    const local = await inspected(0);
    assert.deepEqual(calls(), LOCAL_QUESTIONS);
    assert.equal(local.state, "prêt");
    assert.equal(local.boxClass, "agent-runtime-doctor-box is-ready");
    assert.equal(local.headline, "Hermes Agent est prêt pour une intégration bornée.");
    assert.equal(local.status, "Agent Runtime Doctor : prêt");
    assert.deepEqual(local.facts[0], ["Runtime", "Hermes Agent v0.20.0 (2026.8.3)", "natif"]);
    // The doctor's states are worded in every cell, never shown as codes.
    const codes = /\b(native|wsl|not_detected|not_inspected|not_required|unknown|unavailable|running|stopped|ready|disabled_compatible|provider_managed|not_live_tested)\b/;
    assert.doesNotMatch(JSON.stringify(local.facts), codes);
    assert.deepEqual(local.facts[6], ["Sécurité", "OSV non lancé", "aucun réseau"]);
    assert.equal(local.checks.length, 8);
    assert.equal(local.copyDisabled, false);

    await userClick("#agentRuntimeSecurityConsent");
    await userClick("#inspectAgentRuntimeBtn");
    const audited = await inspected(LOCAL_QUESTIONS.length);
    assert.deepEqual(calls().slice(LOCAL_QUESTIONS.length), [...LOCAL_QUESTIONS, AUDIT]);
    assert.deepEqual(audited.facts[6], ["Sécurité", "aucun avis connu", "contrôle OSV lancé"]);

    // The web view lets the page write the clipboard, not read it: the
    // digest is pasted into a field of the test's own.
    await userClick("#copyAgentRuntimeDoctorBtn");
    await waitFor(async () => (await page(PANEL)).status === "Diagnostic Agent Runtime copié", 10_000);
    await page(`const field = document.createElement("textarea");
      field.id = "doctorPaste";
      document.querySelector(".agent-runtime-doctor-panel").append(field);
      field.focus();`);
    pressKeysInWindow(window.display, nativeDialogWindow(window.display, "Kelvanor Local Tarvelo"), ["ctrl+v"]);
    const pasted = await waitFor(() => page('return document.getElementById("doctorPaste").value;'), 10_000);
    const lines = String(pasted).split("\n");
    assert.equal(lines[0], "# Agent Runtime Doctor");
    assert.ok(lines.includes("- Statut : prêt"), pasted);
    assert.ok(lines.includes("- Sécurité : aucun avis connu"), pasted);
    assert.ok(lines.includes("- [ok] Dépendances : OSV ne signale aucun avis connu dans le périmètre vérifié."), pasted);
    assert.equal(lines.at(-1), "");
  });
});
