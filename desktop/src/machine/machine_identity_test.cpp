#include "machine/machine_identity.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(MachineKey, FixedByteStream) {
    EXPECT_EQ(machine_key({"Windows", "11 (26100)", std::nullopt, std::nullopt, 16, std::nullopt}),
              "local-072b19313b2f44b2");
    EXPECT_EQ(machine_key({"Windows", "10 (19045)", "AMD Ryzen 7 5800X 8-Core Processor",
                           "NVIDIA GeForce RTX 3060", 32, 12}),
              "local-0adc943af425d289");
    // A VRAM that becomes known gives a new key.
    EXPECT_NE(machine_key({"Linux", "x", std::nullopt, std::nullopt, 16, std::nullopt}),
              machine_key({"Linux", "x", std::nullopt, std::nullopt, 16, 0}));
}

TEST(DisplayName, CpuGpuOrDefault) {
    EXPECT_EQ(machine_display_name("CPU", "GPU"), "CPU / GPU");
    EXPECT_EQ(machine_display_name(std::nullopt, "GPU"), "GPU");
    EXPECT_EQ(machine_display_name("CPU", std::nullopt), "CPU");
    EXPECT_EQ(machine_display_name(std::nullopt, std::nullopt), "Machine IA locale");
}

TEST(UnifiedMemory, MarkerMemoryAndVram) {
    const std::string apu = "AMD Ryzen AI Max+ 395 w/ Radeon 8060S";
    EXPECT_TRUE(unified_memory(apu, std::nullopt, 64, std::nullopt));
    EXPECT_FALSE(unified_memory(apu, std::nullopt, 64, 24));
    EXPECT_FALSE(unified_memory(apu, std::nullopt, 31, std::nullopt));
    EXPECT_TRUE(unified_memory(std::nullopt, "AMD Radeon 8050S", 32, 16));
    EXPECT_FALSE(unified_memory(std::nullopt, std::nullopt, 128, std::nullopt));
}

} // namespace
} // namespace kelvanor
