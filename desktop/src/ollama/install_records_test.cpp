/*
 * Pins down how requests are read and how results and events are written, down to the exact
 * refusal texts. The install request is driven by a table of JSON texts, each ending in fields or
 * in an error; the preflight request is built directly as JSON values. The writing tests convert
 * ordered output to plain json before comparing, so they check keys and values but not the
 * declared order.
 */
#include "ollama/install_records.hpp"

#include "core/json_reader.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

struct ModelRequestCase {
    const char* name;
    const char* json_text;
    // Either the fields read, or the error text.
    std::optional<InstallModelRequest> expected;
    // Compared only when `expected` is empty; rows that read successfully leave it blank.
    std::string error;
};

class InstallModelRequestRead : public ::testing::TestWithParam<ModelRequestCase> {};

// One body serves both outcomes: whether `expected` holds a value decides if the read must
// succeed, so a row cannot ask for both.
TEST_P(InstallModelRequestRead, ReadsOrRefuses) {
    // The row's text must parse before the request is read, so a typing mistake in the table fails
    // here and is not taken for a refusal by from_value.
    auto value = parse_json_strict(GetParam().json_text);
    ASSERT_TRUE(value) << value.error();
    auto read = InstallModelRequest::from_value(*value);
    if (GetParam().expected) {
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->model, GetParam().expected->model);
        EXPECT_EQ(read->timeout_seconds, GetParam().expected->timeout_seconds);
        EXPECT_EQ(read->runtime, GetParam().expected->runtime);
    } else {
        // Asserted, not expected, because error() on the next line has a meaning only when the
        // read failed.
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), GetParam().error);
    }
}

// No range or content rule applies at this stage: a timeout of 0 and an empty model are both read
// as they are, and the pull later raises 0 to 60 seconds and checks the name. The array
// ["m","wsl"] is refused for its length of 2, not for the text in the timeout slot, so a runtime
// cannot slide into the place of a missing timeout. The lambda at the end names each test after
// its row, so row names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallModelRequestRead,
    ::testing::Values(
        ModelRequestCase{"only_model", R"({"model":"llama3"})",
                         InstallModelRequest{"llama3", std::nullopt, std::nullopt}, ""},
        ModelRequestCase{"nulls_are_absent",
                         R"({"model":"m","timeout_seconds":null,"runtime":null})",
                         InstallModelRequest{"m", std::nullopt, std::nullopt}, ""},
        ModelRequestCase{"zero_timeout_read", R"({"model":"m","timeout_seconds":0})",
                         InstallModelRequest{"m", 0, std::nullopt}, ""},
        ModelRequestCase{"extra_key_ignored", R"({"model":"m","mode":"x"})",
                         InstallModelRequest{"m", std::nullopt, std::nullopt}, ""},
        ModelRequestCase{"empty_model_read", R"({"model":""})",
                         InstallModelRequest{"", std::nullopt, std::nullopt}, ""},
        ModelRequestCase{"array_form", R"(["m",null,"wsl"])",
                         InstallModelRequest{"m", std::nullopt, "wsl"}, ""},
        ModelRequestCase{"fraction_refused", R"({"model":"m","timeout_seconds":90.5})",
                         std::nullopt, "invalid type: floating point `90.5`, expected u64"},
        ModelRequestCase{"negative_refused", R"({"model":"m","timeout_seconds":-1})", std::nullopt,
                         "invalid value: integer `-1`, expected u64"},
        ModelRequestCase{"keys_case_sensitive", R"({"Model":"m"})", std::nullopt,
                         "missing field `model`"},
        ModelRequestCase{"null_model_refused", R"({"model":null})", std::nullopt,
                         "invalid type: null, expected a string"},
        ModelRequestCase{"short_array", R"(["m",null])", std::nullopt,
                         "invalid length 2, expected struct InstallModelRequest with 3 elements"},
        ModelRequestCase{"wsl_in_timeout_slot", R"(["m","wsl"])", std::nullopt,
                         "invalid length 2, expected struct InstallModelRequest with 3 elements"},
        ModelRequestCase{"long_array", R"(["m",null,null,1])", std::nullopt,
                         "invalid length 4, expected fewer elements in array"},
        ModelRequestCase{"string_refused", R"("llama3")", std::nullopt,
                         "invalid type: string \"llama3\", expected struct InstallModelRequest"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstallPreflightRequestRead, ObjectAndArrayForms) {
    // The unknown key "mode" is passed over whatever its type, while the absent runtime reads as
    // nullopt.
    auto object = InstallPreflightRequest::from_value(json{{"model", "m"}, {"mode", 1}});
    ASSERT_TRUE(object);
    EXPECT_EQ(object->runtime, std::nullopt);

    auto array = InstallPreflightRequest::from_value(json::array({"m", "wsl"}));
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->runtime, "wsl");

    // An optional member may be null in the array form but not left out: one item is refused where
    // two are expected.
    auto wrong = InstallPreflightRequest::from_value(json::array({"m"}));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(),
              "invalid length 1, expected struct InstallPreflightRequest with 2 elements");

    // A runtime that is present with the wrong type is an error; it does not fall back to absent.
    auto bad_runtime = InstallPreflightRequest::from_value(json{{"model", "m"}, {"runtime", 3}});
    ASSERT_FALSE(bad_runtime);
    EXPECT_EQ(bad_runtime.error(), "invalid type: integer `3`, expected a string");
}

TEST(InstallResults, WriteEveryKeyWithNullForNoError) {
    // Plain json sorts its keys, which is why the expected text starts with created_at_ms although
    // the record writes model first.
    const json result = to_ordered(InstallModelResult{"m", true, 12, "ok", std::nullopt, 34});
    EXPECT_EQ(result.dump(), R"({"created_at_ms":34,"elapsed_ms":12,"error":null,"model":"m",)"
                             R"("output_preview":"ok","success":true})");
}

TEST(InstallProgress, KindAndStageWriteTheEventsStreamDoneAndSuccess) {
    struct Case {
        ProgressKind kind;
        ProgressStage stage;
        const char* stream;
        bool done;
        bool success;
    };
    // The error kind appears with both running and failed, which shows that `done` follows the
    // stage and not the kind: an error line may come before the final event.
    const Case cases[] = {
        {ProgressKind::command, ProgressStage::running, "cmd", false, false},
        {ProgressKind::output, ProgressStage::running, "ollama", false, false},
        {ProgressKind::info, ProgressStage::succeeded, "info", true, true},
        {ProgressKind::warning, ProgressStage::running, "alerte", false, false},
        {ProgressKind::error, ProgressStage::running, "erreur", false, false},
        {ProgressKind::error, ProgressStage::failed, "erreur", true, false},
        {ProgressKind::ok, ProgressStage::succeeded, "ok", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stream);
        const json event = to_ordered(InstallProgressEvent{"m", c.kind, "texte", c.stage});
        // Whole objects are compared, so an extra or missing key fails the test as a wrong value
        // does.
        EXPECT_EQ(event, (json{{"model", "m"},
                               {"stream", c.stream},
                               {"message", "texte"},
                               {"done", c.done},
                               {"success", c.success}}));
    }
}

} // namespace
} // namespace kelvanor
