// Opens capability bridges for bench/mcp_bridge.mjs: each line read from
// standard input opens a new bridge (ending the previous one) on the fixture
// snapshot and prints its address and token as one JSON line. The consent is
// answered through the in-process scripted-dialog seam; the shipped program
// has no such switch.
//   mcp_bridge_harness [PASSPORT_PADDING_BYTES]
#include "core/clock.hpp"
#include "mcp/bridge_fixtures_test.hpp"
#include "mcp/bridge_lifecycle.hpp"
#include "start_reply_lines.hpp"
#include "support/scripted_dialogs.hpp"

#include <string>

int main(int argc, char** argv) {
    using namespace kelvanor;
    json snapshot = test::bridge_snapshot();
    if (argc > 1) {
        json passport = snapshot["passport"];
        passport["padding"] = std::string(std::stoul(argv[1]), 'x');
        snapshot["passport"] = test::seal_passport(passport);
    }
    const LocalCapabilityBridgeRequest request{snapshot, 1800};
    auto dialogs = std::make_shared<test::ScriptedDialogs>();
    const AppHandle app{{}, dialogs, nullptr};
    auto slot = std::make_shared<CapabilityBridgeSlot>([] { return now_ms(); });
    bench::serve_start_lines(*dialogs,
                             [&] { return start_local_capability_bridge(app, *slot, request); });
    (void)slot->stop();
    return 0;
}
