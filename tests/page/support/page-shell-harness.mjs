// Loads the page's start-up code under node with recording start steps:
// every step the start-up calls is recorded with its arguments, and the shell's page API is a recording fake or absent. Must be
// called before anything imports the page's bootstrap.
const POLICY = { name: "policy" };
const ENGINE = {
  STANDARD_PROMPT: "Pourquoi la VRAM est importante pour un LLM local ?\nRéponse finale uniquement, une phrase courte en français.",
};

export async function loadStartup({ shell, policy = POLICY }) {
  const invoked = [];
  globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = policy;
  globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = ENGINE;
  if (shell) {
    globalThis.__KELVANOR_SHELL__ = {
      core: {
        invoke: async (name, args) => {
          invoked.push(name);
          return args ?? null;
        },
      },
      event: { listen: async () => () => {} },
    };
  }
  globalThis.window = new EventTarget();
  await import("../../../src/app/page-backend.js");
  const startup = await import("../../../src/app/startup.js");
  const bootstrap = await import("../../../src/app/bootstrap.js");
  const calls = [];
  const behaviours = new Map();
  // The steps handed to `startup.startPage`, filled by `register`.
  const steps = {};
  // Records a call of `name`; `behaviour` may return a value or throw.
  // Registering the name again only changes what the recorder does.
  const register = (name, behaviour = () => undefined) => {
    steps[name] ??= (...args) => {
      calls.push([name, ...args]);
      return behaviours.get(name)(...args);
    };
    behaviours.set(name, behaviour);
  };
  return { calls, invoked, register, steps, startup, state: bootstrap.state };
}

export const START_NAMES = [
  "restoreTolvenarStackRuns",
  "restoreTolvenarFinishReviews",
  "restoreTolvenarStackArrangement",
  "applyTolvenarStackPreset",
  "loadHistory",
  "refreshAuthState",
  "loadImageModelCatalog",
  "resumeKeptJourney",
  "loadTolvenarVault",
  "loadTolvenarSandbox",
  "loadEvidenceLedger",
  "refreshLocalCapabilityBridgeStatus",
  "refreshLocalActionLaneStatus",
  "refreshBenchmarkCommonsStatus",
  "refreshVelmoraBenchmarkHistory",
  "compileTolvenarStackScoreboard",
  "initializeAppMetadata",
  "stopTolvenarStackTimerLoop",
  "clearImageModelDownloadPolling",
];
