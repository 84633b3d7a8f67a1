// The primary actions: which steps each command runs, in which order, with
// which model and texts, and the busy guard around them.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { handlePrimaryActionWith, runPrimaryCommandWith } from "../../src/app/journey/primary-command.js";
import { createStore } from "../../src/app/shell/store.js";

const DRIVER = { label: "Pilote NVIDIA officiel", url: "https://www.nvidia.com/fr-fr/drivers/" };

// Steps that record each call; `given` sets what the world answers.
function recorder(given = {}) {
  const world = { recommended: "hermes3:8b", scanned: true, verdict: true, runtimeAfterScan: true, installed: true, driver: DRIVER, ...given };
  const log = [];
  const statuses = [];
  let busy = false;
  const step =
    (name, answer) =>
    async (...args) => {
      log.push([name, ...args]);
      if (world.throwIn === name) throw new Error(`${name} en panne`);
      return answer?.();
    };
  const steps = {
    status: (text, tone = "") => statuses.push([text, tone]),
    testModel: "qwen3:0.6b",
    recommendedRef: () => world.recommended,
    ollamaReady: () => world.runtimeAfterScan,
    scan: step("scan", () => world.scanned),
    reloadVerdict: step("reloadVerdict", () => world.verdict),
    installRuntime: step("installRuntime", () => world.installed),
    installModel: step("installModel"),
    prepareBenchmark: step("prepareBenchmark", () => true),
    openBenchmark: (model) => log.push(["openBenchmark", model]),
    runBenchmark: step("runBenchmark"),
    driverLink: () => world.driver,
    openExternal: step("openExternal"),
    openArena: () => log.push(["openArena"]),
    runArena: step("runArena"),
    generateReport: step("generateReport", () => true),
    openReadiness: () => log.push(["openReadiness"]),
    syncAccount: step("syncAccount", () => true),
    isBusy: () => Boolean(busy),
    setBusy: (flag) => {
      busy = flag;
      log.push(["busy", flag]);
    },
  };
  return { steps, log, statuses, world };
}

const last = (statuses) => statuses.at(-1);

describe("primary commands", () => {
  const cases = [
    [
      "analyze: scan, verdict, ready",
      "analyze",
      "",
      {},
      [["scan"], ["reloadVerdict"]],
      ["Analyse prête : matériel et modèles recommandés chargés", "ok"],
    ],
    ["an unknown command analyzes", "scan-retry", "", {}, [["scan"], ["reloadVerdict"]], ["Analyse prête : matériel et modèles recommandés chargés", "ok"]],
    ["a failed scan stops before the verdict", "scan", "", { scanned: false }, [["scan"]], ["Analyse du PC en cours...", ""]],
    [
      "prepare: runtime, scan, verdict",
      "prepare",
      "",
      {},
      [["installRuntime"], ["scan"], ["reloadVerdict"]],
      ["Ollama prêt, recommandations chargées", "ok"],
    ],
    ["install-ollama is the runtime step; a failed install stops there", "install-ollama", "", { installed: false }, [["installRuntime"]], ["Préparation d'Ollama en cours...", ""]],
    [
      "a scan that still finds no runtime never says Ollama is ready",
      "prepare",
      "",
      { runtimeAfterScan: false },
      [["installRuntime"], ["scan"]],
      ["Ollama pas encore détecté : termine son installation depuis la page officielle, puis relance l'analyse.", "warn"],
    ],
    ["install-test installs the test model", "install-test", "hermes3:8b", {}, [["installModel", "qwen3:0.6b"]], ["Installation du modèle test qwen3:0.6b...", ""]],
    ["install-test-model is the same step", "install-test-model", "qwen3:0.6b", {}, [["installModel", "qwen3:0.6b"]], ["Installation du modèle test qwen3:0.6b...", ""]],
    ["benchmark-test only prepares the test model's panel", "benchmark-test", "hermes3:8b", {}, [["prepareBenchmark", "qwen3:0.6b"]], undefined],
    [
      "benchmark-test-cpu runs the test model with the CPU forced",
      "benchmark-test-cpu",
      "",
      {},
      [["openBenchmark", "qwen3:0.6b"], ["runBenchmark", { forceCpu: true }]],
      ["Retest CPU du modèle qwen3:0.6b...", ""],
    ],
    [
      "open-gpu-driver opens the official page",
      "open-gpu-driver",
      "",
      {},
      [["openExternal", DRIVER.url]],
      ["Pilote NVIDIA officiel ouvert. Après mise à jour, relance le benchmark automatique.", "ok"],
    ],
    ["open-gpu-driver without a link opens nothing", "open-gpu-driver", "", { driver: null }, [], ["Aucun pilote GPU officiel identifié pour cette machine", "bad"]],
    ["install-recommended takes the button's model, normalised", "install-recommended", " Mistral:7B ", {}, [["installModel", "mistral:7b"]], ["Installation du modèle recommandé mistral:7b...", ""]],
    ["install-recommended falls back on the recommendation", "install-recommended", "", {}, [["installModel", "hermes3:8b"]], ["Installation du modèle recommandé hermes3:8b...", ""]],
    ["then on the test model", "benchmark-recommended", "", { recommended: "" }, [["prepareBenchmark", "qwen3:0.6b"]], undefined],
    ["arena opens its panel and runs", "arena", "", {}, [["openArena"], ["runArena"]], ["Comparaison Arena locale en cours...", ""]],
    ["report generates, then opens the readiness panel", "report", "", {}, [["generateReport"], ["openReadiness"]], undefined],
    ["save syncs this PC to the account", "save", "", {}, [["syncAccount"]], undefined],
    ["a failing step shows its error", "arena", "", { throwIn: "runArena" }, [["openArena"], ["runArena"]], ["runArena en panne", "bad"]],
  ];
  for (const [name, command, model, given, calls, status] of cases) {
    test(name, async () => {
      const { steps, log, statuses } = recorder(given);
      await runPrimaryCommandWith(steps, command, model);
      assert.deepEqual(log, calls);
      if (status) assert.deepEqual(last(statuses), status);
    });
  }
});

describe("primary action button", () => {
  const button = (command, model) => ({ disabled: false, dataset: { ...(command ? { primaryCommand: command } : {}), ...(model ? { primaryModel: model } : {}) } });

  test("reads the command and model from the clicked button, disables it meanwhile, releases everything after", async () => {
    const { steps, log } = recorder();
    const clicked = button("install-recommended", "mistral:7b");
    let seen = null;
    steps.installModel = async (model) => {
      seen = { model, busy: steps.isBusy(), disabled: clicked.disabled };
    };
    await handlePrimaryActionWith(steps, { currentTarget: clicked });
    assert.deepEqual(seen, { model: "mistral:7b", busy: true, disabled: true });
    // The busy flag names what runs, so the primary button can say it.
    assert.deepEqual(log, [["busy", { command: "install-recommended", model: "mistral:7b" }], ["busy", false]]);
    assert.equal(clicked.disabled, false);
  });

  test("no button, or a button without a command, runs the analysis", async () => {
    for (const event of [undefined, { currentTarget: button() }]) {
      const { steps, log } = recorder();
      await handlePrimaryActionWith(steps, event);
      assert.deepEqual(
        log.filter(([name]) => name !== "busy"),
        [["scan"], ["reloadVerdict"]],
      );
    }
  });

  test("a second click while one runs only warns", async () => {
    const { steps, log, statuses } = recorder();
    let release;
    steps.scan = () =>
      new Promise((resolve) => {
        release = resolve;
      });
    const first = handlePrimaryActionWith(steps, { currentTarget: button("analyze") });
    await handlePrimaryActionWith(steps, { currentTarget: button("arena") });
    assert.deepEqual(last(statuses), ["Une action Kelvanor est déjà en cours", "warn"]);
    assert.ok(!log.some(([name]) => name === "openArena"));
    release(false);
    await first;
    assert.equal(steps.isBusy(), false);
  });

  test("a redraw of the busy flag that throws still clears the flag and enables the button", async (t) => {
    // The flag as the page keeps it: a slice whose view is the primary button.
    const store = createStore({ primaryAnalysisBusy: { owner: "journey", initial: false } });
    const flag = store.writer("primaryAnalysisBusy");
    let redraws = 0;
    store.slice("primaryAnalysisBusy").subscribe(function drawPrimaryButton() {
      redraws += 1;
      if (redraws === 1) throw new Error("dessin en panne");
    });
    t.mock.method(console, "error", () => {});
    const { steps } = recorder();
    steps.isBusy = () => flag.get();
    steps.setBusy = (value) => flag.set(value);
    const clicked = button("analyze");
    await handlePrimaryActionWith(steps, { currentTarget: clicked });
    assert.equal(redraws, 2);
    assert.equal(steps.isBusy(), false);
    assert.equal(clicked.disabled, false);
  });
});
