#pragma once
// The page's commands: a table of rows (name, kind, decoder) and the
// dispatcher that runs each call on the thread its kind asks for.
//
// A row's decoder reads the call's arguments by key, in the row's order, and
// returns either the first failure (already worded "invalid args `k` for
// command `c`: ...") or a thunk that runs the command's body. The dispatcher
// decodes synchronous and blocking rows on the main thread, asynchronous rows
// inside their task; it runs the thunk on the main thread, the blocking pool
// or the runtime; the answer always reaches the caller on the main thread.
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
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace kelvanor {

// Long-lived states the shell registers once at start-up, found by type.
class ManagedStates {
  public:
    // Registering one type twice is a start-up fault: returns false.
    template <class T> bool manage(std::shared_ptr<T> state) {
        return states_.emplace(std::type_index(typeid(T)), std::move(state)).second;
    }
    template <class T> std::shared_ptr<T> get() const {
        auto it = states_.find(std::type_index(typeid(T)));
        if (it == states_.end())
            return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

  private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

struct CommandContext {
    AppHandle app;
    std::shared_ptr<ManagedStates> states;
};

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail);
std::string missing_state_text(std::string_view key, std::string_view command);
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

    template <class T> Result<std::shared_ptr<T>> state(std::string_view key) const {
        auto found = context_.states ? context_.states->get<T>() : nullptr;
        if (!found)
            return fail(missing_state_text(key, command_));
        return found;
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

enum class CommandKind { synchronous, blocking, asynchronous };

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

// A record's reply in its declared member order, or its error.
Result<CommandOutput> written_in_order(Result<ordered_json> reply);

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
// returns; blocking rows decode here and run on the blocking pool;
// asynchronous rows decode and run on the blocking pool too, since every body
// is a plain function that may wait on a dialog, a process or the network.
bool dispatch_command(const CommandTable& table, std::shared_ptr<const CommandContext> context,
                      const std::string& name, json args, CommandAnswer answer);
bool dispatch_command(const CommandTable& table, std::shared_ptr<const CommandContext> context,
                      const std::string& name, PageArguments args, CommandAnswer answer);

// A result as compact JSON text, or the writer's description of why it cannot
// be written (invalid UTF-8 in a string).
Result<std::string> write_result(Result<CommandOutput> outcome);

std::string command_not_found_text(std::string_view name);

} // namespace kelvanor
