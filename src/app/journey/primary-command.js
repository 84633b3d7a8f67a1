// @ts-check
// The primary actions: one step of the journey per click, run by the main,
// essential, sticky and quick buttons. The steps are handed in (`steps`), so
// the commands' order, texts and guards are tested without a page.
//
// `steps` holds:
//   status(text, tone)                    the status line
//   testModel                             the fixed test model
//   recommendedRef()                      the recommended model's actionable reference, or ""
//   ollamaReady()                         whether the last scan found a usable runtime
//   scan()                                the machine scan (true when it ended with a scan)
//   reloadVerdict()                       asks the service again for the scan just made (true when it answered)
//   installRuntime()                      the runtime install (true when it did not fail)
//   installModel(model)                   the install flow of one model
//   prepareBenchmark(model)               the benchmark panel made ready, nothing started
//   openBenchmark(model)                  model into both inputs and the benchmark panel shown
//   runBenchmark(options)                 the benchmark, with its native consent
//   driverLink()                          { label, url } of the official GPU driver page, or null
//   openExternal(url)                     opens an address outside the page
//   openArena(), runArena()               the arena panel, the automatic arena
//   generateReport()                      the final report
//   openReadiness()                       the overview workspace on the readiness panel
//   syncAccount()                         the account sync of this PC
//   isBusy(), setBusy(work)               whether one runs, and what: { command, model }
//                                         while it runs, false after; the button names it
import { normalizeOllamaRef } from "../ollama/model-refs.js";

const errorMessage = (error) => String(error?.message ?? error ?? "") || "Action interrompue.";

function nextModel(steps, model) {
  return normalizeOllamaRef(model) || normalizeOllamaRef(steps.recommendedRef()) || steps.testModel;
}

async function analyze(steps) {
  steps.status("Analyse du PC en cours...");
  if (!(await steps.scan())) return;
  if (!(await steps.reloadVerdict())) return;
  steps.status("Analyse prête : matériel et modèles recommandés chargés", "ok");
}

// The runtime install ends on its own status when it failed, and a scan that
// still finds no runtime (on Linux the install only opens the download page)
// is told as such instead of claiming Ollama is ready.
async function prepareRuntime(steps) {
  steps.status("Préparation d'Ollama en cours...");
  if (!(await steps.installRuntime())) return;
  if (!(await steps.scan())) return;
  if (!steps.ollamaReady()) {
    steps.status("Ollama pas encore détecté : termine son installation depuis la page officielle, puis relance l'analyse.", "warn");
    return;
  }
  if (!(await steps.reloadVerdict())) return;
  steps.status("Ollama prêt, recommandations chargées", "ok");
}

async function openGpuDriver(steps) {
  const link = steps.driverLink();
  if (!link?.url) throw new Error("Aucun pilote GPU officiel identifié pour cette machine");
  await steps.openExternal(link.url);
  steps.status(`${link.label} ouvert. Après mise à jour, relance le benchmark automatique.`, "ok");
}

// The machine views name two steps differently from this table:
// "install-ollama" is the runtime step and "install-test-model" the test
// model's install. Both run their step here rather than a plain scan.
const COMMANDS = {
  prepare: prepareRuntime,
  "install-ollama": prepareRuntime,
  async "install-test"(steps) {
    steps.status(`Installation du modèle test ${steps.testModel}...`);
    await steps.installModel(steps.testModel);
  },
  "benchmark-test": (steps) => steps.prepareBenchmark(steps.testModel),
  async "benchmark-test-cpu"(steps) {
    steps.openBenchmark(steps.testModel);
    steps.status(`Retest CPU du modèle ${steps.testModel}...`);
    await steps.runBenchmark({ forceCpu: true });
  },
  "open-gpu-driver": openGpuDriver,
  async "install-recommended"(steps, model) {
    if (!model) throw new Error("Aucun modèle recommandé à installer");
    steps.status(`Installation du modèle recommandé ${model}...`);
    await steps.installModel(model);
  },
  "benchmark-recommended"(steps, model) {
    if (!model) throw new Error("Aucun modèle recommandé à benchmarker");
    return steps.prepareBenchmark(model);
  },
  async arena(steps) {
    steps.openArena();
    steps.status("Comparaison Arena locale en cours...");
    await steps.runArena();
  },
  async report(steps) {
    await steps.generateReport();
    steps.openReadiness();
  },
  save: (steps) => steps.syncAccount(),
};
COMMANDS["install-test-model"] = COMMANDS["install-test"];

export async function runPrimaryCommandWith(steps, command, model = "") {
  const run = Object.prototype.hasOwnProperty.call(COMMANDS, command) ? COMMANDS[command] : analyze;
  try {
    await run(steps, nextModel(steps, model));
  } catch (error) {
    steps.status(errorMessage(error), "bad");
  }
}

// `event.currentTarget` is the clicked button, or nothing when another view
// asks for the analysis. The busy flag and the button are released on every
// exit, so one failed step never leaves the journey stuck.
export async function handlePrimaryActionWith(steps, event) {
  if (steps.isBusy()) {
    steps.status("Une action Kelvanor est déjà en cours", "warn");
    return;
  }
  const button = event?.currentTarget ?? null;
  const command = button?.dataset?.primaryCommand || "analyze";
  const model = button?.dataset?.primaryModel || "";
  steps.setBusy({ command, model });
  try {
    if (button) button.disabled = true;
    await runPrimaryCommandWith(steps, command, model);
  } catch (error) {
    steps.status(errorMessage(error), "bad");
  } finally {
    steps.setBusy(false);
    if (button) button.disabled = false;
  }
}
