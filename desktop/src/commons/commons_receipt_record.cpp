/*
 * Reads a receipt into optionals by JSON pointer without judging it: the checks on the values
 * belong to the caller. The expected flag values stand in one table, so each flag is read together
 * with what it must be.
 */
#include "commons/commons_receipt_record.hpp"

#include "core/json_pointer_lookup.hpp"

#include <array>

namespace kelvanor {
namespace {

constexpr std::array<JsonFlagRule, 5> kReceiptFlags{{
    {"/network/sent", false},
    {"/proof/field_test_proof", false},
    {"/proof/community_verified", false},
    {"/proof/leaderboard_eligible", false},
    {"/human_decision/native_ui", true},
}};

} // namespace

CommonsReceiptRecord read_commons_receipt(const json& receipt) {
    const auto text = [&receipt](std::string_view pointer) {
        return json_optional_text(find_json_pointer(receipt, pointer));
    };
    // The block's type is kept apart, as an array here would otherwise look just like an object
    // lacking both members.
    const json* file = find_json_member(receipt, "file");
    return {
        .contract_version = text("/contract_version"),
        .action = text("/action"),
        .contribution_id = text("/contribution_id"),
        .observation_sha256 = text("/observation_sha256"),
        .document_sha256 = text("/document_sha256"),
        .file_present = file && file->is_object(),
        .file_destination = text("/file/destination"),
        .file_filename = text("/file/filename"),
        .flags = read_json_flags(receipt, kReceiptFlags),
        .decision_status = text("/human_decision/status"),
    };
}

} // namespace kelvanor
