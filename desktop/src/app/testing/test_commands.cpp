#include "app/testing/test_commands.hpp"

#include <chrono>
#include <cstdint>
#include <thread>

namespace kelvanor::testing {

namespace {

// Delays are capped so a page mistake cannot hold a pool thread for long.
constexpr std::uint64_t kMaxDelayMs = 60'000;

void sleep_ms(std::uint64_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, kMaxDelayMs)));
}

} // namespace

void register_test_commands(CommandTable& table) {
    table.add(
        {"test_echo", CommandKind::synchronous, [](const CommandArgs& args) -> Result<CommandBody> {
             auto value = args.optional<json>("value");
             if (!value)
                 return fail(value.error());
             return CommandBody([value = *value]() -> Result<json> {
                 return json{{"echo", value.value_or(nullptr)}, {"kind", "synchronous"}};
             });
         }});
    table.add({"test_delayed_echo", CommandKind::asynchronous,
               [](const CommandArgs& args) -> Result<CommandBody> {
                   auto value = args.required<json>("value");
                   if (!value)
                       return fail(value.error());
                   auto delay = args.optional<std::uint64_t>("delayMs");
                   if (!delay)
                       return fail(delay.error());
                   return CommandBody(
                       [value = *value, delay = delay->value_or(0)]() -> Result<json> {
                           sleep_ms(delay);
                           return json{{"echo", value}, {"kind", "asynchronous"}};
                       });
               }});
    table.add({"test_blocking_wait", CommandKind::blocking,
               [](const CommandArgs& args) -> Result<CommandBody> {
                   auto delay = args.optional<std::uint64_t>("delayMs");
                   if (!delay)
                       return fail(delay.error());
                   return CommandBody([delay = delay->value_or(0)]() -> Result<json> {
                       sleep_ms(delay);
                       return json{{"waited_ms", delay}, {"kind", "blocking"}};
                   });
               }});
    table.add({"test_error", CommandKind::synchronous,
               [](const CommandArgs& args) -> Result<CommandBody> {
                   auto message = args.required<std::string>("message");
                   if (!message)
                       return fail(message.error());
                   return CommandBody(
                       [message = *message]() -> Result<json> { return fail(message); });
               }});
    table.add(
        {"test_emit", CommandKind::synchronous, [](const CommandArgs& args) -> Result<CommandBody> {
             auto event = args.required<std::string>("event");
             if (!event)
                 return fail(event.error());
             auto payload = args.optional<json>("payload");
             if (!payload)
                 return fail(payload.error());
             return CommandBody([app = args.app(), event = *event,
                                 payload = payload->value_or(nullptr)]() -> Result<json> {
                 if (app.emit)
                     app.emit(event, payload);
                 return json(nullptr);
             });
         }});
}

} // namespace kelvanor::testing
