// The "Chromium isolé" panel's rules: the page's check of a runtime probe
// answer against the admitted isolation result, and what the panel shows.
// The ready document is one the backend's builder wrote.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import { runtimePanelView, runtimeProbeRequest, runtimeReasonLabel, runtimeResultCheck } from "../../src/app/tolvenar/runtime-text.js";

const READY = JSON.parse(readFileSync(new URL("./fixtures/tolvenar-runtime-ready.json", import.meta.url), "utf8"));
const ISOLATION = {
  schema: "kelvanor.tolvenar_isolation_probe_result.v1",
  selected_backend: "linux-bwrap-native",
  readiness: { isolation_backend_ready: true },
  integrity: { digest: "a".repeat(64) },
};

function notReady(blocker, mode, command) {
  const doc = structuredClone(READY);
  doc.readiness = { ...doc.readiness, runtime_ready: false, browser_runtime_ready: false, worker_browser_execution_ready: false, blockers: [blocker] };
  doc.requirements.chromium = { ...doc.requirements.chromium, launch_canary_passed: false, origin: null, duration_ms: 0 };
  doc.security.browser_launch_canary_succeeded = false;
  doc.guidance = { ...doc.guidance, mode, command, detail: "npx est disponible dans ce runtime.", network_required_if_run: true, administrator_may_be_required: true };
  return doc;
}
const NPX = "npx --yes playwright install --with-deps chromium";

describe("runtime probe answer check", () => {
  test("the backend's ready document and a guided one pass", () => {
    assert.equal(runtimeResultCheck(READY, ISOLATION), READY);
    assert.ok(runtimeResultCheck(notReady("bubblewrap_missing", "copy_command", NPX), ISOLATION));
    assert.ok(runtimeResultCheck(notReady("chromium_runtime_missing", "manual", null), ISOLATION));
  });

  const change = (edit, base = READY) => {
    const doc = structuredClone(base);
    edit(doc);
    return doc;
  };
  const refused = [
    ["another isolation digest", change((d) => (d.isolation_ref.integrity_digest = "b".repeat(64)))],
    ["another backend", change((d) => (d.selected_backend = "wsl-bwrap"))],
    ["a ready answer with a command", change((d) => (d.guidance.command = NPX))],
    ["a ready answer with a blocker", change((d) => (d.readiness.blockers = ["bubblewrap_missing"]))],
    ["a third install command", notReady("bubblewrap_missing", "copy_command", "sudo apt install chromium")],
    ["manual with a command", notReady("bubblewrap_missing", "manual", NPX)],
    ["an unknown blocker", notReady("other", "manual", null)],
    ["ready given as text", change((d) => (d.readiness.browser_runtime_ready = "true"))],
    ["an installation started", change((d) => (d.security.installation_started = true))],
    ["a short digest", change((d) => (d.integrity.digest = "abc"))],
    ["another schema", change((d) => (d.schema = "x"))],
  ];
  for (const [name, doc] of refused) {
    test(`refuses ${name}`, () => assert.equal(runtimeResultCheck(doc, ISOLATION), null));
  }
  test("without an admitted isolation result nothing passes", () => {
    assert.equal(runtimeResultCheck(READY, null), null);
  });
});

describe("runtime panel view", () => {
  const view = (over) => runtimePanelView({ native: true, busy: false, error: "", result: null, isolationIsReady: true, ...over });

  test("states in order, first match wins", () => {
    assert.equal(view({ native: false, busy: true }).badge, "app native requise");
    assert.deepEqual(view({ native: false }).lines, ["Le test Chromium isolé nécessite l'application Windows/Linux."]);
    assert.equal(view({ native: false }).probeDisabled, true);
    assert.equal(view({ busy: true, error: "x" }).badge, "test Chromium en cours");
    assert.equal(view({ error: "Error: résultat natif du préflight Chromium non conforme" }).badge, "préflight refusé");
    assert.equal(view({}).badge, "à vérifier");
    assert.equal(view({ isolationIsReady: false }).badge, "isolation requise");
    assert.equal(view({ isolationIsReady: false }).probeDisabled, true);
  });

  test("a ready result says where and how fast, with no command to copy", () => {
    const ready = view({ result: READY });
    assert.equal(ready.badge, "Chromium vérifié");
    assert.equal(ready.heading, "Chromium headless démarre dans Linux");
    assert.deepEqual(ready.lines, ["installation système · canari 412 ms · réseau isolé par Bubblewrap"]);
    assert.equal(ready.empty, false);
    assert.equal(ready.copyHidden, true);
  });

  test("a guided result names its blocker and offers only the install command", () => {
    const guided = view({ result: notReady("bubblewrap_missing", "copy_command", NPX) });
    assert.equal(guided.badge, "installation guidée");
    assert.equal(guided.heading, "Bubblewrap absent dans Linux/WSL");
    assert.equal(guided.copyHidden, false);
    assert.equal(guided.small, "La commande reste inactive tant que vous ne la collez pas vous-même dans le terminal.");
    assert.equal(view({ result: notReady("x", "manual", null) }).heading, "runtime Chromium non vérifié");
    assert.equal(view({ busy: true, result: notReady("bubblewrap_missing", "copy_command", NPX) }).copyDisabled, true);
  });

  test("the request carries the admitted isolation result unchanged", () => {
    assert.deepEqual(runtimeProbeRequest(ISOLATION), { schema: "kelvanor.tolvenar_runtime_probe_request.v1", isolation_result: ISOLATION });
    assert.equal(runtimeReasonLabel("chromium_probe_timed_out"), "le test Chromium a expiré");
  });
});
