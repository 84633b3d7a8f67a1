/*
 * Checks the type names, the two line parsers, the summary over modules and the JSON form. The
 * inputs are fixed strings passed straight to the parsers, so the results do not depend on the
 * hardware of the machine that runs the tests.
 */
#include "machine/memory_board_probes.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The codes without a name include gaps inside the list (22 and 25) and the one just past its end
// (36), so a lookup by range instead of by exact code would fail.
TEST(MemoryTypeNames, SmbiosTable) {
    const std::vector<std::pair<std::uint32_t, std::optional<std::string>>> table{
        {20, "DDR"},        {21, "DDR2"},      {24, "DDR3"},      {26, "DDR4"},
        {27, "LPDDR"},      {28, "LPDDR2"},    {29, "LPDDR3"},    {30, "LPDDR4"},
        {34, "DDR5"},       {35, "LPDDR5"},    {0, std::nullopt}, {25, std::nullopt},
        {22, std::nullopt}, {36, std::nullopt}};
    for (const auto& [code, name] : table)
        EXPECT_EQ(smbios_memory_type_name(code), name) << code;
}

TEST(MemoryModuleLine, Fields) {
    // 17179869184 is 16 times 2^30, hence 16 GiB.
    auto m = parse_memory_module_line("17179869184|5600|5600|Kingston|KF556C40-16|DIMM 1|34");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->size_gb, 16u);
    EXPECT_EQ(m->memory_type, "DDR5");
    EXPECT_EQ(m->configured_clock_mhz, 5600u);
    EXPECT_EQ(m->speed_mhz, 5600u);
    EXPECT_EQ(m->manufacturer, "Kingston");
    EXPECT_EQ(m->part_number, "KF556C40-16");
    EXPECT_EQ(m->slot, "DIMM 1");

    // A quarter of a GiB rounds to zero and is refused like a capacity of 0; blank text and a
    // capacity that is not a number are refused too.
    EXPECT_FALSE(parse_memory_module_line("268435456|1|1|a|b|c|26"));
    EXPECT_FALSE(parse_memory_module_line("0|1|1|a|b|c|26"));
    EXPECT_FALSE(parse_memory_module_line("  "));
    EXPECT_FALSE(parse_memory_module_line("x|1"));
    // Exactly half a GiB is still accepted and rounds up to 1.
    EXPECT_EQ(parse_memory_module_line("536870912")->size_gb, 1u);
    // Zero, an unlisted code and a word all leave the type empty without losing the module.
    for (const char* code : {"0", "25", "abc"})
        EXPECT_EQ(parse_memory_module_line(std::string("8589934592|||||s|") + code)->memory_type,
                  std::nullopt);
    // The word "Unknown" in a text field counts as no value, even with spaces around it.
    EXPECT_EQ(parse_memory_module_line("8589934592||| Unknown ||x|26")->manufacturer, std::nullopt);

    auto alone = parse_memory_module_line("8589934592");
    ASSERT_TRUE(alone);
    EXPECT_EQ(*alone, (MemoryModule{8, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt}));
}

TEST(MemoryProbe, AggregatesModulesOrFallsBack) {
    auto fallback = memory_probe_from_lines(std::nullopt, 31);
    EXPECT_EQ(fallback.total_gb, 31u);
    EXPECT_EQ(fallback.confidence, "capacity_only");
    EXPECT_EQ(fallback.channel_mode, "unknown");
    EXPECT_EQ(fallback.source, "sysinfo");
    EXPECT_EQ(fallback.source.size(), 7u);
    // Comparing whole probes shows that unusable lines leave no trace in any member.
    EXPECT_EQ(memory_probe_from_lines("0|1\nnope\n", 16),
              memory_probe_from_lines(std::nullopt, 16));

    // The second module has an empty type and the first line ends in \r\n. The lowest configured
    // clock comes from the second module and the lowest speed from the first.
    auto two = memory_probe_from_lines("17179869184|3200|3200|A|P|DIMM 1|26\r\n"
                                       "17179869184|2933|3600|A|P|DIMM 2|\n",
                                       64);
    EXPECT_EQ(two.total_gb, 64u); // the system total, not the module sum
    EXPECT_EQ(two.module_count, 2u);
    EXPECT_EQ(two.memory_type, "DDR4");
    EXPECT_EQ(two.configured_clock_mhz, 2933u);
    EXPECT_EQ(two.speed_mhz, 3200u);
    EXPECT_EQ(two.channel_mode, "multiple_modules_detected");
    EXPECT_EQ(two.confidence, "module_layout_only");
    EXPECT_EQ(two.source, "win32_physical_memory");

    // Two different types must not be reduced to one of them.
    auto mixed = memory_probe_from_lines("8589934592||||||26\n8589934592||||||34", 16);
    EXPECT_EQ(mixed.memory_type, std::nullopt);
    auto one = memory_probe_from_lines("8589934592||||||34", 8);
    EXPECT_EQ(one.channel_mode, "single_module_detected");

    const json value = memory_probe_to_value(two);
    // The keys come out sorted, not in the order the code writes them, where total_gb is first.
    EXPECT_EQ(value.begin().key(), "channel_mode");
    // An unknown type is present as null, so each module object keeps its seven keys.
    EXPECT_EQ(value["modules"][1]["memory_type"], nullptr);
    EXPECT_EQ(value["modules"][0].size(), 7u);
}

TEST(MotherboardProbe, BoardLine) {
    // Blank lines before the board line are skipped and the line after it is not read.
    auto board =
        motherboard_probe_from_text("\n  \nASUSTeK COMPUTER INC.|PRIME B550-PLUS|Rev X.0x|2803|"
                                    "134217728|4\nignored|line");
    EXPECT_EQ(board.manufacturer, "ASUSTeK COMPUTER INC.");
    EXPECT_EQ(board.product, "PRIME B550-PLUS");
    EXPECT_EQ(board.version, "Rev X.0x");
    EXPECT_EQ(board.bios_version, "2803");
    EXPECT_EQ(board.max_memory_gb, 128u);
    EXPECT_EQ(board.memory_slots, 4u);
    EXPECT_EQ(board.source, "win32_baseboard");

    auto msi = motherboard_probe_from_text("MSI");
    EXPECT_EQ(msi, (MotherboardProbe{"MSI", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, "win32_baseboard"}));
    // The largest 64-bit KiB count would wrap when multiplied by 1024; the result must stop at the
    // 32-bit maximum instead.
    EXPECT_EQ(motherboard_probe_from_text("a|b|c|d|18446744073709551615|x").max_memory_gb,
              4294967295u);
    EXPECT_EQ(motherboard_probe_from_text(std::nullopt).source, "not_detected");
    // Text of blank lines only must look the same as no text, with the default source.
    EXPECT_EQ(motherboard_probe_from_text(" \n ").source, "not_detected");
    EXPECT_EQ(motherboard_probe_to_value(msi).size(), 7u);
}

} // namespace
} // namespace kelvanor
