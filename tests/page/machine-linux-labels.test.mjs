// A Linux machine is never labelled Windows: the native runtime is named
// after the scan's system in the runtime labels and the install advice.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installOllamaAdvice, ollamaRuntimeLabel, runtimeSummaryLabel } from "../../src/app/machine/scan-facts.js";

const runtimes = (native, wsl) => ({
  ollama: { installed: native, version: null },
  ollama_wsl: { installed: wsl, version: null },
  wsl: { installed: wsl },
});
const machine = (os_name, native, wsl = false, installed_models = []) => ({ os_name, runtimes: runtimes(native, wsl), installed_models });

test("runtime labels and install advice follow the scanned system", () => {
  const cases = [
    [machine("Debian GNU/Linux 12", true), "Ollama Linux", "Ollama Linux installé", "Installer Ollama"],
    [machine("LINUX", true), "Ollama Linux", "Ollama Linux installé", "Installer Ollama"],
    [machine("Windows 11 Pro", true), "Ollama Windows", "Ollama Windows installé", "Installer Ollama Windows ou préparer Ollama dans WSL"],
    [machine("", true), "Ollama Windows", "Ollama Windows installé", "Installer Ollama Windows ou préparer Ollama dans WSL"],
    [machine("Debian GNU/Linux 12", false), "Ollama non détecté", "Ollama non détecté", "Installer Ollama"],
    [
      machine("Ubuntu Linux", true, true, [{ source: "ollama-wsl", runtime: "ollama-wsl" }]),
      "Ollama WSL · Linux prêt",
      "Ollama Linux installé",
      "Installer Ollama",
    ],
    [machine("Ubuntu Linux", true, true, [{ source: "ollama-cli", runtime: "ollama" }]), "Ollama Linux · WSL prêt", "Ollama Linux installé", "Installer Ollama"],
    [machine("Windows 10", true, true), "Ollama Windows + WSL", "Ollama Windows installé", "Installer Ollama Windows ou préparer Ollama dans WSL"],
  ];
  for (const [scan, summary, label, advice] of cases) {
    assert.equal(runtimeSummaryLabel(scan), summary, scan.os_name);
    assert.equal(ollamaRuntimeLabel(scan).split(" + ")[0], label, scan.os_name);
    assert.equal(installOllamaAdvice(scan), advice, scan.os_name);
  }
});
