#pragma once
// The line protocol of the loopback-server harnesses: each line read from
// standard input answers the next consent with yes, starts one server (the
// start ends the previous one) and prints its address and token, or the
// refusal, as one JSON line.
#include "core/result.hpp"
#include "support/scripted_dialogs.hpp"

#include <nlohmann/json.hpp>

#include <iostream>
#include <string>

namespace kelvanor::bench {

template <class Start> void serve_start_lines(test::ScriptedDialogs& dialogs, Start start) {
    std::string line;
    while (std::getline(std::cin, line)) {
        dialogs.will_confirm(true);
        const Result<nlohmann::ordered_json> reply = start();
        if (!reply)
            std::cout << nlohmann::json{{"error", reply.error()}}.dump() << std::endl;
        else
            std::cout << nlohmann::json{{"base_url", (*reply)["base_url"].get<std::string>()},
                                        {"token", (*reply)["token"].get<std::string>()}}
                             .dump()
                      << std::endl;
    }
}

} // namespace kelvanor::bench
