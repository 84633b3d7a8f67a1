/*
 * Turns a checked isolation result into a sealed verdict on whether Chromium launches. The request
 * is refused on its schema, isolation result or data folder before the run road is entered. Inside
 * the run, the launch canary works on the calling thread while the tooling script works on a
 * second one, and both outcomes meet in build_runtime_probe_result. The built JSON is then read
 * back into an ordered record for the caller.
 */
#include "tolvenar/tolvenar_runtime_probe.hpp"

#include "core/clock.hpp"
#include "core/console_text.hpp"
#include "core/json_decode.hpp"
#include "platform/folder_tree.hpp"
#include "platform/process.hpp"
#include "run_road/run_id.hpp"
#include "run_road/run_on_road.hpp"
#include "tolvenar/evaluators/tolvenar_browser_preflight.hpp"
#include "tolvenar/isolation_probe_result.hpp"
#include "tolvenar/tolvenar_wsl_command.hpp"

#include <chrono>
#include <future>
#include <system_error>

namespace kelvanor {

namespace {

// Commands tested in an `if` do not trip `set -e`, so a missing tool prints false and the script
// goes on. os-release is sourced inside `$(...)` to keep its variables out of this shell, and
// `${ID:-unknown}` satisfies `set -u`. An ID such as a+b is replaced by unknown before it is
// printed.
constexpr std::string_view kToolingScript =
    "set -eu\n"
    "if command -v npx >/dev/null 2>&1; then echo npx_available=true; "
    "else echo npx_available=false; fi\n"
    "if command -v python3 >/dev/null 2>&1 && python3 -c 'import playwright' >/dev/null 2>&1; "
    "then echo python_playwright_available=true; else echo python_playwright_available=false; "
    "fi\n"
    "id=unknown\n"
    "if [ -r /etc/os-release ]; then id=$(. /etc/os-release; printf '%s' \"${ID:-unknown}\"); "
    "fi\n"
    "case $id in *[!a-zA-Z0-9._-]*|'') id=unknown;; esac\n"
    "echo \"distro_id=$id\"\n";

} // namespace

// Reads the shape only; the schema text is compared later, in run_tolvenar_runtime_probe.
Result<ProbeTolvenarRuntimeRequest> ProbeTolvenarRuntimeRequest::from_value(const json& value) {
    const auto reader = TRY(RecordReader::open(value, "ProbeTolvenarRuntimeRequest", 2));
    ProbeTolvenarRuntimeRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    request.isolation_result = TRY(reader.required<json>(1, "isolation_result"));
    return request;
}

InstallerTooling probe_wsl_browser_tooling(const std::filesystem::path& folder,
                                           const std::optional<std::string>& search_path) {
    auto command = build_wsl_sh_command(folder, kToolingScript);
    if (!command) {
        return {};
    }
    if (search_path) {
        command->env_set["PATH"] = *search_path;
    }
    const auto out =
        run_process_with_timeout(std::move(*command), std::chrono::seconds(8), "outils Tolvenar");
    // Partial output is dropped too: a script cut off at 8 seconds after printing
    // npx_available=true still reports false, false and unknown.
    if (!out || out->timed_out || out->exit_code != 0) {
        return {};
    }
    return read_installer_tooling(decode_process_output(out->stdout_bytes).value_or(""));
}

Result<ordered_json> run_tolvenar_runtime_probe(const ProbeTolvenarRuntimeRequest& request,
                                                const std::filesystem::path& app_data,
                                                RunSlot& slot, RunningRuns& runs,
                                                const RuntimeProbeSetup& setup) {
    if (request.schema != kRuntimeProbeRequestSchema) {
        return fail("Contrat du préflight Chromium invalide.");
    }
    // Must come before the digest is read below, because the `at` calls there throw on a missing
    // member.
    TRY(validate_isolation_probe_result(request.isolation_result));
    const std::string backend = TRY(require_linux_bwrap_native_backend(request.isolation_result));
    if (app_data.empty()) {
        return fail("Dossier du préflight Chromium indisponible: dossier de donnees inconnu");
    }
    const auto clock = [&] { return setup.now_ms ? setup.now_ms() : now_ms(); };
    const RunRoad road{
        .kind = kRuntimeProbeRun,
        .data_dir = app_data,
        .slot = slot,
        .runs = runs,
        .make_id = [&] { return fresh_run_id(kRuntimeProbeRun.id_prefix, clock()); },
    };
    const json built = TRY(run_on_road(road, [&](const RunPlace& place) -> Result<json> {
        TRY_SAYING("Création du préflight Chromium impossible: ",
                   create_private_folder(place.folder / "evaluation", ExistingFolder::refuse));
        // The tooling script writes nothing and reads nothing the canary
        // makes, so it runs beside the canary instead of before it, on a
        // thread that serves the run too: a stop ends its processes as well.
        auto tooling_run = std::async(std::launch::async, [&place, &setup] {
            const RunStopScope serving(place.stop);
            return probe_wsl_browser_tooling(place.folder, setup.search_path);
        });
        // Kept as a Result without TRY: a failed launch is an answer, recorded in the document as
        // a blocker, and not an error of the probe.
        const Result<json> canary = run_tolvenar_browser_preflight(place.folder, setup.search_path);
        // Waits for the script, so its thread has finished with `place` and `setup` before the
        // lambda returns.
        const InstallerTooling tooling = tooling_run.get();
        const json& isolation = request.isolation_result;
        const IsolationReference reference{
            isolation.value("schema", json(nullptr)),
            isolation.at("integrity").at("digest").get<std::string>(),
            backend,
            "linux",
            "linux_native",
        };
        // The clock is read again here, so probed_at_ms is taken after both the canary and the
        // tooling script ended.
        return build_runtime_probe_result(reference, tooling, canary, clock());
    }));
    return TRY_SAYING("Résultat du préflight Chromium non sérialisable: ",
                      read_runtime_probe_record(built));
}

} // namespace kelvanor
