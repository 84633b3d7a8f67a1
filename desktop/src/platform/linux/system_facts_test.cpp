/*
 * Feeds the pure parsers literal file contents, including broken ones, then runs read_system_facts
 * once over a fixture root to check that each file reaches its parser.
 */
#include "platform/linux/system_facts.hpp"

#include "platform/linux/probe_test_support.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(SystemFactsText, OsVersionCpuAndMemory) {
    // PRETTY_NAME is passed over because only the exact keys NAME and VERSION_ID count.
    EXPECT_EQ(os_version_text("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                              "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
                              "6.1.0-18-amd64\n"),
              "Debian GNU/Linux 12 (6.1.0-18-amd64)");
    EXPECT_EQ(os_version_text("NAME=Arch Linux\n", "6.9.1"), "Arch Linux (6.9.1)");
    // With one half missing, the other stands alone without parentheses.
    EXPECT_EQ(os_version_text("", "6.9.1\n"), "6.9.1");
    EXPECT_EQ(os_version_text("", ""), std::nullopt);

    const std::string cpuinfo =
        "processor\t: 0\nmodel name\t:   AMD Ryzen 7 5800X 8-Core Processor  "
        "\n\nprocessor\t: 1\nmodel name\t: AMD Ryzen 7\n";
    // Two processors are counted, but the brand comes from the first, with its outer blanks
    // trimmed.
    EXPECT_EQ(cpu_brand_from_cpuinfo(cpuinfo), "AMD Ryzen 7 5800X 8-Core Processor");
    EXPECT_EQ(logical_processors_from_cpuinfo(cpuinfo), 2u);
    // Bytes that are not UTF-8 give no brand at all, not a repaired one.
    EXPECT_EQ(cpu_brand_from_cpuinfo("processor : 0\nmodel name : \xff\xfe\n"), std::nullopt);
    EXPECT_EQ(cpu_brand_from_cpuinfo("processor : 0\nmodel name :   \n"), std::nullopt);
    EXPECT_EQ(total_memory_from_meminfo("MemFree: 1 kB\nMemTotal:       24682084 kB\n"),
              24682084ull * 1024);
    EXPECT_EQ(total_memory_from_meminfo("MemTotal: lots\n"), 0u);
}

using test::FixtureMachine;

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
    // 33554432 KiB times 1024 is 32 GiB.
    EXPECT_EQ(facts.total_memory_bytes, 32ull << 30);
    EXPECT_TRUE(root_free_bytes(env_).has_value());
}

} // namespace
} // namespace kelvanor
