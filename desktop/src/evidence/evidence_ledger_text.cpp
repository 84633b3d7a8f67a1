#include "evidence/evidence_ledger_text.hpp"

#include "core/stored_json.hpp"

#include <iterator>

namespace kelvanor {
namespace {

constexpr std::string_view kEntriesKey = "entries";

Result<std::string> layout(const json& value) {
    auto text = stored_json_text(value);
    if (!text)
        return fail("Evidence Ledger non serialisable: " + text.error());
    return text;
}

using Members = json::object_t;

// The entries array of a ledger that holds at least one entry.
const json* entries_of(const json& ledger) {
    if (!ledger.is_object())
        return nullptr;
    const auto found = ledger.find(kEntriesKey);
    return found != ledger.end() && found->is_array() && !found->empty() ? &*found : nullptr;
}

// The members before the entries and the entries' key, up to the first
// entry: `{\n  "a": 1,\n  "entries": [\n`.
Result<std::string> head_text(const Members& members) {
    const json before(Members(members.begin(), members.find(kEntriesKey)));
    std::string text = "{\n";
    if (!before.empty()) {
        text = TRY(layout(before));
        text.resize(text.size() - 2); // its closing "\n}"
        text += ",\n";
    }
    text += "  \"entries\": [\n";
    return text;
}

// From the end of the last entry on: `\n  ],\n  "b": 2\n}`.
Result<std::string> tail_text(const Members& members) {
    const json after(Members(std::next(members.find(kEntriesKey)), members.end()));
    if (after.empty())
        return std::string("\n  ]\n}");
    return "\n  ]," + TRY(layout(after)).substr(1); // without its opening "{"
}

// An entry sits four spaces deeper than its own layout; no string holds a
// raw newline, so every newline starts a line.
void append_indented(std::string& out, const std::string& entry) {
    out += "    ";
    for (const char c : entry) {
        out.push_back(c);
        if (c == '\n')
            out += "    ";
    }
}

} // namespace

Result<EvidenceLedgerText> EvidenceLedgerText::of(const json& ledger) {
    EvidenceLedgerText out;
    out.text_ = TRY(layout(ledger));
    const json* entries = entries_of(ledger);
    if (entries == nullptr)
        return out;
    const auto& members = ledger.get_ref<const Members&>();
    std::string head = TRY(head_text(members));
    const std::string tail = TRY(tail_text(members));
    const std::string& text = out.text_;
    if (text.size() >= head.size() + tail.size() && text.starts_with(head) &&
        text.ends_with(tail)) {
        out.head_ = std::move(head);
        out.entries_ = entries->size();
        out.entries_end_ = text.size() - tail.size();
    }
    return out;
}

Result<void> EvidenceLedgerText::append(const json& ledger) {
    const auto whole = [&]() -> Result<void> {
        *this = TRY(of(ledger));
        return {};
    };
    const json* entries = entries_of(ledger);
    if (entries_end_ == 0 || entries == nullptr || entries->size() != entries_ + 1)
        return whole();
    const auto& members = ledger.get_ref<const Members&>();
    if (TRY(head_text(members)) != head_)
        return whole();
    const std::string entry = TRY(layout(entries->back()));
    const std::string tail = TRY(tail_text(members));
    text_.resize(entries_end_);
    text_ += ",\n";
    append_indented(text_, entry);
    entries_end_ = text_.size();
    text_ += tail;
    ++entries_;
    return {};
}

} // namespace kelvanor
