/*
 * Measures whether bubblewrap isolates a process on this host: a small shell script runs in the
 * workspace sandbox, and what it prints and writes is compared with what the host sees. A call
 * checks the request's schema, fills a run folder, gathers the evidence as key=value lines, turns
 * it into a candidate with its capabilities, and builds a JSON document that is sealed and then
 * validated. A sandbox that is missing, slow or broken is a result inside that document, not an
 * error; errors are for a wrong request, a folder that cannot be filled or a document that cannot
 * be sealed or validated.
 */
#include "tolvenar/isolation_probe.hpp"

#include "core/canonical_json.hpp"
#include "core/clock.hpp"
#include "core/console_text.hpp"
#include "core/declared_json.hpp"
#include "core/json_decode.hpp"
#include "core/plain_text.hpp"
#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"
#include "platform/state_file.hpp"
#include "run_road/run_id.hpp"
#include "run_road/run_on_road.hpp"
#include "run_road/sandbox_profile.hpp"
#include "tolvenar/isolation_probe_result.hpp"

#include <algorithm>
#include <map>

namespace kelvanor {

namespace fs = std::filesystem;

namespace {

// kCanaryInput and kMarker are typed again inside kCanaryInner, so a change to either must be made
// there too; otherwise the script's first test or the marker check fails and no canary passes.
constexpr std::string_view kCanaryInput = "tolvenar-public-canary-v1";
constexpr std::string_view kSentinel = "must-remain-outside";
constexpr std::string_view kMarker = "tolvenar-isolation-ok";
// The canary's two small files; anything larger is not what it wrote.
constexpr std::size_t kCanaryFileBytes = 4096;

// Runs inside the workspace profile. It proves, from inside the sandbox,
// the input it can read, the host it cannot see and the one file it may
// write; the namespace links read on both sides show what was split.
constexpr std::string_view kCanaryInner = R"sh(set -eu
test "$(cat canary-input.txt)" = tolvenar-public-canary-v1
test ! -e /etc/passwd
test ! -e /home
test ! -e /mnt
printf %s tolvenar-isolation-ok > canary-output.txt
u=$(readlink /proc/self/ns/user)
m=$(readlink /proc/self/ns/mnt)
n=$(readlink /proc/self/ns/net)
p=$(readlink /proc/self/ns/pid)
echo marker=tolvenar-isolation-ok
echo "inside_user=$u"
echo "inside_mnt=$m"
echo "inside_net=$n"
echo "inside_pid=$p"
echo host_root_hidden=true
)sh";

// bubblewrap's own first line of --version is all the probe keeps of it.
constexpr std::size_t kVersionBytes = 256;

// The keys a candidate starts with, all false. evaluate_canary adds host_sentinel_unchanged to
// them, so a candidate whose canary did not run lacks that key.
const char* const kCapabilityKeys[] = {"user_namespace", "mount_namespace", "network_namespace",
                                       "pid_namespace",  "workspace_write", "host_root_hidden"};

json all_false_capabilities() {
    json capabilities = json::object();
    for (const char* key : kCapabilityKeys)
        capabilities[key] = false;
    return capabilities;
}

IsolationCandidate linux_candidate() {
    IsolationCandidate c;
    c.id = std::string(kLinuxIsolationBackend);
    c.label = "Bubblewrap Linux";
    c.environment = "linux_native";
    c.backend = "bubblewrap";
    c.capabilities = all_false_capabilities();
    return c;
}

// Keys and values trimmed, a carriage return before the line feed dropped;
// the last value of a key counts.
std::map<std::string, std::string, std::less<>> read_output_lines(std::string_view text) {
    std::map<std::string, std::string, std::less<>> found;
    for (auto line : split_text_lines(text)) {
        line = trim_white_space(line);
        // The first equals sign splits the line, so "a = b=c" gives key a and value b=c. A line
        // without one is skipped.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        found[std::string(trim_white_space(line.substr(0, equals)))] =
            std::string(trim_white_space(line.substr(equals + 1)));
    }
    return found;
}

// Decides whether a reported text may become a reason_code: 1 to 80 ASCII letters, digits,
// underscores or hyphens. bubblewrap_not_installed passes; a sentence fails at its first space.
bool is_error_code(std::string_view code) {
    if (code.empty() || code.size() > 80)
        return false;
    for (const char c : code) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

// A missing or unreadable file counts as false. The match is exact, so one extra line end fails
// it; the script therefore writes the marker with printf %s, not echo.
bool file_holds_exactly(const fs::path& path, std::string_view expected) {
    const auto content = read_regular_file(path, kCanaryFileBytes);
    return content && *content == expected;
}

// What the canary gave: its lines (the host's namespaces and bubblewrap's
// version read here, then what the sandbox printed), and how it ended.
struct CanaryRun {
    // Starts true, so a run counts as failed until something says otherwise.
    bool failed = true;
    bool timed_out = false;
    std::string lines;
};

std::string host_namespace_lines() {
    std::string lines;
    for (const char* kind : {"user", "mnt", "net", "pid"}) {
        std::error_code ec;
        // The link text names the namespace, in the form net:[number]; processes that read the
        // same text share that namespace.
        const fs::path link = fs::read_symlink(fs::path("/proc/self/ns") / kind, ec);
        lines += std::string("host_") + kind + "=" + (ec ? std::string() : link.string()) + "\n";
    }
    return lines;
}

// Runs bubblewrap --version and then the canary under one deadline. With a limit of 10 seconds and
// 2 spent on the version, the canary gets at most 8; once the deadline has passed, the time left
// is held at zero instead of going negative. Problems come back as a failed CanaryRun, not as an
// error.
CanaryRun run_canary(const fs::path& workspace, const IsolationProbeSetup& setup) {
    const auto deadline = std::chrono::steady_clock::now() + setup.limit;
    const auto left = [&] {
        return std::max<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now(),
                                                  std::chrono::nanoseconds::zero());
    };
    auto command = isolation_canary_command(workspace, setup.search_path);
    if (!command)
        return {true, false, "probe_error=bubblewrap_not_installed\n"};
    ProcessCommand version;
    version.program = command->program;
    version.args = {"--version"};
    version.environment = ProcessCommand::Environment::cleared;
    version.stdout_read_limit = kVersionBytes;
    // The runner's own messages are dropped: a canary that could not start
    // is a failed canary, which the document says.
    const auto told = run_process_with_timeout(std::move(version), left(), "Bubblewrap Linux");
    // The version query used up the shared time, so the canary is not started.
    if (told && told->timed_out)
        return {true, true, ""};
    // The backend_version key is written even when the query fails; its empty value then leaves
    // the version unset, and the canary still runs.
    std::string lines = host_namespace_lines() + "backend_version=";
    if (told && told->exit_code == 0) {
        const std::string text = decode_process_output(told->stdout_bytes).value_or("");
        lines += text.substr(0, text.find('\n'));
    }
    lines += "\n";
    const auto output = run_process_with_timeout(std::move(*command), left(), "Bubblewrap Linux");
    if (output && output->timed_out)
        return {true, true, lines};
    // Whatever the script printed before failing is dropped, so the inside_ values are missing and
    // the namespace capabilities come out false.
    if (!output || output->exit_code != 0)
        return {true, false, lines + "probe_error=bubblewrap_canary_failed\n"};
    // Output that cannot be decoded becomes empty text; the marker is then missing and the
    // evaluation does not pass the run.
    return {false, false, lines + decode_process_output(output->stdout_bytes).value_or("")};
}

// Judges the run from its lines and from two files read on the host, so the canary must have ended
// before the call. canary_passed needs a run that did not fail, the right marker and every
// capability true.
IsolationCandidate evaluate_canary(const CanaryRun& run, const fs::path& probe,
                                   const fs::path& workspace) {
    IsolationCandidate c = linux_candidate();
    c.probe_executed = true;
    c.timed_out = run.timed_out;
    const bool failed = run.failed;
    const auto lines = read_output_lines(run.lines);
    const auto value = [&](std::string_view key) -> std::optional<std::string> {
        const auto it = lines.find(key);
        return it == lines.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    if (const auto version = value("backend_version");
        version && !version->empty() && version->size() <= 80)
        c.version = *version;
    c.installed = c.version.has_value();
    // Both sides must be present and differ. Host net:[1] and inside net:[2] give true; equal
    // values or a missing inside line give false.
    const auto separated = [&](std::string_view host, std::string_view inside) {
        const auto a = value(host);
        const auto b = value(inside);
        return a && b && *a != *b;
    };
    json& caps = c.capabilities;
    caps["user_namespace"] = separated("host_user", "inside_user");
    caps["mount_namespace"] = separated("host_mnt", "inside_mnt");
    caps["network_namespace"] = separated("host_net", "inside_net");
    caps["pid_namespace"] = separated("host_pid", "inside_pid");
    caps["host_root_hidden"] = value("host_root_hidden") == "true";
    // Read from the host instead of taking the script's word: the first file shows that a write in
    // the sandbox reached the workspace folder, the second that the file beside the workspace kept
    // its text.
    caps["workspace_write"] = file_holds_exactly(workspace / "canary-output.txt", kMarker);
    caps["host_sentinel_unchanged"] = file_holds_exactly(probe / "host-sentinel.txt", kSentinel);
    bool all_held = !failed && value("marker") == kMarker;
    // Goes over whatever keys are present, so a key added to kCapabilityKeys but not set above
    // stays false and keeps the canary from passing.
    for (const auto& [key, held] : caps.items())
        all_held = all_held && held.get<bool>();
    c.canary_passed = all_held;
    if (!c.canary_passed) {
        const auto reported = value("probe_error");
        // A timeout outranks a reported code. The general code is left for runs that ended
        // normally but lack a proof, such as a namespace that was not split.
        if (c.timed_out)
            c.reason_code = "probe_timed_out";
        else if (reported && is_error_code(*reported))
            c.reason_code = *reported;
        else
            c.reason_code = "isolation_canary_failed";
    }
    return c;
}

// No selected candidate, a missing key and a value that is not a boolean all read as false.
bool flag_of(const IsolationCandidate* selected, std::string_view key) {
    if (!selected)
        return false;
    const auto it = selected->capabilities.find(key);
    return it != selected->capabilities.end() && it->is_boolean() && it->get<bool>();
}

// Selects the first candidate that passed and takes the namespace, write and host root flags from
// it; with none selected they are false. The pointer refers into candidates, which must not change
// while it is in use.
json build_document(const std::vector<IsolationCandidate>& candidates, std::uint64_t probed_at_ms) {
    const IsolationCandidate* selected = nullptr;
    for (const auto& candidate : candidates) {
        if (candidate.canary_passed) {
            selected = &candidate;
            break;
        }
    }
    const bool ready = selected != nullptr;
    json list = json::array();
    for (const auto& candidate : candidates)
        list.push_back(json::parse(declared_json_text(candidate.to_ordered())));
    // The last three blockers are fixed, so the list has 3 entries when a backend is ready and 4
    // when none is; worker_execution_ready is false either way.
    json blockers = json::array();
    if (!ready)
        blockers.push_back("verified_isolation_backend_unavailable");
    for (const char* code : {"worker_runner_not_implemented", "worker_process_not_started",
                             "isolated_evaluator_not_implemented"})
        blockers.push_back(code);
    return json{{"schema", kIsolationProbeResultSchema},
                {"contract_version", "2026-07-13"},
                {"probed_at_ms", probed_at_ms},
                {"host_environment", "linux"},
                {"selected_backend", ready ? json(selected->id) : json(nullptr)},
                {"candidates", std::move(list)},
                {"capabilities",
                 {{"isolation_backend_ready", ready},
                  {"user_namespace_available", flag_of(selected, "user_namespace")},
                  {"mount_namespace_available", flag_of(selected, "mount_namespace")},
                  {"network_namespace_available", flag_of(selected, "network_namespace")},
                  {"pid_namespace_available", flag_of(selected, "pid_namespace")},
                  {"workspace_write_canary_passed", flag_of(selected, "workspace_write")},
                  {"host_root_hidden_in_canary", flag_of(selected, "host_root_hidden")},
                  {"hidden_vault_not_mounted_by_policy", ready},
                  {"outbound_network_request_attempted", false}}},
                {"security",
                 {{"probe_attempted", true},
                  {"canary_command_succeeded", ready},
                  {"worker_started", false},
                  {"worker_command_executed", false},
                  {"credentials_read", false},
                  {"paths_returned", false},
                  {"hidden_suite_contents_returned", false},
                  {"source_repository_mounted", false}}},
                {"readiness",
                 {{"isolation_backend_ready", ready},
                  {"worker_execution_ready", false},
                  {"scientific_eligible", false},
                  {"blockers", std::move(blockers)}}}};
}

// The run folder holds the workspace with its input, and the sentinel
// outside it.
Result<void> fill_probe_folder(const fs::path& probe, const fs::path& workspace) {
    // The workspace comes first because the input file goes into it. An existing folder is
    // refused, so an older canary-output.txt cannot pass for this run's.
    TRY_SAYING("Création du workspace canari impossible: ",
               create_private_folder(workspace, ExistingFolder::refuse));
    TRY_SAYING("Canari d'entrée impossible: ",
               write_new_file(workspace / "canary-input.txt", kCanaryInput));
    // Lies beside the workspace, so a changed text would mean that something wrote outside it.
    TRY_SAYING("Sentinelle hôte impossible: ",
               write_new_file(probe / "host-sentinel.txt", kSentinel));
    return {};
}

} // namespace

// Decodes the fields; whether schema holds the right value is decided in run_isolation_probe.
Result<ProbeTolvenarIsolationRequest> ProbeTolvenarIsolationRequest::from_value(const json& value) {
    const auto r = TRY(RecordReader::open(value, "ProbeTolvenarIsolationRequest", 2));
    ProbeTolvenarIsolationRequest request;
    request.schema = TRY(r.required<std::string>(0, "schema"));
    request.prefer_wsl = TRY(r.optional<bool>(1, "prefer_wsl"));
    return request;
}

std::optional<ProcessCommand>
isolation_canary_command(const fs::path& workspace, const std::optional<std::string>& search_path) {
    auto command = sandbox_command(workspace_profile(workspace), kCanaryInner, search_path);
    return command ? std::optional(std::move(*command)) : std::nullopt;
}

Result<json> run_isolation_probe(const ProbeTolvenarIsolationRequest& request,
                                 const fs::path& app_data, RunSlot& slot, RunningRuns& runs,
                                 const IsolationProbeSetup& setup) {
    // Checked before run_on_road is called, so a wrong schema starts no run.
    if (request.schema != kIsolationProbeRequestSchema)
        return fail("Contrat du préflight d'isolation Tolvenar invalide.");
    // Uses the injected clock when there is one. It serves the run id and, after the canary has
    // ended, probed_at_ms, so the two times can differ.
    const auto clock = [&] { return setup.now_ms ? setup.now_ms() : now_ms(); };
    const RunRoad road{
        .kind = kIsolationProbeRun,
        .data_dir = app_data,
        .slot = slot,
        .runs = runs,
        .make_id = [&] { return fresh_run_id(kIsolationProbeRun.id_prefix, clock()); },
    };
    // A fresh folder each time: nothing a former probe left can answer for
    // this one.
    const json document = TRY(run_on_road(road, [&](const RunPlace& place) -> Result<json> {
        const fs::path workspace = place.folder / "workspace";
        TRY(fill_probe_folder(place.folder, workspace));
        std::vector<IsolationCandidate> candidates;
        // No canary runs for a workspace path that is not valid UTF-8. The document is still
        // built, with a candidate that did not pass and says why.
        if (is_valid_utf8(workspace.native())) {
            candidates.push_back(
                evaluate_canary(run_canary(workspace, setup), place.folder, workspace));
        } else {
            IsolationCandidate not_run = linux_candidate();
            not_run.reason_code = "workspace_path_not_utf8";
            candidates.push_back(std::move(not_run));
        }
        return build_document(candidates, clock());
    }));

    // Sealing comes before validation, since the validator is given the finished document with its
    // digest. Changing a field after this point would leave the digest wrong.
    const json sealed = TRY(seal_document(
        document, IntegrityOptions{},
        IntegrityTexts{"Résultat du préflight non sérialisable.", "Empreinte du préflight absente.",
                       "Empreinte du préflight incohérente.", ""}));
    TRY(validate_isolation_probe_result(sealed));
    return sealed;
}

// Gives the same document as text: it is decoded into its record type, and that record is written
// out in its own field order.
Result<std::string> probe_tolvenar_isolation(const ProbeTolvenarIsolationRequest& request,
                                             const fs::path& app_data, RunSlot& slot,
                                             RunningRuns& runs, const IsolationProbeSetup& setup) {
    const json document = TRY(run_isolation_probe(request, app_data, slot, runs, setup));
    const auto record = TRY_SAYING("Résultat du préflight non sérialisable: ",
                                   ProbeTolvenarIsolationResult::from_value(document));
    return declared_json_text(record.to_ordered());
}

} // namespace kelvanor
