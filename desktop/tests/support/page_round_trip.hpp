#pragma once
// Test helper: a document's trip through the page, JSON.parse then
// JSON.stringify in node, which writes every whole number as an integer.
// Documents the page hands back must keep their digest across it.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"

#include <chrono>

namespace kelvanor::test {

// The document as the page sends it back; "node is not available" when the
// machine has no node.
inline Result<json> through_the_page(const json& document) {
    const auto node = find_program("node");
    if (!node)
        return fail("node is not available");
    ProcessCommand command;
    command.program = node->string();
    command.args = {"-e", "process.stdout.write(JSON.stringify(JSON.parse(process.argv[1])))",
                    document.dump()};
    auto output = TRY(run_process_with_timeout(command, std::chrono::seconds(30), "node"));
    if (output.exit_code != 0)
        return fail(output.stderr_bytes);
    return parse_json_strict(output.stdout_bytes);
}

} // namespace kelvanor::test
