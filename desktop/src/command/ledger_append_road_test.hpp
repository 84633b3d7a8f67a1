#pragma once
// Test helper: the page's road to the evidence ledger as the program builds
// it. A composition whose ledger holds every owned claims arm, the evidence
// commands in a table, and a context on a temporary app-data folder. A test
// registers its own feature's commands into `table` and appends what they
// answer under the road's event type.
#include "command/composition.hpp"
#include "command/dispatch_and_wait_test.hpp"
#include "command/evidence_commands.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kelvanor::test {

class LedgerAppendRoad {
  public:
    explicit LedgerAppendRoad(std::string event_type) : event_type_(std::move(event_type)) {
        install_owned_claims_arms(composition.ledger->arms);
        EXPECT_TRUE(register_evidence_commands(table, composition).has_value());
        context = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp.app_data(), nullptr, nullptr}});
    }

    // One command as the page dispatches it, its answer parsed.
    Result<json> call(const std::string& name, json args = json::object()) const {
        return dispatch_and_parse(table, context, name, std::move(args));
    }

    // `source` appended as the page asks for it, under the road's event type.
    Result<json> append(const json& source) const {
        return call("append_evidence_entry", {{"request",
                                               {{"schema", "kelvanor.evidence_append_request.v1"},
                                                {"event_type", event_type_},
                                                {"source_document", source}}}});
    }

    TempAppDir temp;
    Composition composition;
    CommandTable table;
    std::shared_ptr<CommandContext> context;

  private:
    std::string event_type_;
};

} // namespace kelvanor::test
