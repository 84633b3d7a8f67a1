#include "image/model_transfer_failure.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(ModelTransferFailure, OnlyThreeFailuresDiscardThePartial) {
    const char* codes[] = {
        "target_appeared",         "partial_size_invalid",     "state_unavailable",
        "source_url_invalid",      "source_untrusted",         "https_client_unavailable",
        "source_unreachable",      "source_http_status",       "resume_rejected",
        "content_range_missing",   "content_range_invalid",    "content_range_mismatch",
        "declared_size_too_large", "partial_open_failed",      "stream_interrupted",
        "received_size_too_large", "partial_write_failed",     "partial_flush_failed",
        "partial_sync_failed",     "received_size_incomplete", "hash_worker_interrupted",
        "hash_read_failed",        "sha256_mismatch",          "atomic_rename_failed"};
    for (const char* code : codes) {
        const TransferFailure failure = transfer_failure(code);
        EXPECT_EQ(failure.code, code);
        EXPECT_FALSE(failure.message.empty()) << code;
        const std::string c = code;
        EXPECT_EQ(failure.discard_partial, c == "declared_size_too_large" ||
                                               c == "received_size_too_large" ||
                                               c == "sha256_mismatch")
            << code;
    }
    EXPECT_NE(transfer_failure("target_appeared").message,
              target_appeared_at_verification().message);
}

TEST(ModelTransferFailure, ContentRange) {
    constexpr std::uint64_t offset = 2132573152;
    constexpr std::uint64_t size = 4265146304;
    struct Case {
        std::optional<std::string> value;
        const char* code; // nullptr: accepted
    };
    const Case cases[] = {
        {"bytes 2132573152-4265146303/4265146304", nullptr},
        {"bytes 2132573152-9/4265146304", nullptr}, // the end is not examined
        {"bytes 2132573152-/4265146304", nullptr},
        {"bytes +2132573152-4265146303/+4265146304", nullptr},
        {"bytes 2132573152-4265146303/4265146304\t", "content_range_mismatch"},
        {std::nullopt, "content_range_missing"},
        {std::string("bytes 2132573152-1/4265146304\x01"), "content_range_missing"},
        {"bytes 2132573152-\xc3\xa9/4265146304", "content_range_missing"},
        {"", "content_range_invalid"},
        {"items 2132573152-4265146303/4265146304", "content_range_invalid"},
        {"Bytes 2132573152-4265146303/4265146304", "content_range_invalid"},
        {"bytes  2132573152-4265146303/4265146304", "content_range_mismatch"},
        {"bytes 2132573152-4265146303", "content_range_invalid"},
        {"bytes 0-4265146303/4265146304", "content_range_mismatch"},
        {"bytes 2132573152-4265146303/4265146305", "content_range_mismatch"},
        {"bytes */4265146304", "content_range_mismatch"},
        {"bytes 2132573152-4265146303/*", "content_range_mismatch"},
        {"bytes 2132573152/4265146304", "content_range_mismatch"},
        {"bytes -4265146303/4265146304", "content_range_mismatch"},
        {"bytes 2132573152-4265146303/", "content_range_mismatch"},
        {"bytes ++2132573152-1/4265146304", "content_range_mismatch"},
        {"bytes -2132573152-1/4265146304", "content_range_mismatch"},
        {"bytes 0x7f1-1/4265146304", "content_range_mismatch"},
        {"bytes 2132573152-1/18446744073709551616", "content_range_mismatch"},
    };
    for (const Case& c : cases) {
        const auto checked = check_content_range(c.value, offset, size);
        if (!c.code) {
            EXPECT_TRUE(checked) << c.value.value_or("(absent)");
        } else {
            ASSERT_FALSE(checked) << c.value.value_or("(absent)");
            EXPECT_EQ(checked.error().code, c.code) << c.value.value_or("(absent)");
            EXPECT_FALSE(checked.error().discard_partial);
        }
    }
}

} // namespace
} // namespace kelvanor
