// The reference pilot command through the dispatcher, on the real isolation
// probe's document: both request forms are read, and without an active
// sandbox batch the checkout's refusal comes back with no run folder left.
#include "command/dispatch_and_wait_test.hpp"
#include "command/tolvenar_commands.hpp"
#include "tolvenar/tolvenar_runner.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

class ReferencePilotCommand : public ::testing::Test {
  protected:
    ReferencePilotCommand() {
        EXPECT_TRUE(register_tolvenar_commands(table_).has_value());
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}, nullptr});
    }
    Result<json> call(const std::string& name, json args) {
        return test::dispatch_and_parse(table_, context_, name, std::move(args));
    }

    test::TempAppDir temp_;
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
};

TEST_F(ReferencePilotCommand, ReadsBothFormsAndRefusesWithoutABatchLeavingNoRunFolder) {
    const auto isolation =
        call("probe_tolvenar_isolation",
             {{"request", {{"schema", "kelvanor.tolvenar_isolation_probe_request.v1"}}}});
    ASSERT_TRUE(isolation.has_value()) << isolation.error();
    const json consent = {{"confirmed", true},
                          {"scope", "reference_worker_pilot_v1"},
                          {"network_access", false},
                          {"paid_api_allowed", false},
                          {"candidate_cli_allowed", false}};
    const json by_name = {{"schema", "kelvanor.tolvenar_reference_pilot_request.v1"},
                          {"isolation_result", *isolation},
                          {"consent", consent},
                          {"ignored", 1}};
    const json by_position =
        json::array({"kelvanor.tolvenar_reference_pilot_request.v1", *isolation, consent});
    for (const json& request : {by_name, by_position}) {
        const auto refused = call("run_tolvenar_reference_pilot", {{"request", request}});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "Aucun batch Tolvenar verifie n'est disponible.");
        EXPECT_TRUE(fs::is_empty(temp_.app_data() / kReferencePilotRunRootName));
    }

    const auto short_array =
        call("run_tolvenar_reference_pilot", {{"request", json::array({"x", nullptr})}});
    ASSERT_FALSE(short_array.has_value());
    EXPECT_NE(short_array.error().find("invalid length 2, expected struct "
                                       "RunTolvenarReferencePilotRequest with 3 elements"),
              std::string::npos)
        << short_array.error();
    const auto wrong_schema = call("run_tolvenar_reference_pilot",
                                   {{"request",
                                     {{"schema", "kelvanor.tolvenar_reference_pilot_request.v1 "},
                                      {"isolation_result", *isolation},
                                      {"consent", consent}}}});
    EXPECT_EQ(wrong_schema.error(), "Contrat du pilote Tolvenar invalide.");
}

} // namespace
} // namespace kelvanor
