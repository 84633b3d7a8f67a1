#pragma once
// The receipt of one decision the owner took about one contribution: its
// export to a local file or its revocation. It names the file by destination
// keyword and bare name only, and states that nothing was sent.
#include "commons/commons_receipt_record.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kCommonsReceiptSchema = "kelvanor.benchmark_commons.receipt.v1";

struct CommonsReceiptFacts {
    std::string action; // "export" or "revoke"
    std::string contribution_id;
    std::string observation_sha256;
    std::string document_sha256;
    std::string destination;
    std::string filename;
    std::uint64_t recorded_at_ms = 0;
    bool file_deleted = false;
};

// The sealed receipt, checked before it is answered.
Result<json> build_commons_receipt(const CommonsReceiptFacts& facts);

// Answers the receipt's digest, or the first failure's text.
Result<std::string> validate_commons_receipt(const json& receipt);
// The same, with what read_commons_receipt read from `receipt`.
Result<std::string> validate_commons_receipt_record(const json& receipt,
                                                    const CommonsReceiptRecord& read);

// The receipt is valid and names exactly this entry (every comparison byte
// for byte); else "Recu Benchmark Commons detache de son export.".
struct CommonsReceiptBinding {
    std::string_view action;
    std::string_view contribution_id;
    std::string_view observation_sha256;
    std::string_view document_sha256;
    std::string_view destination;
    std::string_view filename;
};
Result<void> check_commons_receipt_binding(const json& receipt,
                                           const CommonsReceiptBinding& expected);

} // namespace kelvanor
