#pragma once
// The page's commands: a table of rows (name, kind, decoder) and the
// dispatcher that runs each call on the thread its kind asks for.
//
// A row's decoder reads the call's arguments by key, in the row's order, and
// returns either the first failure (already worded "invalid args `k` for
// command `c`: ...") or a thunk that runs the command's body. The dispatcher
// runs a synchronous row wholly on the main thread; every other row's body
// runs on the blocking pool, its arguments decoded on the main thread or
// inside the pooled task as its kind says; the answer always reaches the
// caller on the main thread.
#include "core/declared_json.hpp"
#include "core/json_decode.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace kelvanor {

// What every call is given. The long-lived states are not here: each row
// captures what it uses from the composition when it is registered.
struct CommandContext {
    AppHandle app;
};

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail);
// The reason for a data argument when the page sent raw bytes, not an object.
std::string bytes_payload_text(std::string_view key, std::string_view command);

class CommandArgs {
  public:
    // `bytes_payload`: the page sent raw bytes instead of a JSON object; no
    // command reads data arguments from those.
    CommandArgs(std::string_view command, const json& args, const CommandContext& context,
                bool bytes_payload = false)
        : command_(command), args_(args), context_(context), bytes_payload_(bytes_payload) {}

    std::string_view command() const { return command_; }
    const AppHandle& app() const { return context_.app; }

    template <class T> Result<T> required(std::string_view key) const {
        if (bytes_payload_)
            return fail(invalid_args_text(key, command_, bytes_payload_text(key, command_)));
        const json* member = find(key);
        if (!member)
            return fail(invalid_args_text(key, command_,
                                          "command " + std::string(command_) +
                                              " missing required key " + std::string(key)));
        auto value = decode_as<T>(*member);
        if (!value)
            return fail(invalid_args_text(key, command_, value.error()));
        return value;
    }

    // Absent or null: nullopt (the body applies its default).
    template <class T> Result<std::optional<T>> optional(std::string_view key) const {
        if (bytes_payload_)
            return fail(invalid_args_text(key, command_, bytes_payload_text(key, command_)));
        const json* member = find(key);
        if (!member || member->is_null())
            return std::optional<T>{};
        auto value = decode_as<T>(*member);
        if (!value)
            return fail(invalid_args_text(key, command_, value.error()));
        return std::optional<T>{std::move(*value)};
    }

  private:
    const json* find(std::string_view key) const {
        if (!args_.is_object())
            return nullptr;
        auto it = args_.find(std::string(key));
        return it == args_.end() ? nullptr : &*it;
    }
    std::string_view command_;
    const json& args_;
    const CommandContext& context_;
    bool bytes_payload_ = false;
};

// Where a row is decoded and run. Both pooled kinds run their body on the
// blocking pool, since a body may wait on a dialog, a process or the network;
// they differ only in where the arguments are decoded: on the main thread,
// so that a decoding failure is answered before any task is queued, or
// inside the pooled task.
enum class CommandKind { synchronous, decode_on_main_run_on_pool, decode_and_run_on_pool };

// What a body answers: a JSON value (written compact, keys sorted), or the
// compact text a record's own writer made, for records whose members keep
// their declared order.
class CommandOutput {
  public:
    CommandOutput(json value) : value_(std::move(value)) {}
    static CommandOutput written(std::string compact_json) {
        CommandOutput out(json(nullptr));
        out.text_ = std::move(compact_json);
        return out;
    }
    const json& value() const { return value_; }
    const std::optional<std::string>& text() const { return text_; }
    // The written text moved out: a reply of a large record is not copied.
    std::string take_text() && { return std::move(text_).value(); }

  private:
    json value_;
    std::optional<std::string> text_;
};

template <class T> inline constexpr bool is_result_v = false;
template <class T> inline constexpr bool is_result_v<Result<T>> = true;

// The one way a body answers, with what it made or its failure: a string is
// the compact text a record's own writer made; an ordered document, or a
// record with `to_ordered`, keeps its declared member order; anything else is
// a JSON value, written with its keys sorted. A body that answers a JSON
// string passes it as `json`.
template <class T> Result<CommandOutput> reply(T made) {
    if constexpr (is_result_v<T>) {
        return reply(TRY(std::move(made)));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return CommandOutput::written(std::move(made));
    } else if constexpr (std::is_same_v<T, ordered_json>) {
        return CommandOutput::written(declared_json_text(made));
    } else if constexpr (requires { to_ordered(made); }) {
        return CommandOutput::written(declared_json_text(to_ordered(made)));
    } else {
        return CommandOutput(json(std::move(made)));
    }
}

using CommandBody = std::function<Result<CommandOutput>()>;
using CommandDecoder = std::function<Result<CommandBody>(const CommandArgs&)>;

struct CommandRow {
    std::string name;
    CommandKind kind;
    CommandDecoder decode;
};

class CommandTable {
  public:
    // A name added twice is a programming fault: the second row is refused
    // with a text naming it, and start-up stops on it.
    [[nodiscard]] Result<void> add(CommandRow row);
    const CommandRow* find(std::string_view name) const; // exact, byte for byte
    std::vector<std::string> names() const;

  private:
    std::unordered_map<std::string, CommandRow> rows_;
};

// Called exactly once per handled call, always on the main thread.
using CommandAnswer = std::function<void(Result<std::string> compact_json)>;

// The arguments as the page sent them: a JSON value, or raw bytes.
struct PageArguments {
    json value = json::object();
    bool bytes_payload = false;
};

// Called on the main thread. False (and no answer) when `name` has no row; the
// shell then rejects with "Command <name> not found". True otherwise, whatever
// the call's outcome. Synchronous rows decode, run and answer before it
// returns; decode_on_main_run_on_pool rows decode here and run on the
// blocking pool; decode_and_run_on_pool rows decode and run there.
bool dispatch_command(const CommandTable& table, std::shared_ptr<const CommandContext> context,
                      const std::string& name, json args, CommandAnswer answer);
bool dispatch_command(const CommandTable& table, std::shared_ptr<const CommandContext> context,
                      const std::string& name, PageArguments args, CommandAnswer answer);

// A result as compact JSON text, or the writer's description of why it cannot
// be written (invalid UTF-8 in a string).
Result<std::string> write_result(Result<CommandOutput> outcome);

std::string command_not_found_text(std::string_view name);

} // namespace kelvanor
