#pragma once
// The ledger's text as a whole layout writes it, with where its last entry
// ends: as the file stores it (two-space indents, no final newline) or
// compact, as a command reply carries it. An append lays out only the entry
// it adds and the members after the entries, and the text stays byte for
// byte what the whole layout writes: neither the file nor the reply depends
// on how it was reached.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstddef>
#include <string>

namespace kelvanor {

enum class LedgerLayout {
    stored,  // the file's text
    compact, // the library's dump without indents, as every command reply
};

class EvidenceLedgerText {
  public:
    // The whole layout of `ledger`; fails as the whole write does.
    static Result<EvidenceLedgerText> of(const json& ledger,
                                         LedgerLayout layout = LedgerLayout::stored);

    // `ledger` is this text's ledger with one entry more at the end of its
    // entries and any members after them changed; only those are laid out.
    // A ledger that differs otherwise is laid out whole.
    Result<void> append(const json& ledger);

    const std::string& text() const { return text_; }

  private:
    LedgerLayout layout_ = LedgerLayout::stored;
    std::string text_;
    std::string head_;            // the text up to the first entry
    std::size_t entries_ = 0;     // entries in the text
    std::size_t entries_end_ = 0; // just past the last one; 0 when the text holds none
};

} // namespace kelvanor
