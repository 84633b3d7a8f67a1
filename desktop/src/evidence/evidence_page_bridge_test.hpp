#pragma once
// Runs the page's own ledger check in node, through the bridge script the
// page's tests keep, so a backend test can hold both sides to one verdict.
#include "core/json_reader.hpp"
#include "platform/process.hpp"
#include "support/temp_app_dir.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::test {

class EvidencePageBridge {
  public:
    EvidencePageBridge() {
        const char* root = std::getenv("KELVANOR_SOURCE_DIR");
        script_ = (root ? std::filesystem::path(root) : std::filesystem::current_path()) /
                  "tests/page/support/evidence-crosscheck.mjs";
        node_ = find_program("node");
    }

    bool available() const { return node_ && std::filesystem::exists(script_); }

    // Runs one mode of the bridge on `file` and answers its standard output.
    std::string run(const std::string& mode, const std::filesystem::path& file) const {
        ProcessCommand command;
        command.program = node_->string();
        command.args = {script_.string(), mode, file.string()};
        auto output = run_process_with_timeout(command, std::chrono::seconds(60), "node");
        EXPECT_TRUE(output.has_value()) << (output ? "" : output.error());
        if (!output)
            return {};
        EXPECT_EQ(output->exit_code, 0) << output->stderr_bytes;
        return output->stdout_bytes;
    }

    // The page's first fault for each ledger, "" for one that passes.
    std::vector<std::string> verdicts(const std::vector<json>& ledgers) const {
        const std::filesystem::path file = folder_.root() / "ledgers.json";
        write_text_file(file, json(ledgers).dump());
        const auto answer = parse_json_strict(run("verify-each", file));
        std::vector<std::string> messages;
        if (answer && answer->contains("messages")) {
            for (const json& message : (*answer)["messages"])
                messages.push_back(message.is_string() ? message.get<std::string>() : "<not text>");
        }
        EXPECT_EQ(messages.size(), ledgers.size());
        return messages;
    }

    const TempAppDir& folder() const { return folder_; }

  private:
    std::filesystem::path script_;
    std::optional<std::filesystem::path> node_;
    TempAppDir folder_;
};

} // namespace kelvanor::test
