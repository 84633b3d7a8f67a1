// Ollama installed with its server stopped is not "non détecté": every label
// says it is installed and stopped, it counts as no usable runtime, and the
// next step is to start it and scan again, never to download it.
import assert from "node:assert/strict";
import { test } from "node:test";
import { hasUsableOllama, ollamaRuntimeLabel, ollamaRuntimeShortLabel, runtimeSummaryLabel } from "../../src/app/machine/scan-facts.js";
import { OLLAMA_STOPPED_TEXT, hasUsableOllamaRuntime, ollamaServerStopped } from "../../src/app/ollama/model-scan-facts.js";
import { primaryActionState } from "../../src/app/machine-panel/primary-action.js";
import { ctxFor, scan } from "./machine-fixtures.mjs";

const linux = (ollama, wsl = false) => ({
  os_name: "Debian GNU/Linux 12",
  runtimes: { ollama, ollama_wsl: { installed: wsl, version: null }, wsl: { installed: false } },
  installed_models: [],
});
const stoppedVersion = "Warning: could not connect to a running Ollama instance\nWarning: client version is 0.6.5";

test("labels and readiness: absent, running, stopped, stopped beside WSL, a scan from before", () => {
  const cases = [
    ["absent", linux({ installed: false, running: null, version: null }), "Ollama non détecté", "Ollama non détecté", "Non détecté", false, false],
    ["running", linux({ installed: true, running: true, version: "ollama version is 0.6.5" }), "Ollama 0.6.5", "Ollama Linux", "Prêt", true, false],
    ["stopped", linux({ installed: true, running: false, version: stoppedVersion }), "Ollama 0.6.5 installé mais arrêté", "Ollama installé mais arrêté", "Ollama arrêté", false, true],
    ["stopped, no version", linux({ installed: true, running: false, version: null }), "Ollama installé mais arrêté", "Ollama installé mais arrêté", "Ollama arrêté", false, true],
    ["stopped beside WSL", linux({ installed: true, running: false, version: null }, true), "Ollama installé mais arrêté + Ollama WSL", "Ollama Linux + WSL", "Prêt · Ollama WSL", true, false],
    ["a scan from before", linux({ installed: true, version: null }), "Ollama Linux installé", "Ollama Linux", "Prêt", true, false],
  ];
  for (const [name, machine, label, summary, short, usable, stopped] of cases) {
    assert.equal(ollamaRuntimeLabel(machine), label, name);
    assert.equal(runtimeSummaryLabel(machine), summary, name);
    assert.equal(ollamaRuntimeShortLabel(machine), short, name);
    assert.equal(hasUsableOllama(machine), usable, name);
    assert.equal(hasUsableOllamaRuntime(machine), usable, name);
    assert.equal(ollamaServerStopped(machine), stopped, name);
  }
});

test("the next step starts the stopped server and scans again; a missing one is installed", () => {
  const stopped = scan(linux({ installed: true, running: false, version: null }));
  const absent = scan(linux({ installed: false, running: null, version: null }));
  const next = (machine) => primaryActionState(ctxFor(machine));
  const action = next(stopped);
  assert.deepEqual([action.key, action.label, action.status], ["scan", "Relancer l'analyse", OLLAMA_STOPPED_TEXT]);
  assert.match(OLLAMA_STOPPED_TEXT, /^Ollama est installé mais arrêté : lance « ollama serve »/);
  assert.equal(next(absent).key, "install-ollama");
});
