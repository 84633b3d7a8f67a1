/*
 * Adds test-only rows to a command table and keeps an in-memory list of refused navigation
 * addresses. Each handler decodes its arguments first and returns a body that produces the JSON
 * afterwards, so a bad argument fails before there is a body to run. The list is filled through
 * record_refused_navigation and read back by one of the commands, both under the same lock.
 */
#include "app/testing/test_commands.hpp"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvanor::testing {

namespace {

// Delays are capped so a page mistake cannot hold a pool thread for long.
constexpr std::uint64_t kMaxDelayMs = 60'000;

// A larger request is cut, not refused: 90,000 ms sleeps for 60,000.
void sleep_ms(std::uint64_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, kMaxDelayMs)));
}

// The policy handler and the synchronous commands both run on the main
// thread; the lock keeps the record sound should either move.
std::mutex g_refused_lock;
// Addresses stay in order of arrival, duplicates included, and nothing here empties the list, so a
// reader sees everything since the program started.
std::vector<std::string> g_refused;

} // namespace

void record_refused_navigation(std::string_view uri) {
    std::lock_guard lock(g_refused_lock);
    // Stores its own string, because the view need not outlive the call.
    g_refused.emplace_back(uri);
}

Result<void> register_test_commands(CommandTable& table) {
    // The program's own commands, registered before these, for the soak to
    // call each in turn.
    TRY(table.add({"test_command_names", CommandKind::synchronous,
                   [names = table.names()](const CommandArgs&) -> Result<CommandBody> {
                       // The capture is evaluated while the row is being built, before add runs,
                       // so the answer holds neither this command nor the test rows below it.
                       return CommandBody([names]() -> Result<json> { return json(names); });
                   }}));
    TRY(table.add(
        {"test_echo", CommandKind::synchronous, [](const CommandArgs& args) -> Result<CommandBody> {
             auto value = TRY(args.optional<json>("value"));
             // An omitted value is echoed as JSON null and is not an error.
             return CommandBody([value = std::move(value)]() -> Result<json> {
                 return json{{"echo", value.value_or(nullptr)}, {"kind", "synchronous"}};
             });
         }}));
    TRY(table.add({"test_delayed_echo", CommandKind::decode_and_run_on_pool,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto value = TRY(args.required<json>("value"));
                       auto delay = TRY(args.optional<std::uint64_t>("delayMs"));
                       return CommandBody(
                           [value = std::move(value), delay = delay.value_or(0)]() -> Result<json> {
                               // The wait sits in the body, which runs on the pool, so the main
                               // thread stays free; without delayMs it is zero.
                               sleep_ms(delay);
                               return json{{"echo", value}, {"kind", "asynchronous"}};
                           });
                   }}));
    TRY(table.add({"test_blocking_wait", CommandKind::decode_on_main_run_on_pool,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto delay = TRY(args.optional<std::uint64_t>("delayMs"));
                       return CommandBody([delay = delay.value_or(0)]() -> Result<json> {
                           sleep_ms(delay);
                           return json{{"waited_ms", delay}, {"kind", "blocking"}};
                       });
                   }}));
    TRY(table.add({"test_error", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto message = TRY(args.required<std::string>("message"));
                       return CommandBody([message = std::move(message)]() -> Result<json> {
                           // Decoding has already succeeded here, so this failure comes from the
                           // body and carries the caller's text unchanged.
                           return fail(message);
                       });
                   }}));
    TRY(table.add(
        {"test_emit", CommandKind::synchronous, [](const CommandArgs& args) -> Result<CommandBody> {
             auto event = TRY(args.required<std::string>("event"));
             auto payload = TRY(args.optional<json>("payload"));
             return CommandBody([app = args.app(), event = std::move(event),
                                 payload = payload.value_or(nullptr)]() -> Result<json> {
                 // The callback may be empty; the command then sends nothing and still answers
                 // null. An omitted payload goes out as the text "null".
                 if (app.emit)
                     app.emit(event, payload.dump());
                 return json(nullptr);
             });
         }}));
    TRY(table.add({"test_refused_navigations", CommandKind::synchronous,
                   [](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([]() -> Result<json> {
                           // Held while the list is copied into the reply, which then shares
                           // nothing with it.
                           std::lock_guard lock(g_refused_lock);
                           return json(g_refused);
                       });
                   }}));
    return {};
}

} // namespace kelvanor::testing
