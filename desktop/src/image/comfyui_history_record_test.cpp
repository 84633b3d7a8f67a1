#include "image/comfyui_history_record.hpp"

#include "fakes/fake_comfyui.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

constexpr std::string_view kPromptId = "4f0c2a8e-1b7d-4c55-9e1a-6d2f3b4c5a69";

TEST(ComfyHistoryRecord, ReadsTheErrorReplyComfyWrites) {
    const json history = json::parse(
        test::comfy_history_error_body(std::string(kPromptId), "KSampler", "RuntimeError"));
    const ComfyHistoryRecord read = read_comfyui_history(history, kPromptId);
    EXPECT_TRUE(read.status_present);
    EXPECT_EQ(read.status_str, "error");
    EXPECT_FALSE(read.completed);
    ASSERT_TRUE(read.execution_error.has_value());
    EXPECT_EQ(read.execution_error->node_type, "KSampler");
    EXPECT_EQ(read.execution_error->exception_type, "RuntimeError");

    // Another prompt's entry is not this one's.
    EXPECT_FALSE(read_comfyui_history(history, "autre").status_present);
}

// The run ends as failed or succeeded on `completed` alone, and as an
// execution error on a message: near twins of each must read apart.
TEST(ComfyHistoryRecord, TwinsOfTheStatusReadApart) {
    json history = json::parse(
        test::comfy_history_error_body(std::string(kPromptId), "KSampler", "RuntimeError"));
    json& status = history[std::string(kPromptId)]["status"];
    status["completed"] = "true";
    status["status_str"] = json::array({"error"});
    json& messages = status["messages"];
    // An error message whose data is no object, and one with three members,
    // are no error report; the first well-formed one is.
    messages[2][1] = "KSampler";
    messages.push_back(json::array({"execution_error", json::object(), "extra"}));
    const ComfyHistoryRecord read = read_comfyui_history(history, kPromptId);
    EXPECT_FALSE(read.completed);
    EXPECT_EQ(read.status_str, std::nullopt);
    EXPECT_FALSE(read.execution_error.has_value());

    status = json::array({"success", true});
    EXPECT_FALSE(read_comfyui_history(history, kPromptId).status_present);
}

// Only the first 256 messages are looked at.
TEST(ComfyHistoryRecord, AnErrorPastTheFirst256MessagesIsNotSeen) {
    json history = json::parse(
        test::comfy_history_error_body(std::string(kPromptId), "KSampler", "RuntimeError"));
    json& messages = history[std::string(kPromptId)]["status"]["messages"];
    const json error = messages[2];
    messages.erase(2);
    while (messages.size() < 256)
        messages.push_back(json::array({"progress", json::object()}));
    json late = history;
    late[std::string(kPromptId)]["status"]["messages"].push_back(error);
    EXPECT_FALSE(read_comfyui_history(late, kPromptId).execution_error.has_value());
    messages[255] = error;
    EXPECT_TRUE(read_comfyui_history(history, kPromptId).execution_error.has_value());
}

} // namespace
} // namespace kelvanor
