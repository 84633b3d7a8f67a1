/*
 * Pins the refusal text for each kind of wrong pick, and the smallest and largest sizes that still
 * pass. The folders are plain lists of entries given to check_final_folder_entries, so nothing is
 * created on disk. Most cases start from the valid game() and are bent by adding or removing
 * entries. The messages are compared whole, so a changed word, separator or order of names fails a
 * case.
 */
#include "tolvenar_stack_arena/stack_final_folder_check.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Only the size of game.js varies; the other two sizes stay within their bounds, so a refusal can
// be blamed on that one file.
std::vector<FinalFolderEntry> game(std::uint64_t js = 5000) {
    return {{"index.html", true, 2000}, {"styles.css", true, 1500}, {"game.js", true, js}};
}

TEST(FinalFolderCheck, EachWrongPickIsNamed) {
    // Entries come by value in both helpers, so each case edits its own copy and the calls can be
    // nested.
    auto with = [](std::vector<FinalFolderEntry> entries, FinalFolderEntry more) {
        entries.push_back(std::move(more));
        return entries;
    };
    auto without = [](std::vector<FinalFolderEntry> entries, const std::string& name) {
        std::erase_if(entries, [&](const auto& e) { return e.name == name; });
        return entries;
    };
    const std::string expected = "index.html, styles.css et game.js.";
    // Among the values pinned: 600 * 1024 bytes is told as 600 Ko, and a fourth extra name is
    // replaced by an ellipsis after a, b and c.
    const struct {
        const char* name;
        std::vector<FinalFolderEntry> entries;
        std::string problem;
    } cases[] = {
        {"two files missing", without(without(game(), "styles.css"), "game.js"),
         "Dossier final non conforme: il manque styles.css et game.js. Choisis le dossier qui "
         "contient " +
             expected},
        {"an empty folder",
         {},
         "Dossier final non conforme: il manque index.html, styles.css et game.js. Choisis le "
         "dossier qui contient " +
             expected},
        {"a README and a link beside the three",
         with(with(game(), {"README.md", true, 10}), {"lien", false, 12}),
         "Dossier final non conforme: README.md et lien en trop; il ne doit contenir que " +
             expected},
        {"a game.js of 600 KB", game(600 * 1024),
         "Dossier final non conforme: game.js fait 600 Ko, au-dela des 320 Ko admis."},
        {"a starter-sized styles.css",
         {{"index.html", true, 2000}, {"styles.css", true, 120}, {"game.js", true, 5000}},
         "Dossier final non conforme: styles.css fait 120 octets, en deca des 500 octets "
         "attendus."},
        {"a link named game.js", with(without(game(), "game.js"), {"game.js", false, 20}),
         "Dossier final non conforme: game.js n'est pas un fichier ordinaire (lien, dossier ou "
         "autre)."},
        {"a name with a line break", with(game(), {std::string("notes\n.txt"), true, 1}),
         "Dossier final non conforme: notes?.txt en trop; il ne doit contenir que " + expected},
        {"a name that is no UTF-8", with(game(), {std::string("\xff\xfe"), true, 1}),
         "Dossier final non conforme: un nom illisible en trop; il ne doit contenir que " +
             expected},
        {"four extra names",
         with(with(with(with(game(), {"a", true, 1}), {"b", true, 1}), {"c", true, 1}),
              {"d", true, 1}),
         "Dossier final non conforme: a, b, c... en trop; il ne doit contenir que " + expected},
    };
    for (const auto& c : cases) {
        // The error is read only on a refusal; a pick let through shows up as "(accepted)" against
        // the expected words.
        const auto checked = check_final_folder_entries(c.entries);
        EXPECT_EQ(checked ? std::string("(accepted)") : checked.error(), c.problem) << c.name;
    }
}

TEST(FinalFolderCheck, TheGameAtItsBoundsPasses) {
    // Both bounds are inclusive, and the second list puts game.js first because the order of
    // entries must not matter.
    const std::vector<FinalFolderEntry> smallest = {
        {"index.html", true, 400}, {"styles.css", true, 500}, {"game.js", true, 1200}};
    const std::vector<FinalFolderEntry> largest = {
        {"game.js", true, 327680}, {"styles.css", true, 131072}, {"index.html", true, 65536}};
    EXPECT_TRUE(check_final_folder_entries(smallest));
    EXPECT_TRUE(check_final_folder_entries(largest));
    // One byte above the 320 * 1024 = 327680 admitted for game.js.
    EXPECT_FALSE(check_final_folder_entries(game(327681)));
}

} // namespace
} // namespace kelvanor
