#pragma once
// The ledger file's text as a whole rewrite lays it out (two-space indents,
// no final newline), with where its last entry ends. An append lays out only
// the entry it adds and the members after the entries, and the text stays
// byte for byte what the whole rewrite writes: the file's format does not
// depend on how it was reached.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstddef>
#include <string>

namespace kelvanor {

class EvidenceLedgerText {
  public:
    // The whole layout of `ledger`; fails as the whole write does.
    static Result<EvidenceLedgerText> of(const json& ledger);

    // `ledger` is this text's ledger with one entry more at the end of its
    // entries and any members after them changed; only those are laid out.
    // A ledger that differs otherwise is laid out whole.
    Result<void> append(const json& ledger);

    const std::string& text() const { return text_; }

  private:
    std::string text_;
    std::string head_;            // the text up to the first entry
    std::size_t entries_ = 0;     // entries in the text
    std::size_t entries_end_ = 0; // just past the last one; 0 when the text holds none
};

} // namespace kelvanor
