// A Linux machine is never labelled Windows: the native runtime is named
// after the scan's system in the runtime labels and the install advice, the
// WSL line says WSL does not apply, and the doctor never advises WSL.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installOllamaAdvice, ollamaRuntimeLabel, runtimeSummaryLabel, wslLineState } from "../../src/app/machine/scan-facts.js";
import { hardwareDoctorAnalysis } from "../../src/app/doctor/doctor.js";
import { ctxFor, scan } from "./machine-fixtures.mjs";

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

test("the WSL line follows the scanned system and what WSL holds", () => {
  const cases = [
    [machine("Debian GNU/Linux 12", true), "WSL non applicable", "WSL non applicable sous Linux.", false],
    // Even a Linux scan that claims WSL: WSL is a Windows feature.
    [machine("Ubuntu Linux", true, true), "WSL non applicable", "WSL non applicable sous Linux.", false],
    [machine("Windows 11 Pro", true, true), "WSL prêt", "Ollama WSL prêt pour workflows Linux.", true],
    [{ os_name: "Windows 11 Pro", runtimes: { ollama: { installed: true }, wsl: { installed: true } } }, "WSL détecté", "WSL détecté, Ollama WSL à préparer si besoin.", true],
    [machine("Windows 11 Pro", true), "WSL non détecté", "Optionnel : installer WSL pour workflows Linux.", true],
  ];
  for (const [scanned, state, detail, applicable] of cases) {
    assert.deepEqual(wslLineState(scanned), { state, detail, applicable }, scanned.os_name);
  }
});

test("without Ollama the doctor offers WSL on Windows only", () => {
  const actions = (os_name) => hardwareDoctorAnalysis(ctxFor(scan({ os_name, runtimes: { ollama: { installed: false } } }))).actions;
  assert.ok(actions("Windows 11 Pro").includes("Optionnel : installer WSL pour workflows Linux."));
  const linux = actions("Debian GNU/Linux 12");
  assert.ok(!linux.some((action) => action.includes("WSL")), linux.join(" | "));
  assert.ok(linux.includes("Installer Ollama."));
});
