/*
 * Exercises listing, importing and clearing the benchmark history against real files in a
 * temporary application-data folder. A test writes the file's bytes, calls the archive through a
 * handle and a `HistoryArchiveLock`, then compares counts, ids, error texts or the bytes left on
 * disk. Within a test the same lock is normally reused, so a later call starts from what an
 * earlier one read; that is how appends and outside changes are covered. One test uses a new lock
 * per archive instead and compares the list with a small line-by-line reader written here. Dialog
 * answers must be scripted before a clear is called.
 */
#include "history/history_archive.hpp"

#include "core/console_text.hpp"
#include "core/plain_text.hpp"
#include "history/history_entry_check.hpp"
#include "history/history_fixtures_test.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/temp_app_dir.hpp"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <tuple>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::history_entry_json;
using test::read_text_file;
using test::write_text_file;
using Entry = VelmoraBenchmarkHistoryEntry;

// Carries no line feed, so a test decides how the line ends: "\n", "\r\n", padding, or nothing at
// all for a last line.
std::string line_for(const std::string& id) {
    return history_entry_json(id).dump();
}

// The result of `from_value` is dereferenced unchecked, so the fixture must parse for the id
// given.
Entry entry_for(const std::string& id) {
    return *Entry::from_value(history_entry_json(id));
}

// Keeps the page's order, so comparing the result checks the order of the entries as well as which
// ones are there.
std::vector<std::string> ids_of(const VelmoraBenchmarkHistoryPage& page) {
    std::vector<std::string> ids;
    for (const auto& entry : page.entries)
        ids.push_back(entry.id);
    return ids;
}

// GoogleTest builds a new fixture for each test, so folder, scripted answers and archive state
// never pass from one test to another. Within a test they do persist from call to call.
class HistoryArchive : public ::testing::Test {
  protected:
    // The name is spelt out rather than taken from `kHistoryFileName`: changing the constant,
    // which would leave existing archives unread, then makes these tests fail.
    fs::path file() const { return temp_.app_data() / "velmora-benchmark-history-v1.jsonl"; }
    // Each call builds a new handle, but with the same `dialogs_`, so answers scripted in a test
    // reach whichever handle the clear is given.
    AppHandle app() const { return AppHandle{temp_.app_data(), dialogs_, nullptr}; }
    void write_file(const std::string& content) const { write_text_file(file(), content); }

    test::TempAppDir temp_;
    std::shared_ptr<test::ScriptedDialogs> dialogs_ = std::make_shared<test::ScriptedDialogs>();
    HistoryArchiveLock archive_;
};

// `total` counts valid entries and `invalid` counts refused lines. Lines of white space belong to
// neither, so the two need not add up to the number of lines in `content`.
struct FileCase {
    const char* name;
    std::string content;
    std::uint64_t total;
    std::uint64_t invalid;
    std::vector<std::string> ids;
};

TEST_F(HistoryArchive, ReadingTheFileLineByLine) {
    const std::string a = line_for("bench-aaaaaaaa");
    const std::string b = line_for("bench-bbbbbbbb");
    // Shares its id with the valid line `a`. Placed before it, it shows that a refused line does
    // not reserve its id: `a` must still be counted.
    json failing = history_entry_json("bench-aaaaaaaa");
    failing["provenance"]["cause_proven"] = true;
    // In "first valid id wins", the cut-off object and the second `a` are the 2 invalid lines, and
    // the line of spaces is not counted. The two cap cases pad a valid entry with spaces, which
    // JSON allows after a value, so length alone decides: 32,771 bytes is refused and 32,770 is
    // kept. The 200,000-byte line must count once, however many reads it spans, and must not
    // swallow the line after it.
    const std::vector<FileCase> cases = {
        {"carriage returns", a + "\r\n" + b + "\r\n", 2, 0, {"bench-aaaaaaaa", "bench-bbbbbbbb"}},
        {"first valid id wins", a + "\n{\"schema\":\n   \n" + a + "\n", 1, 2, {"bench-aaaaaaaa"}},
        {"a failing first line takes no id",
         failing.dump() + "\n" + a + "\n",
         1,
         1,
         {"bench-aaaaaaaa"}},
        {"a line that is not UTF-8",
         a + "\n\xff\xfe" + b + "\n" + b + "\n",
         2,
         1,
         {"bench-aaaaaaaa", "bench-bbbbbbbb"}},
        {"no final line feed", a + "\n" + b, 2, 0, {"bench-aaaaaaaa", "bench-bbbbbbbb"}},
        {"an over-long line across reads",
         a + "\n" + std::string(200'000, 'x') + "\n" + b + "\n",
         2,
         1,
         {"bench-aaaaaaaa", "bench-bbbbbbbb"}},
        {"an over-long last line", a + "\n" + std::string(40'000, 'x'), 1, 1, {"bench-aaaaaaaa"}},
        {"a line just over the cap",
         a + "\n" + b + std::string(32'771 - b.size(), ' ') + "\n",
         1,
         1,
         {"bench-aaaaaaaa"}},
        {"a padded line at the cap",
         a + "\n" + b + std::string(32'770 - b.size(), ' ') + "\n",
         2,
         0,
         {"bench-aaaaaaaa", "bench-bbbbbbbb"}},
    };
    // The cases share `archive_`, so from the second one on, the list must also notice that the
    // file it knew has been rewritten.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.content);
        const auto page = list_velmora_benchmark_history(app(), archive_, std::nullopt);
        ASSERT_TRUE(page) << page.error();
        EXPECT_EQ(page->total, c.total);
        EXPECT_EQ(page->invalid_entries, c.invalid);
        EXPECT_EQ(ids_of(*page), c.ids);
        // The import reads the same way and finds every kept id taken.
        const auto status =
            import_velmora_benchmark_history(app(), archive_, {entry_for("bench-aaaaaaaa")});
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(status->total, c.total);
        EXPECT_EQ(status->invalid_entries, c.invalid);
        // Every case keeps "bench-aaaaaaaa", so the one entry offered is always a duplicate.
        EXPECT_EQ(status->duplicates, 1u);
        // An import with nothing new must leave the bytes alone. In the cases without a final line
        // feed, adding one would already show here.
        EXPECT_EQ(read_text_file(file()), c.content);
    }
}

// The program's own line for `id`, bent by `change` before it is written.
std::string written_for(const std::string& id, const std::function<void(Entry&)>& change = {}) {
    Entry entry = entry_for(id);
    // An empty `std::function` throws when called, so the default argument has to be tested first.
    if (change)
        change(entry);
    std::string line;
    // Appends to `line` rather than replacing it, and adds no line feed.
    write_history_entry_json(entry, line);
    return line;
}

// `line` with its first `from` replaced by `to`.
std::string bent(std::string line, std::string_view from, std::string_view to) {
    // `from` must occur in the line. If it does not, `find` gives `npos` and `replace` throws
    // `std::out_of_range`, so a change in the written form stops the test instead of passing an
    // unbent line off as a twin.
    line.replace(line.find(from), from.size(), to);
    return line;
}

// What the file's rules make of `content` read only through the general
// road, line by line: the answer a list of the same file must give.
VelmoraBenchmarkHistoryPage read_by_the_rules(std::string_view content, std::size_t limit) {
    VelmoraBenchmarkHistoryPage page;
    std::set<std::string> taken;
    while (!content.empty()) {
        // With no line feed left, `find` gives `npos` and the minimum turns it into the rest of
        // the content, so an unterminated last line is read like the others.
        const std::size_t end = std::min(content.find('\n'), content.size());
        std::string_view line = content.substr(0, end);
        // Skips the line feed too. For a last line "ab" without one, `end` is 2 and `end + 1` is
        // 3, held to 2 because removing more than the view holds is undefined.
        content.remove_prefix(std::min(end + 1, content.size()));
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Blank lines are passed over without being counted. Bytes that are not UTF-8 are never
        // taken for blank; they go on to be counted as invalid.
        if (is_valid_utf8(line) && trim_white_space(line).empty())
            continue;
        const auto entry =
            is_valid_utf8(line) ? parse_history_entry_line(line) : Result<Entry>(fail("not UTF-8"));
        // The order matters: the id is inserted only once the line has parsed and passed its
        // check, so an invalid line takes no id. A failed insertion means an earlier valid line
        // holds the id, which makes this one invalid.
        if (!entry || !validate_history_entry_read(*entry, line.size()) ||
            !taken.insert(entry->id).second) {
            ++page.invalid_entries;
            continue;
        }
        ++page.total;
        page.entries.push_back(*entry);
    }
    // Only the entries are cut, from the oldest end; `total` and `invalid_entries` still cover the
    // whole content.
    if (page.entries.size() > limit)
        page.entries.erase(page.entries.begin(),
                           page.entries.end() - static_cast<std::ptrdiff_t>(limit));
    return page;
}

// Lines in the program's own form take the list's quick road. Among them
// sit their hostile twins: an earlier id spelt with an escape, lines whose
// form breaks only after every member was read, bytes that are not UTF-8,
// texts the checks refuse. Each archive, read cold, gives the answer of the
// general road.
TEST_F(HistoryArchive, AColdListGivesTheAnswerOfTheGeneralRoad) {
    const auto id = [](int i) { return "bench-" + std::to_string(300'000 + i); };
    std::string own;
    // 230 lines exceed the 200 a list may return, so the oldest must fall out. Missing offloads,
    // changing model lengths and mixed line endings make neighbouring lines differ in shape.
    for (int i = 0; i < 230; ++i) {
        own += written_for(id(i), [&](Entry& e) {
            e.model = std::string(1 + i % 40, 'm');
            e.metrics.gpu_offload_percent =
                i % 3 == 0 ? std::nullopt : std::optional<double>(i % 100);
            e.created_at_ms = 1'000 + i;
        });
        own += i % 5 == 0 ? "\r\n" : "\n";
    }
    const std::string a = written_for(id(1000));
    const std::string twins =
        a + "\n" +
        // the same id again, written and escaped
        a + "\n" + bent(a, "\"bench-", "\"bench\\u002d") + "\n" +
        // a new id reached only through an escape
        bent(written_for(id(1001)), "\"bench-", "\"bench\\u002d") + "\n" +
        // whole entries with something after them
        written_for(id(1002)) + "x\n" + written_for(id(1003)) + "{}\n" + written_for(id(1004)) +
        " \n" +
        // the offload left out after lines that held one
        bent(written_for(id(1005)), ",\"gpu_offload_percent\":100.0", "") + "\n" +
        // bytes that are not UTF-8, and texts the checks refuse
        bent(written_for(id(1006)), "Machine locale", "Machine \xC0\xAF") + "\n" +
        bent(written_for(id(1007)), "Machine locale", "Machine \xC2\x85") + "\n" +
        bent(written_for(id(1008)), "Machine locale", "Machine \x7F") + "\n" +
        written_for(id(1009), [](Entry& e) { e.provenance.local_only = false; }) + "\n" +
        written_for(id(1010), [](Entry& e) { e.metrics.eval_count = 0; }) + "\n" +
        bent(written_for(id(1011)), "\"eval_count\":80", "\"eval_count\":-0") + "\n" +
        bent(written_for(id(1012)), "\"vram_gb\":16.0", "\"vram_gb\":-16") + "\n" +
        // a line cut short, white space, and a valid line after them
        written_for(id(1013)).substr(0, 700) + "\n \t\n\n" + written_for(id(1014)) + "\n";
    // The second archive is cut at half its bytes, not at a line end, so the cut may fall inside a
    // line whose first half then runs into the first twin. The last two end without a line feed,
    // so their final line is also an unterminated one.
    const std::vector<std::pair<const char*, std::string>> archives = {
        {"the program's own lines", own},
        {"their twins among them",
         own.substr(0, own.size() / 2) + twins + own.substr(own.size() / 2)},
        {"a duplicate last line without its line feed", twins + a},
        {"a last line that is a twin", twins + bent(a, "\"bench-", "\"bench\\u002d")},
    };
    for (const auto& [name, content] : archives) {
        SCOPED_TRACE(name);
        write_file(content);
        // A new lock has nothing kept, which forces a full read of each archive rather than a
        // continuation of the previous one.
        HistoryArchiveLock cold;
        const auto page = list_velmora_benchmark_history(app(), cold, 200);
        ASSERT_TRUE(page) << page.error();
        const auto expected = read_by_the_rules(content, 200);
        EXPECT_EQ(page->total, expected.total);
        EXPECT_EQ(page->invalid_entries, expected.invalid_entries);
        EXPECT_EQ(ids_of(*page), ids_of(expected));
        // Equal ids are not enough: a quick read could find the right id and still get another
        // member wrong, so the entries themselves are compared.
        EXPECT_TRUE(page->entries == expected.entries);
    }
}

TEST_F(HistoryArchive, NoFileIsAnEmptyArchive) {
    const auto page = list_velmora_benchmark_history(app(), archive_, 10);
    ASSERT_TRUE(page) << page.error();
    // The page is written out in full, so the key order and the spacing are checked too.
    // `returned` appears in the text although the page structure has no such field.
    EXPECT_EQ(serialize_history_page(*page),
              R"({"schema":"kelvanor.velmora_benchmark_history_page.v1","local_only":true,)"
              R"("total":0,"returned":0,"invalid_entries":0,"entries":[]})");
    const auto status = import_velmora_benchmark_history(app(), archive_, {});
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(serialize_history_status(*status),
              R"({"schema":"kelvanor.velmora_benchmark_history_status.v1","local_only":true,)"
              R"("total":0,"imported":0,"duplicates":0,"invalid_entries":0})");
    // Neither the list nor an import without entries may create the file.
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(HistoryArchive, TheListKeepsTheLastEntriesUpToItsLimit) {
    std::string content;
    for (int i = 0; i < 250; ++i)
        content += line_for("bench-" + std::to_string(100'000 + i)) + "\n";
    write_file(content);
    // Pairs of the limit asked and the number of entries expected: no limit gives 80, 0 is raised
    // to 1, and 1000 is lowered to 200.
    const std::vector<std::pair<std::optional<std::uint64_t>, std::size_t>> limits = {
        {std::nullopt, 80}, {0, 1}, {1, 1}, {199, 199}, {1000, 200}};
    // The file does not change between these calls, and the first asks for only 80 entries while
    // the last expects 200. What the archive keeps must therefore not depend on the limit of the
    // call that read the file.
    for (const auto& [limit, kept] : limits) {
        SCOPED_TRACE(kept);
        const auto page = list_velmora_benchmark_history(app(), archive_, limit);
        ASSERT_TRUE(page) << page.error();
        EXPECT_EQ(page->total, 250u);
        ASSERT_EQ(page->entries.size(), kept);
        // For 80 kept entries the first is 100000 + 250 - 80, "bench-100170"; for 200 it is
        // "bench-100050". The last line of the file closes the page whatever the limit.
        EXPECT_EQ(page->entries.front().id, "bench-" + std::to_string(100'000 + 250 - kept));
        EXPECT_EQ(page->entries.back().id, "bench-100249");
    }
}

// Lines are read into entries kept from line to line: nothing of an earlier
// line (an optional figure, a longer text, a line judged invalid) may show in
// a later entry, past the point where the kept entries wrap around.
TEST_F(HistoryArchive, EachListedEntryHoldsOnlyItsOwnLine) {
    std::string content;
    std::vector<Entry> expected;
    for (int i = 0; i < 260; ++i) {
        json line = history_entry_json("bench-" + std::to_string(200'000 + i), 1'000 + i);
        if (i % 3 == 0)
            line["metrics"].erase("gpu_offload_percent");
        else
            line["metrics"]["gpu_offload_percent"] = i % 100;
        line["model"] = std::string(1 + i % 40, 'm');
        // The refused line comes just before a valid one and has a longer model, an offload and
        // its own id. Anything left over from it would show in the entry that follows.
        if (i % 7 == 0) {
            json failing = line;
            failing["id"] = "bench-failing-" + std::to_string(i);
            failing["metrics"]["gpu_offload_percent"] = 50.0;
            failing["model"] = std::string(150, 'f');
            failing["provenance"]["cause_proven"] = true;
            content += failing.dump() + "\n";
        }
        content += line.dump() + "\n";
        // Built from the JSON value and not read back from the file, so the expectation does not
        // depend on the reader under test.
        expected.push_back(*Entry::from_value(line));
    }
    write_file(content);
    const auto page = list_velmora_benchmark_history(app(), archive_, 200);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->total, 260u);
    // One refused line for each multiple of 7 from 0 to 259, which makes 38.
    EXPECT_EQ(page->invalid_entries, 38u);
    ASSERT_EQ(page->entries.size(), 200u);
    // Of 260 valid entries the last 200 are listed, so the page starts at index 60.
    for (std::size_t i = 0; i < 200; ++i)
        EXPECT_EQ(page->entries[i], expected[60 + i]) << page->entries[i].id;
}

TEST_F(HistoryArchive, ImportAppendsOnlyNewIds) {
    // The repeated id is inside the batch itself: ids must be marked as taken while the batch is
    // gone through, not only compared with the file.
    const auto first = import_velmora_benchmark_history(
        app(), archive_,
        {entry_for("bench-aaaaaaaa"), entry_for("bench-bbbbbbbb"), entry_for("bench-aaaaaaaa")});
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->imported, 2u);
    EXPECT_EQ(first->duplicates, 1u);
    EXPECT_EQ(first->total, 2u);
    const auto again =
        import_velmora_benchmark_history(app(), archive_, {entry_for("bench-bbbbbbbb")});
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->imported, 0u);
    EXPECT_EQ(again->duplicates, 1u);
    EXPECT_EQ(again->total, 2u);

    // The file must hold the program's own form of the two new entries, in the order given and
    // each ended by a line feed. The writer appends, so `expected` grows by one line per turn.
    std::string expected;
    for (const char* id : {"bench-aaaaaaaa", "bench-bbbbbbbb"}) {
        write_history_entry_json(entry_for(id), expected);
        expected += '\n';
    }
    EXPECT_EQ(read_text_file(file()), expected);
}

TEST_F(HistoryArchive, OneFailingEntryRefusesTheWholeImport) {
    Entry bad = entry_for("bench-cccccccc");
    bad.machine.vram_gb = -1;
    // The bad entry stands last on purpose. Had entries been written as they were checked, the two
    // valid ones would already be on disk and the file would exist.
    const auto refused = import_velmora_benchmark_history(
        app(), archive_, {entry_for("bench-aaaaaaaa"), entry_for("bench-bbbbbbbb"), bad});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Metriques de mesure invalides.");
    EXPECT_FALSE(fs::exists(file()));
}

// A line torn by a crash keeps its own line, and the new entry survives.
TEST_F(HistoryArchive, AnImportAfterATornLineStartsANewLine) {
    const std::string torn = line_for("bench-aaaaaaaa") + "\n{\"schema\":\"kelv";
    write_file(torn);
    const auto status =
        import_velmora_benchmark_history(app(), archive_, {entry_for("bench-bbbbbbbb")});
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->imported, 1u);
    // The import has to add a line feed before its entry. Without it the new entry would continue
    // the torn line and both would be unreadable.
    EXPECT_TRUE(read_text_file(file()).starts_with(torn + "\n{\"schema\""));
    const auto page = list_velmora_benchmark_history(app(), archive_, std::nullopt);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(ids_of(*page), (std::vector<std::string>{"bench-aaaaaaaa", "bench-bbbbbbbb"}));
    EXPECT_EQ(page->invalid_entries, 1u);
}

// Each list reads only what was appended since the one before: lines added
// by the import or by another program, and a last line completed later.
TEST_F(HistoryArchive, AListAfterAnAppendSeesTheNewLines) {
    const std::string a = line_for("bench-aaaaaaaa");
    const std::string b = line_for("bench-bbbbbbbb");
    const std::string c = line_for("bench-cccccccc");
    // `b` stops after 100 bytes with no line feed, so for now it counts as one invalid line.
    write_file(a + "\n" + b.substr(0, 100));
    auto list = [&] {
        auto page = list_velmora_benchmark_history(app(), archive_, std::nullopt);
        // `EXPECT_TRUE` and not `ASSERT_TRUE`, which returns without a value and cannot be used in
        // a lambda that returns one. A failed list therefore gives an empty tuple, which then
        // fails the comparison.
        EXPECT_TRUE(page) << page.error();
        return page ? std::tuple{ids_of(*page), page->total, page->invalid_entries}
                    : std::tuple<std::vector<std::string>, std::uint64_t, std::uint64_t>{};
    };
    using Ids = std::vector<std::string>;
    EXPECT_EQ(list(), std::tuple(Ids{"bench-aaaaaaaa"}, 1u, 1u));

    // Another program finishes the torn line and adds one more.
    {
        // Appending leaves the bytes already read in place. The block closes the stream, so
        // everything has reached the file before the next list.
        std::ofstream out(file(), std::ios::app | std::ios::binary);
        out << b.substr(100) << "\n" << c << "\n";
    }
    // The invalid count falls from 1 to 0: the verdict on an unterminated last line is provisional
    // and has to be withdrawn once the line is completed.
    EXPECT_EQ(list(),
              std::tuple(Ids{"bench-aaaaaaaa", "bench-bbbbbbbb", "bench-cccccccc"}, 3u, 0u));

    // An id taken by an earlier read still makes a later line invalid.
    {
        std::ofstream out(file(), std::ios::app | std::ios::binary);
        out << a << "\n";
    }
    EXPECT_EQ(list(),
              std::tuple(Ids{"bench-aaaaaaaa", "bench-bbbbbbbb", "bench-cccccccc"}, 3u, 1u));
    // "bench-cccccccc" was added from outside and is known only through the earlier lists, yet it
    // must be recognised as a duplicate.
    const auto imported = import_velmora_benchmark_history(
        app(), archive_, {entry_for("bench-cccccccc"), entry_for("bench-dddddddd")});
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->imported, 1u);
    EXPECT_EQ(imported->duplicates, 1u);
    // The archive's own append is counted once: 4 valid entries, and the repeated `a` is still the
    // only invalid line.
    EXPECT_EQ(list(), std::tuple(Ids{"bench-aaaaaaaa", "bench-bbbbbbbb", "bench-cccccccc",
                                     "bench-dddddddd"},
                                 4u, 1u));
}

// After a first list, the file changes outside the program in ways that an
// append never does: the next list reads it whole again.
TEST_F(HistoryArchive, AFileReplacedOrShortenedIsReadWholeAgain) {
    std::string three;
    for (const char* id : {"bench-aaaaaaaa", "bench-bbbbbbbb", "bench-cccccccc"})
        three += line_for(id) + "\n";
    const std::string x = line_for("bench-xxxxxxxx") + "\n";
    const std::string y = line_for("bench-yyyyyyyy") + "\n";
    // `change` runs between two lists made with the same lock, and `ids` is what the second list
    // must give.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> ids;
    };
    // The ids are equally long, so `x.size() - 1` is also the length of the first line of `three`
    // without its line feed. "rewritten in place, longer" is the hardest to tell from an append:
    // the file grows from three lines to six, and reading only past the old length would find
    // `three` again, all duplicates, and miss both new ids.
    const std::vector<Case> cases = {
        {"shortened",
         [&] { fs::resize_file(file(), three.size() - 1); },
         {"bench-aaaaaaaa", "bench-bbbbbbbb", "bench-cccccccc"}},
        {"cut to its first line",
         [&] { fs::resize_file(file(), x.size() - 1); },
         {"bench-aaaaaaaa"}},
        {"replaced by another file",
         [&] {
             write_text_file(file().string() + ".new", x + y + three);
             fs::rename(file().string() + ".new", file());
         },
         {"bench-xxxxxxxx", "bench-yyyyyyyy", "bench-aaaaaaaa", "bench-bbbbbbbb",
          "bench-cccccccc"}},
        {"rewritten in place, longer",
         [&] { write_file(x + y + y + three); },
         {"bench-xxxxxxxx", "bench-yyyyyyyy", "bench-aaaaaaaa", "bench-bbbbbbbb",
          "bench-cccccccc"}},
        {"removed, then a new one",
         [&] {
             fs::remove(file());
             write_file(y + three);
         },
         {"bench-yyyyyyyy", "bench-aaaaaaaa", "bench-bbbbbbbb", "bench-cccccccc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(three);
        // This first list gives the archive a state to go stale; without it the second list would
        // be a plain cold read.
        ASSERT_EQ(list_velmora_benchmark_history(app(), archive_, std::nullopt)->total, 3u);
        c.change();
        const auto page = list_velmora_benchmark_history(app(), archive_, std::nullopt);
        ASSERT_TRUE(page) << page.error();
        EXPECT_EQ(ids_of(*page), c.ids);
        EXPECT_EQ(page->total, c.ids.size());
    }
}

TEST_F(HistoryArchive, ClearAsksFirstAndTakesNothingOnRefusal) {
    write_file(line_for("bench-aaaaaaaa") + "\n");
    dialogs_->will_confirm(false);
    // A refusal is reported as an error, not as a success that removed nothing.
    EXPECT_EQ(clear_velmora_benchmark_history(app(), archive_).error(),
              "Suppression de l'historique annulee.");
    EXPECT_TRUE(fs::exists(file()));
    // The text given with an interrupted dialog is carried to the end of the message, while a
    // missing window has a fixed message. In both cases the file must survive, since nobody agreed
    // to the removal.
    dialogs_->will_fail({DialogFailure::interrupted, "boucle arretee"});
    EXPECT_EQ(clear_velmora_benchmark_history(app(), archive_).error(),
              "Dialogue systeme Kelvanor interrompu : boucle arretee");
    dialogs_->will_fail({DialogFailure::no_window, {}});
    EXPECT_EQ(clear_velmora_benchmark_history(app(), archive_).error(),
              "Fenetre native Kelvanor indisponible.");
    EXPECT_TRUE(fs::exists(file()));

    dialogs_->will_confirm(true);
    const auto cleared = clear_velmora_benchmark_history(app(), archive_);
    ASSERT_TRUE(cleared) << cleared.error();
    EXPECT_EQ(cleared->total, 0u);
    EXPECT_FALSE(fs::exists(file()));
    // With no file left, an accepted clear still succeeds.
    dialogs_->will_confirm(true);
    EXPECT_TRUE(clear_velmora_benchmark_history(app(), archive_));

    // Two accepted, one refused and two failed: dialogs that failed are recorded too, and the
    // question is asked even when there is no file left to remove.
    ASSERT_EQ(dialogs_->confirms().size(), 5u);
    const ConfirmDialog asked = dialogs_->confirms()[0];
    EXPECT_EQ(asked.title, "Effacer les donnees locales ?");
    EXPECT_EQ(asked.message, "Effacer definitivement l'archive de benchmarks sur ce PC ?");
    EXPECT_EQ(asked.confirm_label, "Effacer definitivement");
    EXPECT_EQ(asked.cancel_label, "Annuler");
}

TEST_F(HistoryArchive, FolderAndFileFailuresHaveTheirTexts) {
    // A default handle has no application-data folder, so the call fails before any file is looked
    // at.
    const AppHandle no_folder{};
    EXPECT_TRUE(list_velmora_benchmark_history(no_folder, archive_, std::nullopt)
                    .error()
                    .starts_with("Dossier d'historique indisponible: "));
    // A folder where the file should be: it cannot be read as lines.
    fs::create_directories(file());
    EXPECT_TRUE(list_velmora_benchmark_history(app(), archive_, std::nullopt)
                    .error()
                    .starts_with("Historique illisible: "));
    // The import reads the file before it appends, so the failure carries the reading text and not
    // one about writing.
    EXPECT_TRUE(import_velmora_benchmark_history(app(), archive_, {entry_for("bench-aaaaaaaa")})
                    .error()
                    .starts_with("Historique illisible: "));
}

} // namespace
} // namespace kelvanor
