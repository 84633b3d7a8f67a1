/*
 * Builds SMBIOS structures byte by byte and dmidecode text by hand, then compares what the readers
 * make of them with exact "|" lines and numbers. The plain tests call the pure readers directly.
 * The FixtureMachine tests set up files and a small dmidecode script and go through env_, so they
 * also cover which source wins and what comes out when there is none.
 */
#include "platform/linux/smbios.hpp"

#include "platform/linux/probe_test_support.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Lowest byte first, the order in which SMBIOS stores numbers: le(3200, 2) gives 0x80 then 0x0C.
std::string le(std::uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// An SMBIOS memory device (type 17) of 0x22 bytes with its string set.
std::string memory_device(std::uint16_t size, std::uint8_t type, std::uint16_t speed,
                          std::uint16_t configured, std::uint32_t extended_size = 0) {
    // A length of 0x22 ends right after the configured speed at 0x20, so the extended speed fields
    // at 0x54 and 0x58 are out of range for this entry.
    std::string s(0x22, '\0');
    s[0] = 17;
    s[1] = 0x22;
    s.replace(0x0C, 2, le(size, 2));
    s[0x0E] = 0x09; // DIMM
    s[0x10] = 1;    // locator
    s[0x11] = 2;    // bank
    s[0x12] = static_cast<char>(type);
    s.replace(0x15, 2, le(speed, 2));
    s[0x17] = 3; // manufacturer
    s[0x1A] = 4; // part number
    s.replace(0x1C, 4, le(extended_size, 4));
    s.replace(0x20, 2, le(configured, 2));
    // The string indexes set above count from 1. The bar in the third string and the blanks ending
    // the fourth check that text is cleaned before it becomes a column.
    static constexpr char kStrings[] = "DIMM 1\0BANK 0\0Kingston|X\0KF3200C16D4/16GX  \0";
    s += std::string(kStrings, sizeof kStrings); // the set ends with a second NUL
    return s;
}

TEST(SmbiosMemoryDevice, DecodesSizesSpeedsAndStrings) {
    // Bit 15 of 16384 is clear, so the size counts MiB: 16384 << 20 = 17179869184. The configured
    // speed comes out before the rated one.
    EXPECT_EQ(memory_line_from_smbios(memory_device(16384, 26, 3200, 2933)),
              "17179869184|2933|3200|Kingston X|KF3200C16D4/16GX|DIMM 1|26");
    // 0x7FFF: the size is in the extended field, in MiB.
    EXPECT_EQ(memory_line_from_smbios(memory_device(0x7FFF, 34, 5600, 0, 65536))->substr(0, 12),
              "68719476736|");
    // Bit 15: KiB granularity. Unknown speeds stay empty.
    EXPECT_EQ(memory_line_from_smbios(memory_device(0x8000 | 512, 24, 0, 0xFFFF)),
              "524288|||Kingston X|KF3200C16D4/16GX|DIMM 1|24");
    // Size 0 is an empty slot and 0xFFFF an unknown size; neither gives a line.
    EXPECT_EQ(memory_line_from_smbios(memory_device(0, 26, 3200, 3200)), std::nullopt);
    EXPECT_EQ(memory_line_from_smbios(memory_device(0xFFFF, 26, 3200, 3200)), std::nullopt);
    // Three bytes cannot hold the four-byte header, so the entry is refused whatever its length
    // byte says.
    EXPECT_EQ(memory_line_from_smbios(std::string("\x11\x40\x00", 3)), std::nullopt);
    std::string wrong_type = memory_device(16384, 26, 1, 1);
    wrong_type[0] = 16;
    EXPECT_EQ(memory_line_from_smbios(wrong_type), std::nullopt);
}

TEST(SmbiosMemoryArray, ExtendedCapacityAndDevices) {
    std::string s(0x17, '\0');
    s[0] = 16;
    s[1] = 0x17;
    // This value sends the reader to the 8-byte capacity at 0x0F, which is in bytes: 128 << 30
    // becomes 134217728 KiB. Length 0x17 just covers that field, as 0x0F + 8 = 0x17.
    s.replace(0x07, 4, le(0x80000000u, 4));
    s.replace(0x0D, 2, le(4, 2));
    s.replace(0x0F, 8, le(128ull << 30, 8));
    s += std::string("\0\0", 2);
    auto facts = memory_array_from_smbios(s);
    EXPECT_EQ(facts.max_capacity_kib, 134217728u);
    EXPECT_EQ(facts.devices, 4u);
}

TEST(Dmidecode, MemoryDevicesAndArray) {
    const std::string text = "# dmidecode 3.4\nHandle 0x0040, DMI type 17, 92 bytes\n"
                             "Memory Device\n\tSize: 16 GB\n\tForm Factor: DIMM\n"
                             "\tLocator: DIMM_A1\n\tType: DDR4\n\tSpeed: 3200 MT/s\n"
                             "\tManufacturer: G.Skill\n\tPart Number: F4-3200C16-16GVK\n"
                             "\tConfigured Memory Speed: 3000 MT/s\n\n"
                             "Handle 0x0041, DMI type 17, 92 bytes\nMemory Device\n"
                             "\tSize: No Module Installed\n\tType: Unknown\n\n"
                             "Memory Device\n\tSize: 8192 MB\n\tType: Unknown\n"
                             "\tSpeed: Unknown\n\tLocator: DIMM_B1\n";
    // The second block has no numeric size and is dropped. The third keeps its line, with
    // "Unknown" speed and type turned into empty columns.
    EXPECT_EQ(memory_lines_from_dmidecode(text),
              "17179869184|3000|3200|G.Skill|F4-3200C16-16GVK|DIMM_A1|26\n"
              "8589934592|||||DIMM_B1|");
    auto array = memory_array_from_dmidecode(
        "Physical Memory Array\n\tMaximum Capacity: 128 GB\n\tNumber Of Devices: 4\n");
    EXPECT_EQ(array.max_capacity_kib, 134217728u);
    EXPECT_EQ(array.devices, 4u);
}

using test::FixtureMachine;

TEST_F(FixtureMachine, MemoryFromRawEntriesElseDmidecodeElseNothing) {
    EXPECT_EQ(memory_module_lines(env_), std::nullopt);
    // The script fails for other arguments, so the result also proves which ones were passed.
    tool("dmidecode", "[ \"$1 $2\" = \"-t 17\" ] || exit 1\n"
                      "printf 'Memory Device\\n\\tSize: 8 GB\\n\\tType: DDR5\\n'\n");
    EXPECT_EQ(memory_module_lines(env_), "8589934592||||||34");
    file("sys/firmware/dmi/entries/17-0/raw", memory_device(16384, 26, 3200, 3200));
    // An empty slot between two modules gives no line but must not end the scan before instance 2.
    file("sys/firmware/dmi/entries/17-1/raw", memory_device(0, 26, 3200, 3200));
    file("sys/firmware/dmi/entries/17-2/raw", memory_device(8192, 26, 3200, 3200));
    EXPECT_EQ(memory_module_lines(env_),
              "17179869184|3200|3200|Kingston X|KF3200C16D4/16GX|DIMM 1|26\n"
              "8589934592|3200|3200|Kingston X|KF3200C16D4/16GX|DIMM 1|26");
}

TEST_F(FixtureMachine, BoardLine) {
    EXPECT_EQ(motherboard_line(env_), std::nullopt);
    file("sys/class/dmi/id/board_vendor", "ASUSTeK COMPUTER INC.\n");
    file("sys/class/dmi/id/board_name", "PRIME B550-PLUS\n");
    file("sys/class/dmi/id/bios_version", "2803\n");
    EXPECT_EQ(motherboard_line(env_), "ASUSTeK COMPUTER INC.|PRIME B550-PLUS||2803||");
}

} // namespace
} // namespace kelvanor
