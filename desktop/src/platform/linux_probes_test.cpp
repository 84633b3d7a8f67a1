#include "platform/linux_probes.hpp"

#include "support/temp_app_dir.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

std::string le(std::uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// An SMBIOS memory device (type 17) of 0x22 bytes with its string set.
std::string memory_device(std::uint16_t size, std::uint8_t type, std::uint16_t speed,
                          std::uint16_t configured, std::uint32_t extended_size = 0) {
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
    static constexpr char kStrings[] = "DIMM 1\0BANK 0\0Kingston|X\0KF3200C16D4/16GX  \0";
    s += std::string(kStrings, sizeof kStrings); // the set ends with a second NUL
    return s;
}

TEST(SmbiosMemoryDevice, DecodesSizesSpeedsAndStrings) {
    EXPECT_EQ(memory_line_from_smbios(memory_device(16384, 26, 3200, 2933)),
              "17179869184|2933|3200|Kingston X|KF3200C16D4/16GX|DIMM 1|26");
    // 0x7FFF: the size is in the extended field, in MiB.
    EXPECT_EQ(memory_line_from_smbios(memory_device(0x7FFF, 34, 5600, 0, 65536))->substr(0, 12),
              "68719476736|");
    // Bit 15: KiB granularity. Unknown speeds stay empty.
    EXPECT_EQ(memory_line_from_smbios(memory_device(0x8000 | 512, 24, 0, 0xFFFF)),
              "524288|||Kingston X|KF3200C16D4/16GX|DIMM 1|24");
    EXPECT_EQ(memory_line_from_smbios(memory_device(0, 26, 3200, 3200)), std::nullopt);
    EXPECT_EQ(memory_line_from_smbios(memory_device(0xFFFF, 26, 3200, 3200)), std::nullopt);
    EXPECT_EQ(memory_line_from_smbios(std::string("\x11\x40\x00", 3)), std::nullopt);
    std::string wrong_type = memory_device(16384, 26, 1, 1);
    wrong_type[0] = 16;
    EXPECT_EQ(memory_line_from_smbios(wrong_type), std::nullopt);
}

TEST(SmbiosMemoryArray, ExtendedCapacityAndDevices) {
    std::string s(0x17, '\0');
    s[0] = 16;
    s[1] = 0x17;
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
    EXPECT_EQ(memory_lines_from_dmidecode(text),
              "17179869184|3000|3200|G.Skill|F4-3200C16-16GVK|DIMM_A1|26\n"
              "8589934592|||||DIMM_B1|");
    auto array = memory_array_from_dmidecode(
        "Physical Memory Array\n\tMaximum Capacity: 128 GB\n\tNumber Of Devices: 4\n");
    EXPECT_EQ(array.max_capacity_kib, 134217728u);
    EXPECT_EQ(array.devices, 4u);
}

TEST(SystemFactsText, OsVersionCpuAndMemory) {
    EXPECT_EQ(os_version_text("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                              "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
                              "6.1.0-18-amd64\n"),
              "Debian GNU/Linux 12 (6.1.0-18-amd64)");
    EXPECT_EQ(os_version_text("NAME=Arch Linux\n", "6.9.1"), "Arch Linux (6.9.1)");
    EXPECT_EQ(os_version_text("", "6.9.1\n"), "6.9.1");
    EXPECT_EQ(os_version_text("", ""), std::nullopt);

    const std::string cpuinfo =
        "processor\t: 0\nmodel name\t:   AMD Ryzen 7 5800X 8-Core Processor  "
        "\n\nprocessor\t: 1\nmodel name\t: AMD Ryzen 7\n";
    EXPECT_EQ(cpu_brand_from_cpuinfo(cpuinfo), "AMD Ryzen 7 5800X 8-Core Processor");
    EXPECT_EQ(logical_processors_from_cpuinfo(cpuinfo), 2u);
    EXPECT_EQ(cpu_brand_from_cpuinfo("processor : 0\nmodel name : \xff\xfe\n"), std::nullopt);
    EXPECT_EQ(cpu_brand_from_cpuinfo("processor : 0\nmodel name :   \n"), std::nullopt);
    EXPECT_EQ(total_memory_from_meminfo("MemFree: 1 kB\nMemTotal:       24682084 kB\n"),
              24682084ull * 1024);
    EXPECT_EQ(total_memory_from_meminfo("MemTotal: lots\n"), 0u);
}

TEST(TrimAndSplit, UnicodeWhiteSpace) {
    EXPECT_EQ(trim_white_space("\xC2\xA0 a b\xE2\x80\x83\n"), "a b");
    EXPECT_EQ(split_white_space(" a\t b\xE3\x80\x80"
                                "c "),
              (std::vector<std::string_view>{"a", "b", "c"}));
    EXPECT_EQ(split_text_lines("a\r\nb\n\nc"), (std::vector<std::string_view>{"a", "b", "", "c"}));
    EXPECT_EQ(split_text_lines("a\n"), (std::vector<std::string_view>{"a"}));
}

// A fixture machine: a root folder with /proc, /sys and /etc files, and
// fake tools on a private search path.
class FixtureMachine : public ::testing::Test {
  protected:
    FixtureMachine() {
        env_.root = dir_.root() / "root";
        env_.search_path = (dir_.root() / "bin").string();
        fs::create_directories(dir_.root() / "bin");
    }
    void file(const std::string& relative, const std::string& content) {
        test::write_text_file(env_.root / relative, content);
    }
    void tool(const std::string& name, const std::string& script) {
        const auto path = dir_.root() / "bin" / name;
        test::write_text_file(path, "#!/bin/sh\n" + script);
        fs::permissions(path, fs::perms::owner_all);
    }
    void pci(const std::string& slot, const std::string& cls, const std::string& vendor,
             const std::string& device) {
        const std::string dir = "sys/bus/pci/devices/" + slot + "/";
        file(dir + "class", cls + "\n");
        file(dir + "vendor", vendor + "\n");
        file(dir + "device", device + "\n");
        file(dir + "subsystem_vendor", "0x1043\n");
        file(dir + "subsystem_device", "0x8872\n");
        file(dir + "revision", "0xc8\n");
    }
    test::TempAppDir dir_;
    ProbeEnv env_;
};

TEST_F(FixtureMachine, SystemFactsFromTheRoot) {
    file("etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    file("proc/sys/kernel/osrelease", "6.1.0\n");
    file("proc/cpuinfo", "processor : 0\nmodel name : Test CPU\nprocessor : 1\n");
    file("proc/meminfo", "MemTotal: 33554432 kB\n");
    auto facts = read_system_facts(env_);
    EXPECT_EQ(facts.os_name, "Linux");
    EXPECT_EQ(facts.os_version, "Debian GNU/Linux 12 (6.1.0)");
    EXPECT_EQ(facts.cpu_name, "Test CPU");
    EXPECT_EQ(facts.cpu_cores, 2u);
    EXPECT_EQ(facts.total_memory_bytes, 32ull << 30);
    EXPECT_TRUE(root_free_bytes(env_).has_value());
}

TEST_F(FixtureMachine, MemoryFromRawEntriesElseDmidecodeElseNothing) {
    EXPECT_EQ(memory_module_lines(env_), std::nullopt);
    tool("dmidecode", "[ \"$1 $2\" = \"-t 17\" ] || exit 1\n"
                      "printf 'Memory Device\\n\\tSize: 8 GB\\n\\tType: DDR5\\n'\n");
    EXPECT_EQ(memory_module_lines(env_), "8589934592||||||34");
    file("sys/firmware/dmi/entries/17-0/raw", memory_device(16384, 26, 3200, 3200));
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

TEST_F(FixtureMachine, VideoControllersNamedByLspci) {
    EXPECT_EQ(video_controller_lines(env_), std::nullopt);
    pci("0000:00:02.0", "0x030000", "0x8086", "0x4680");
    pci("0000:03:00.0", "0x030000", "0x1002", "0x744c");
    pci("0000:04:00.0", "0x020000", "0x8086", "0x1533"); // a network card
    file("sys/bus/pci/devices/0000:03:00.0/mem_info_vram_total", "25753026560\n");
    fs::create_directories(env_.root / "sys/bus/pci/drivers/amdgpu");
    fs::create_directory_symlink("../../../bus/pci/drivers/amdgpu",
                                 env_.root / "sys/bus/pci/devices/0000:03:00.0/driver");
    file("sys/module/amdgpu/version", "6.3.6\n");
    // Without lspci the adapters keep their ids.
    EXPECT_EQ(video_controller_lines(env_), "Intel [8086:4680]|||"
                                            "|PCI\\VEN_8086&DEV_4680&SUBSYS_88721043&REV_C8|Intel\n"
                                            "AMD [1002:744c]|25753026560|6.3.6|"
                                            "|PCI\\VEN_1002&DEV_744C&SUBSYS_88721043&REV_C8|AMD");
    tool("lspci",
         "printf 'Slot:\\t0000:00:02.0\\nClass:\\tVGA compatible controller\\n"
         "Vendor:\\tIntel Corporation\\nDevice:\\tAlder Lake-S GT1 [UHD Graphics 770]\\n\\n"
         "Slot:\\t0000:03:00.0\\nVendor:\\tAdvanced Micro Devices, Inc. [AMD/ATI]\\n"
         "Device:\\tNavi 31 [Radeon RX 7900 XT/7900 XTX]\\n'\n");
    auto lines = video_controller_lines(env_);
    ASSERT_TRUE(lines);
    EXPECT_EQ(split_text_lines(*lines)[0].substr(0, 28), "Intel UHD Graphics 770||||PC");
    EXPECT_EQ(split_text_lines(*lines)[1].substr(0, 45),
              "AMD Radeon RX 7900 XT/7900 XTX|25753026560|6.");
}

} // namespace
} // namespace kelvanor
