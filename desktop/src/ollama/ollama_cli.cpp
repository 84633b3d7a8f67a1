/*
 * Builds the `ollama` commands for the native and WSL runtimes, reads the text of `ollama list`
 * into InstalledModel records and converts those records from and to JSON. A presence check ties
 * most of it together: it validates the name, picks the runtime, looks for the program, runs the
 * listing and compares each entry. Names are compared in lower case with outer spaces removed.
 * Commands are built as separate arguments, so a model name is not spliced into a script.
 */
#include "ollama/ollama_cli.hpp"

#include "core/plain_text.hpp"
#include "platform/wsl_runner.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace kelvanor {
namespace {

constexpr std::string_view kInstalledModelStruct = "struct InstalledModel";
constexpr std::size_t kMaxModelNameBytes = 180;

// Changes only A to Z; bytes of other characters pass through, so UTF-8 text stays intact.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The members of the object form, by the field they fill (aliases included).
enum class Field { name, tag, size, runtime, quantization, unknown };

// Several keys lead to one field, which is how the caller notices that "name" and "model_name"
// were both given.
Field field_of(std::string_view key) {
    if (key == "model_name" || key == "name")
        return Field::name;
    if (key == "model_tag" || key == "tag")
        return Field::tag;
    if (key == "size_gb")
        return Field::size;
    if (key == "runtime" || key == "source")
        return Field::runtime;
    if (key == "quantization")
        return Field::quantization;
    return Field::unknown;
}

// Indexed by the value of Field, so the order must follow the enum. `unknown` comes last there and
// has no entry here.
constexpr std::array<std::string_view, 5> kFieldKeys{"model_name", "model_tag", "size_gb",
                                                     "runtime", "quantization"};

// A null is a valid, absent size; a value of another type than number is an error.
Result<std::optional<double>> read_size(const json& v) {
    if (v.is_null())
        return std::optional<double>{};
    if (!v.is_number())
        return fail(invalid_type(v, "f64"));
    return std::optional<double>{v.get<double>()};
}

// Stores one decoded member. Both JSON forms go through here, so they share the same type rules.
Result<void> read_field(InstalledModel& model, Field field, const json& v) {
    switch (field) {
    case Field::name: {
        model.model_name = TRY(decode_as<std::string>(v));
        return {};
    }
    case Field::runtime: {
        model.runtime = TRY(decode_as<std::string>(v));
        return {};
    }
    case Field::tag:
    case Field::quantization: {
        (field == Field::tag ? model.model_tag : model.quantization) =
            TRY(decode_as<std::optional<std::string>>(v));
        return {};
    }
    case Field::size: {
        model.size_gb = TRY(read_size(v));
        return {};
    }
    case Field::unknown:
        break;
    }
    return {};
}

// Reads a size number the way the list prints it ("4.7", "1.5" after the
// comma swap); non-finite values are no size.
std::optional<double> parse_size(std::string_view token) {
    // from_chars does not accept a leading plus, so one is removed here. The next check then
    // refuses a second sign, as in "++5" or "+-5", and negative sizes.
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    if (token.empty() || token.front() == '+' || token.front() == '-')
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The number must use up the whole token, so "4.7GB" is refused. from_chars also reads "inf"
    // and "nan", which the finite check turns away.
    if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// Accepts an array of five values in a fixed order, or an object with named members. Errors from a
// member's type are passed on at once, so no half-filled model is returned.
Result<InstalledModel> InstalledModel::from_value(const json& value) {
    InstalledModel model;
    if (value.is_array()) {
        if (value.size() < kFieldKeys.size())
            return fail("invalid length " + std::to_string(value.size()) +
                        ", expected struct InstalledModel with 5 elements");
        if (value.size() > kFieldKeys.size())
            return fail("invalid length " + std::to_string(value.size()) +
                        ", expected fewer elements in array");
        // Position decides the meaning in the array form: name, tag, size, runtime, quantization.
        constexpr std::array<Field, 5> order{Field::name, Field::tag, Field::size, Field::runtime,
                                             Field::quantization};
        for (std::size_t i = 0; i < order.size(); ++i) {
            TRY(read_field(model, order[i], value[i]));
        }
        return model;
    }
    if (!value.is_object())
        return fail(invalid_type(value, kInstalledModelStruct));

    // Records the fields already filled. Two aliases such as "runtime" and "source" are different
    // JSON keys but the same field, and the second one met is refused under the main key's name.
    std::array<bool, 5> seen{};
    for (const auto& [key, member] : value.items()) {
        const Field field = field_of(key);
        // Unknown members are ignored, and they must be skipped before the indexing below, where
        // `unknown` would fall one past the end of the array.
        if (field == Field::unknown)
            continue;
        const auto index = static_cast<std::size_t>(field);
        if (seen[index])
            return fail("duplicate field `" + std::string(kFieldKeys[index]) + "`");
        seen[index] = true;
        TRY(read_field(model, field, member));
    }
    // Only the name and the runtime are required; a missing tag, size or quantization stays empty.
    if (!seen[static_cast<std::size_t>(Field::name)])
        return fail(missing_field("model_name"));
    if (!seen[static_cast<std::size_t>(Field::runtime)])
        return fail(missing_field("runtime"));
    return model;
}

// The ordered type keeps the members in the order they are inserted here. Absent values are
// written as null, so all five keys are present.
nlohmann::ordered_json installed_model_to_json(const InstalledModel& model) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["model_name"] = model.model_name;
    out["model_tag"] = model.model_tag ? nlohmann::ordered_json(*model.model_tag) : nullptr;
    out["size_gb"] = model.size_gb ? nlohmann::ordered_json(*model.size_gb) : nullptr;
    out["runtime"] = model.runtime;
    out["quantization"] =
        model.quantization ? nlohmann::ordered_json(*model.quantization) : nullptr;
    return out;
}

// An absent or unrecognised runtime falls back to native. The text is trimmed and folded first, so
// " WSL " selects the WSL runtime.
OllamaRuntime requested_ollama_runtime(std::optional<std::string_view> runtime) {
    if (!runtime)
        return OllamaRuntime::native;
    const std::string folded = ascii_lower(trim_white_space(*runtime));
    const bool wsl =
        folded == "wsl" || folded == "ubuntu" || folded == "wsl-ubuntu" || folded == "ollama-wsl";
    return wsl ? OllamaRuntime::wsl : OllamaRuntime::native;
}

std::string_view runtime_label(OllamaRuntime runtime) {
    return runtime == OllamaRuntime::wsl ? kOllamaWslRuntimeLabel : kOllamaRuntimeLabel;
}

ProcessCommand ollama_command(OllamaRuntime runtime) {
    // The WSL runtime is reached through the script runner, like the pull and
    // the removal, so every path to the Linux-side tool is the same one.
    if (runtime == OllamaRuntime::wsl)
        return wsl_script_command("exec ollama \"$@\"", {});
    ProcessCommand command;
    command.program = "ollama";
    return command;
}

// Appends the verb and the model as two arguments. The name is not checked here;
// validate_ollama_model_name is the function that does so.
ProcessCommand ollama_model_command(OllamaRuntime runtime, std::string_view verb,
                                    const std::string& model) {
    ProcessCommand command = ollama_command(runtime);
    command.args.emplace_back(verb);
    command.args.push_back(model);
    return command;
}

// Returns whatever the probe yields for a single argument such as "list"; the runtime's label goes
// into the description of the probe.
std::optional<std::string> run_ollama_command(const ProbeEnv& env, OllamaRuntime runtime,
                                              std::string_view argument) {
    ProcessCommand command = ollama_command(runtime);
    command.args.emplace_back(argument);
    return run_probe_command(env, command.program, command.args,
                             "Detection " + std::string(runtime_label(runtime)));
}

// Returns the trimmed name, which callers should use in place of their input. The length limit is
// in bytes and applies after trimming.
Result<std::string> validate_ollama_model_name(std::string_view name) {
    const std::string_view trimmed = trim_white_space(name);
    if (trimmed.empty())
        return fail("Modèle Ollama requis.");
    if (trimmed.size() > kMaxModelNameBytes)
        return fail("Nom de modèle trop long.");
    // Only ASCII letters, digits and - . / : _ pass, so spaces, quotes and other shell characters
    // are refused wherever they stand.
    for (const char c : trimmed) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                             (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '/' ||
                             c == ':' || c == '_';
        if (!allowed)
            return fail("Nom de modèle Ollama invalide.");
    }
    // The name becomes one argument of the tool: a leading "-" would be read
    // as an option.
    if (trimmed.front() == '-')
        return fail("Nom de modèle Ollama invalide.");
    return std::string(trimmed);
}

// Reads the columns by position: in "qwen3:8b abc 4.7 GB" the third token is the size and the
// fourth its unit. Only a blank line gives nothing; a line with an unreadable size still gives a
// model, without the size.
std::optional<InstalledModel> parse_ollama_list_line(std::string_view line,
                                                     std::string_view runtime) {
    const auto tokens = split_white_space(line);
    if (tokens.empty())
        return std::nullopt;
    InstalledModel model;
    const std::string_view first = tokens[0];
    // The split is at the first colon. Without one, npos makes substr take the whole token and the
    // tag stays empty.
    const auto colon = first.find(':');
    model.model_name = std::string(first.substr(0, colon));
    if (colon != std::string_view::npos)
        model.model_tag = std::string(first.substr(colon + 1));
    if (tokens.size() >= 3) {
        std::string number(tokens[2]);
        // A decimal comma becomes a point, because from_chars does not follow the locale.
        for (char& c : number) {
            if (c == ',')
                c = '.';
        }
        if (auto size = parse_size(number)) {
            // A size with no token after it is taken as gigabytes. Otherwise the unit decides:
            // "512 MB" becomes 0.5 and "2 TB" becomes 2048.
            const std::string unit = tokens.size() == 3 ? "gb" : ascii_lower(tokens[3]);
            if (unit.find("mb") != std::string::npos)
                *size /= 1024.0;
            else if (unit.find("tb") != std::string::npos)
                *size *= 1024.0;
            model.size_gb = *size;
        }
    }
    model.runtime = std::string(runtime);
    return model;
}

// The first line is dropped as the header whatever it holds, so text without a header would lose
// its first model. Blank lines are skipped.
std::vector<InstalledModel> collect_ollama_list(std::string_view runtime, std::string_view text) {
    std::vector<InstalledModel> models;
    bool header = true;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Removes the carriage return left by Windows line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!header) {
            if (auto model = parse_ollama_list_line(line, runtime))
                models.push_back(std::move(*model));
        }
        header = false;
        // The last line may lack a line feed; it has been handled by now, so the loop can end.
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return models;
}

// A request without a colon matches any tag: "qwen3" accepts "qwen3:8b". With a colon the tag must
// agree too, so "qwen3:4b" does not match "qwen3:8b".
bool installed_model_matches(const InstalledModel& model, std::string_view requested) {
    const std::string wanted = ascii_lower(trim_white_space(requested));
    const std::string name = ascii_lower(trim_white_space(model.model_name));
    if (wanted.find(':') == std::string::npos)
        return wanted == name;
    std::string full = name;
    if (model.model_tag)
        full += ":" + ascii_lower(trim_white_space(*model.model_tag));
    return wanted == full;
}

ModelPresence model_presence_in_runtime(const ProbeEnv& env, std::string_view model,
                                        std::optional<std::string_view> runtime) {
    // An unusable name is reported as not listed before any program is looked up or run.
    auto name = validate_ollama_model_name(model);
    if (!name)
        return ModelPresence::not_listed;
    const OllamaRuntime where = requested_ollama_runtime(runtime);
    // Without the program nothing is installed; with it, a listing always
    // holds its header line, so no text at all means the program failed,
    // which it does when its server is not running.
    if (!find_program(ollama_command(where).program, env.search_path))
        return ModelPresence::not_listed;
    auto listed = run_ollama_command(env, where, "list");
    if (!listed)
        return ModelPresence::runtime_silent;
    // The comparison uses the validated name, already trimmed, and stops at the first match.
    for (const auto& installed : collect_ollama_list(runtime_label(where), *listed)) {
        if (installed_model_matches(installed, *name))
            return ModelPresence::listed;
    }
    return ModelPresence::not_listed;
}

// A silent runtime also gives false here; call model_presence_in_runtime when that must be told
// apart from a model that is not listed.
bool model_installed_in_runtime(const ProbeEnv& env, std::string_view model,
                                std::optional<std::string_view> runtime) {
    return model_presence_in_runtime(env, model, runtime) == ModelPresence::listed;
}

} // namespace kelvanor
