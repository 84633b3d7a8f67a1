// Opens action lanes for bench/mcp_lane.mjs: each line read from standard
// input starts a new lane (ending the previous one) whose frozen report is
// 2,097,152 bytes, and prints its address and token as one JSON line. The
// consent is answered through the in-process scripted-dialog seam; the
// shipped program has no such switch.
#include "core/clock.hpp"
#include "lane/lane_start.hpp"
#include "start_reply_lines.hpp"
#include "support/scripted_dialogs.hpp"

#include <string>

int main() {
    using namespace kelvanor;
    StartLocalActionLaneRequest request;
    request.schema = "kelvanor.local_action_lane_start.v0";
    request.client = {"bench-client", "Bench"};
    request.export_snapshot =
        ActionExportSnapshot{"markdown", "rapport.md", "downloads", std::string(2'097'152, 'r')};
    request.ttl_seconds = 1800;
    auto dialogs = std::make_shared<test::ScriptedDialogs>();
    const AppHandle app{{}, dialogs, nullptr};
    auto lane = std::make_shared<ActionLaneState>([] { return now_ms(); });
    bench::serve_start_lines(*dialogs, [&] { return start_local_action_lane(app, lane, request); });
    (void)lane->clear();
    return 0;
}
