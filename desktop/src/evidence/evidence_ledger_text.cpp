#include "evidence/evidence_ledger_text.hpp"

#include "core/stored_json.hpp"

#include <iterator>

namespace kelvanor {
namespace {

constexpr std::string_view kEntriesKey = "entries";

// What tells the two layouts apart around the entries.
struct Punctuation {
    std::string_view open;          // an object's opening
    std::string_view close;         // and its closing
    std::string_view separator;     // between two members or two entries
    std::string_view entries_key;   // the entries' key up to the first entry
    std::string_view entries_close; // after the last entry
    std::string_view entry_indent;  // how much deeper an entry sits than its own layout
};

constexpr Punctuation kStored{"{\n", "\n}", ",\n", "  \"entries\": [\n", "\n  ]", "    "};
constexpr Punctuation kCompact{"{", "}", ",", "\"entries\":[", "]", ""};

const Punctuation& punctuation(LedgerLayout layout) {
    return layout == LedgerLayout::stored ? kStored : kCompact;
}

Result<std::string> layout_of(const json& value, LedgerLayout layout) {
    if (layout == LedgerLayout::stored) {
        auto text = stored_json_text(value);
        if (!text)
            return fail("Evidence Ledger non serialisable: " + text.error());
        return text;
    }
    try {
        return value.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception& e) {
        return fail(std::string("Evidence Ledger non serialisable: ") + e.what());
    }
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
// entry: `{\n  "a": 1,\n  "entries": [\n` when stored.
Result<std::string> head_text(const Members& members, LedgerLayout layout) {
    const Punctuation& p = punctuation(layout);
    const json before(Members(members.begin(), members.find(kEntriesKey)));
    std::string text(p.open);
    if (!before.empty()) {
        text = TRY(layout_of(before, layout));
        text.resize(text.size() - p.close.size());
        text += p.separator;
    }
    text += p.entries_key;
    return text;
}

// From the end of the last entry on: `\n  ],\n  "b": 2\n}` when stored.
Result<std::string> tail_text(const Members& members, LedgerLayout layout) {
    const Punctuation& p = punctuation(layout);
    const json after(Members(std::next(members.find(kEntriesKey)), members.end()));
    std::string text(p.entries_close);
    if (after.empty())
        return text += p.close;
    text += p.separator;
    return text += TRY(layout_of(after, layout)).substr(p.open.size());
}

// No string holds a raw newline, so every newline starts a line.
void append_indented(std::string& out, const std::string& entry, std::string_view indent) {
    out += indent;
    if (indent.empty()) {
        out += entry;
        return;
    }
    for (const char c : entry) {
        out.push_back(c);
        if (c == '\n')
            out += indent;
    }
}

} // namespace

Result<EvidenceLedgerText> EvidenceLedgerText::of(const json& ledger, LedgerLayout layout) {
    EvidenceLedgerText out;
    out.layout_ = layout;
    out.text_ = TRY(layout_of(ledger, layout));
    const json* entries = entries_of(ledger);
    if (entries == nullptr)
        return out;
    const auto& members = ledger.get_ref<const Members&>();
    std::string head = TRY(head_text(members, layout));
    const std::string tail = TRY(tail_text(members, layout));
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
        *this = TRY(of(ledger, layout_));
        return {};
    };
    const json* entries = entries_of(ledger);
    if (entries_end_ == 0 || entries == nullptr || entries->size() != entries_ + 1)
        return whole();
    const auto& members = ledger.get_ref<const Members&>();
    if (TRY(head_text(members, layout_)) != head_)
        return whole();
    const Punctuation& p = punctuation(layout_);
    const std::string entry = TRY(layout_of(entries->back(), layout_));
    const std::string tail = TRY(tail_text(members, layout_));
    text_.resize(entries_end_);
    text_ += p.separator;
    append_indented(text_, entry, p.entry_indent);
    entries_end_ = text_.size();
    text_ += tail;
    ++entries_;
    return {};
}

} // namespace kelvanor
