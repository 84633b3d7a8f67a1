// A recording fake of the shell's page API for the page in Chromium: every
// call is recorded in window.__fake.calls, answers are functions of the
// arguments given as source text, and "hold" keeps an answer pending until
// the test releases it. A `scan_machine` answer replaces the fixed scan.
// Passed to page.addInitScript with { scan, answers }.
export function fakeShell({ scan, answers }) {
  const calls = [];
  const listeners = [];
  const held = {};
  // The views refresh the account state after a run: unless a test says
  // otherwise, no account is linked, the action lane the page asks about
  // at start is not running, and the commons registry is empty.
  // At start the page reads its build and the maker's manifest: a candidate
  // build and a manifest without a release feed, so no release check runs.
  // The recipe autosave writes nowhere.
  const laneStopped = () => ({ schema: "kelvanor.local_action_lane.v0", running: false, expires_at_ms: 0, executing_request_id: null });
  const table = {
    get_desktop_auth: () => null,
    get_local_action_lane_status: laneStopped,
    stop_local_action_lane: laneStopped,
    get_app_build_info: () => ({
      app_version: "0.1.2",
      channel: "rc",
      build_id: "20261217090000",
      source_commit: "",
      target_os: "linux",
      target_arch: "x86_64",
    }),
    fetch_desktop_manifest: () => ({ ok: true, channel: "rc", current_version: "0.1.2" }),
    fetch_content_signals: () => ({ ok: false }),
    // A first start: nothing kept yet, and each step kept as the backend keeps it.
    load_kept_journey: () => ({ schema: "kelvanor.kept_journey.v1", records: {}, refused: {} }),
    keep_journey_record: (args) => (args.value === null ? { name: args.name, forgotten: true } : { name: args.name, saved_at_ms: 0 }),
    write_windows_recipe_file: () => "RECETTE-RESULTAT.json",
    get_benchmark_commons_status: () => ({
      schema: "kelvanor.benchmark_commons.status.v1",
      mode: "local_export_only",
      upload_available: false,
      network_sent: false,
      network_operation_in_progress: false,
      registry: { pseudonym: null, exports: [] },
      prepared: [],
    }),
    ...Object.fromEntries(
      Object.entries(answers).map(([name, source]) => [name, source === "hold" ? "hold" : eval(`(${source})`)]),
    ),
  };
  window.__fake = {
    calls,
    emit(payload) {
      for (const listener of listeners) listener({ event: "ollama-install-progress", payload });
    },
    release(name, value, failure) {
      const entry = held[name];
      delete held[name];
      if (failure !== undefined) entry.reject(failure);
      else entry.resolve(value);
    },
    isHeld: (name) => Boolean(held[name]),
  };
  window.__KELVANOR_SHELL__ = {
    core: {
      invoke(name, args) {
        calls.push({ name, args: JSON.parse(JSON.stringify(args ?? {})) });
        if (name === "scan_machine" && !table.scan_machine) return Promise.resolve(JSON.parse(JSON.stringify(scan)));
        const answer = table[name];
        if (answer === "hold") {
          return new Promise((resolve, reject) => {
            held[name] = { resolve, reject };
          });
        }
        if (typeof answer === "function") {
          try {
            return Promise.resolve(answer(args));
          } catch (error) {
            return Promise.reject(String(error));
          }
        }
        return Promise.reject(`Command ${name} not found`);
      },
    },
    event: {
      listen(name, handler) {
        if (name === "ollama-install-progress") listeners.push(handler);
        return Promise.resolve(() => {});
      },
    },
  };
}

