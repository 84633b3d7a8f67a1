// @ts-check
// What the main script takes from its surroundings before anything else runs:
// the shell's two handles and the four page modules loaded ahead of it.
// Pure functions over a given global scope, so node tests can drive every
// case without a browser.

export const RELEASE_UPDATE_POLICY_MISSING = "Release update policy is unavailable.";
export const BENCHMARK_PROOF_ENGINE_MISSING = "Benchmark proof engine is unavailable.";

function member(holder, name) {
  try {
    return holder !== null && (typeof holder === "object" || typeof holder === "function") ? holder[name] : undefined;
  } catch {
    return undefined;
  }
}

function callable(section, name) {
  const fn = member(section, name);
  return typeof fn === "function" ? fn.bind(section) : undefined;
}

// Outside the shell (a plain browser) there is no page API object: both
// handles stay undefined and every caller tests `invoke` first.
export function shellHandles(scope) {
  const shell = member(scope, "__KELVANOR_SHELL__");
  const core = member(shell, "core");
  const invoke = callable(core, "invoke");
  const listen = callable(member(shell, "event"), "listen") || callable(core, "listen");
  return { invoke, listen };
}

// The maker's origin the shell hands over at start, when it is a plain http(s)
// origin; undefined outside the shell or for anything else.
export function shellServiceOrigin(scope) {
  const origin = member(member(member(scope, "__KELVANOR_SHELL__"), "config"), "serviceOrigin");
  return typeof origin === "string" && /^https?:\/\/[A-Za-z0-9.-]+(?::\d{1,5})?$/.test(origin) ? origin : undefined;
}

export function offlineRuntimeDriverMatrix() {
  return {
    schema: "kelvanor.runtime_driver_matrix.v1",
    version: "offline-fallback",
    updated_at: "",
    review_after: "",
    policy: {
      unknown_is_not_failure: true,
      reported_api_is_not_runtime_proof: true,
      shared_memory_is_not_dedicated_vram: true,
      driver_installation: {
        automatic_install_supported: false,
        explicit_user_consent_required: true,
        silent_elevation_forbidden: true,
      },
    },
    sources: {},
    backends: {},
    vendors: {},
  };
}

export function offlinePrivateWorkloadCatalog() {
  return {
    schema: "kelvanor.private_workload_pack_catalog.v1",
    version: "offline-fallback",
    updated_at: "",
    policy: {
      local_only: true,
      cloud_upload: false,
      installed_models_only: true,
      downloads_per_run: 0,
      min_models_per_run: 2,
      max_models_per_run: 3,
      tasks_per_run: 1,
      timeout_seconds_per_model: 60,
      deterministic_checks_only: true,
      persist_raw_custom_prompt: false,
      persist_raw_model_output: false,
      include_raw_content_in_passport: false,
    },
    response_keys: ["answer", "evidence", "action"],
    packs: [],
  };
}

// Reads each module global exactly once, in load order. A data module that is
// missing or falsy gets its empty fallback; a missing logic module stops the
// main script, and the release policy is checked before the proof engine.
export function bindPageModules(scope) {
  const matrix = member(scope, "__KELVANOR_RUNTIME_DRIVER_MATRIX__");
  const catalog = member(scope, "__KELVANOR_PRIVATE_WORKLOAD_PACKS__");
  const RUNTIME_DRIVER_MATRIX = matrix || Object.freeze(offlineRuntimeDriverMatrix());
  const PRIVATE_WORKLOAD_CATALOG = catalog || Object.freeze(offlinePrivateWorkloadCatalog());
  const RELEASE_UPDATE_POLICY = member(scope, "__KELVANOR_RELEASE_UPDATE_POLICY__");
  if (!RELEASE_UPDATE_POLICY) throw new Error(RELEASE_UPDATE_POLICY_MISSING);
  const BENCHMARK_PROOF_ENGINE = member(scope, "__KELVANOR_BENCHMARK_PROOF_ENGINE__");
  if (!BENCHMARK_PROOF_ENGINE) throw new Error(BENCHMARK_PROOF_ENGINE_MISSING);
  return { RUNTIME_DRIVER_MATRIX, PRIVATE_WORKLOAD_CATALOG, RELEASE_UPDATE_POLICY, BENCHMARK_PROOF_ENGINE };
}
