#pragma once
// Test helper: dispatches one command as the page does and waits for its one
// answer. Asynchronous rows answer through the GLib main loop, so the wait
// turns it; synchronous rows have answered before dispatch returns.
#include "command/command_table.hpp"

#include <chrono>
#include <glib.h>
#include <optional>
#include <thread>

namespace kelvanor::test {

// The answer's text; the not-found text when no row has that name, "no
// answer" when none came within `wait`.
inline Result<std::string>
dispatch_and_wait(const CommandTable& table, std::shared_ptr<const CommandContext> context,
                  const std::string& name, json args,
                  std::chrono::milliseconds wait = std::chrono::seconds(60)) {
    std::optional<Result<std::string>> reply;
    if (!dispatch_command(table, std::move(context), name, std::move(args),
                          [&](Result<std::string> r) { reply = std::move(r); }))
        return fail(command_not_found_text(name));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!reply && std::chrono::steady_clock::now() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!reply)
        return fail("no answer");
    return std::move(*reply);
}

// The same answer parsed.
inline Result<json> dispatch_and_parse(const CommandTable& table,
                                       std::shared_ptr<const CommandContext> context,
                                       const std::string& name, json args,
                                       std::chrono::milliseconds wait = std::chrono::seconds(60)) {
    const std::string text =
        TRY(dispatch_and_wait(table, std::move(context), name, std::move(args), wait));
    return json::parse(text);
}

} // namespace kelvanor::test
