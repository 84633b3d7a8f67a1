/*
 * Pins the rules that turn adapter names, memory figures and free hardware text into scores,
 * vendors, tiers and sizes, and then the choice of one primary adapter that builds on them. The
 * first tests feed single values to the classification functions from tables of input and expected
 * result. The last two feed whole controller lines to primary_gpu_from_controller_lines, so a
 * changed score or cleaning rule can show up in both groups. The tests share no state and don't
 * depend on their order.
 */
#include "machine/gpu_classification.hpp"
#include "machine/gpu_probe.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The primary-adapter choice adds up to 32 points for memory to this score, so the gaps between
// rows matter. Intel UHD at 22 can reach 54 at most and stays below a GeForce GT 710, which has 80
// even with no known memory.
TEST(GpuAdapterScore, KeywordTable) {
    struct Case {
        const char* name;
        int score;
    };
    const std::vector<Case> cases{
        {"NVIDIA GeForce RTX 4090", 92},
        {"NVIDIA GeForce RTX 4070 Ti SUPER", 94},
        {"NVIDIA GeForce GTX 1660", 86},
        {"AMD Radeon RX 6800", 66},
        {"AMD Radeon(TM) Graphics", 52},
        {"Intel(R) Arc(TM) A770 Graphics", 38},
        {"Intel(R) Iris(R) Xe Graphics", 22},
        {"Intel(R) UHD Graphics 770", 22},
        {"GeForce GT 710", 80},
        {"Matrox G200eR2", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gpu_adapter_score(c.name), c.score) << c.name;
}

// A known vendor can still have an unknown tier, as the GTX 1080 Ti shows. The GT 710 row shows
// that GeForce without NVIDIA in the name gives no vendor.
TEST(GpuNameRules, VendorTierAndIgnoredAdapters) {
    struct Case {
        const char* name;
        const char* vendor;
        const char* tier;
    };
    const std::vector<Case> cases{
        {"NVIDIA GeForce RTX 3060 Ti", "NVIDIA", "entry-local-ai"},
        {"NVIDIA GeForce GTX 1080 Ti", "NVIDIA", "unknown"},
        {"AMD Radeon RX 7900 XTX", "AMD", "unknown"},
        {"AMD Radeon 8060S Graphics", "AMD", "unified-memory"},
        {"Intel Arc A770", "Intel", "unknown"},
        {"GeForce GT 710", "Unknown", "unknown"},
        {"Apple M2", "Apple", "unified-memory"},
        // A quirk the service may rely on: "m4" inside a Quadro name.
        {"NVIDIA Quadro M4000", "NVIDIA", "unified-memory"},
        {"NVIDIA GeForce RTX 5090", "NVIDIA", "high-end"},
        {"NVIDIA GeForce RTX 4080 SUPER", "NVIDIA", "performance"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gpu_vendor_from_name(c.name), c.vendor) << c.name;
        EXPECT_EQ(gpu_ai_tier(c.name), c.tier) << c.name;
    }
    for (const char* ignored : {"Name", "NAME", "Microsoft Basic Display Adapter", "VMware SVGA 3D",
                                "Parsec Virtual Display Adapter"})
        EXPECT_TRUE(is_ignored_display_adapter(ignored)) << ignored;
    EXPECT_FALSE(is_ignored_display_adapter("NVIDIA GeForce RTX 3060"));
}

// An absent size and a size of zero are different results. 268435456 bytes is 256 MiB, which
// rounds to 0 GiB but still counts as an estimate, while the text "0" gives no size. 4293918720
// bytes is 4095 MiB, just below what 32 bits can hold, so no size is given for it.
TEST(VramFromAdapterRam, ConfidenceBands) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> gb;
        const char* confidence;
    };
    const std::vector<Case> cases{
        {"0", std::nullopt, "not_reported"},
        {"-1", std::nullopt, "not_reported"},
        {"abc", std::nullopt, "not_reported"},
        {"", std::nullopt, "not_reported"},
        {"+2147483648", 2, "estimated_win32_adapter_ram"},
        {"4293918720", std::nullopt, "unknown_win32_32bit_limit"},
        {"8589934592", 8, "reported_nonstandard_64bit"},
        {"268435456", 0, "estimated_win32_adapter_ram"},
    };
    for (const auto& c : cases) {
        auto m = vram_from_adapter_ram(c.text);
        EXPECT_EQ(m.vram_gb, c.gb) << c.text;
        EXPECT_EQ(m.confidence, c.confidence) << c.text;
    }
}

// Placeholders and blank values must come back as absent, so that they don't reach the scan as if
// they were facts. 4294967296 is one more than 32 bits hold and is refused rather than wrapped to
// 0.
TEST(HardwareText, CleaningAndNumbers) {
    EXPECT_EQ(clean_hardware_text("  N/A "), std::nullopt);
    EXPECT_EQ(clean_hardware_text("To Be Filled By O.E.M."), std::nullopt);
    EXPECT_EQ(clean_hardware_text("[Not Supported]"), std::nullopt);
    EXPECT_EQ(clean_hardware_text(" Dell Inc. "), "Dell Inc.");
    EXPECT_EQ(hardware_text_to_u32("+16"), 16u);
    EXPECT_EQ(hardware_text_to_u32("4294967296"), std::nullopt);
    EXPECT_EQ(hardware_text_to_u32("+"), std::nullopt);
    EXPECT_EQ(hardware_text_to_u32("1 6"), std::nullopt);
    EXPECT_EQ(hardware_text_to_f64(" 45.5 "), 45.5);
    EXPECT_EQ(hardware_text_to_f64("[N/A]"), std::nullopt);
    EXPECT_EQ(hardware_text_to_f64("inf"), std::nullopt);
}

TEST(GibRounding, HalvesAwayFromZeroAndClamped) {
    constexpr std::uint64_t gib = 1ull << 30;
    EXPECT_EQ(bytes_to_gib(gib * 63 / 2), 32u);     // 31.5 GiB
    EXPECT_EQ(bytes_to_gib(gib * 3149 / 100), 31u); // 31.49 GiB
    EXPECT_EQ(bytes_to_gib(536870912), 1u);
    EXPECT_EQ(bytes_to_gib(536870911), 0u);
    // This is about 2^34 GiB, more than the 32-bit result can hold, so it stops at the largest
    // value instead of wrapping.
    EXPECT_EQ(bytes_to_gib(UINT64_MAX), 4294967295u);
    EXPECT_EQ(mib_to_gib(12288), 12u);
    // 11776 MiB is 11.5 GiB, so the MiB path must round a half up just as the byte path does.
    EXPECT_EQ(mib_to_gib(11264 + 512), 12u);
}

// Display-controller lines as the probe layer writes them:
// name|memory bytes|driver version|driver date|device id|provider.
TEST(PrimaryGpu, ClassifiesTheChosenAdapter) {
    struct Case {
        const char* lines;
        std::optional<std::string> name;
        std::optional<std::string> vendor;
        std::optional<std::string> category;
        std::optional<std::uint32_t> vram;
    };
    // In the last row the RTX 4070 reports a size at the 32-bit limit and so gets no memory
    // points, yet it still beats the Intel adapter, which scores 22 + 1 = 23. Rows with fewer than
    // six fields are valid input.
    const std::vector<Case> cases{
        {"NVIDIA GeForce RTX 3060|12884901888|550.54|2024-03-01|PCI\\VEN_10DE|NVIDIA",
         "NVIDIA GeForce RTX 3060", "NVIDIA", "entry-local-ai", 12},
        {"NVIDIA GeForce GTX 1080 Ti|11811160064||||NVIDIA", "NVIDIA GeForce GTX 1080 Ti", "NVIDIA",
         "unknown", 11},
        {"Intel UHD Graphics 770|1073741824\nAMD Radeon RX 7900 XTX|25769803776|||",
         "AMD Radeon RX 7900 XTX", "AMD", "unknown", 24},
        {"Intel Arc A770|17179869184", "Intel Arc A770", "Intel", "unknown", 16},
        {"AMD Radeon 8060S Graphics", "AMD Radeon 8060S Graphics", "AMD", "unified-memory",
         std::nullopt},
        {"Intel(R) UHD Graphics 770|1073741824\nNVIDIA GeForce RTX 4070|4293918720",
         "NVIDIA GeForce RTX 4070", "NVIDIA", "performance", std::nullopt},
    };
    for (const auto& c : cases) {
        auto p = primary_gpu_from_controller_lines(c.lines);
        // Stops the whole test when no adapter is found, because the checks below dereference the
        // result.
        ASSERT_TRUE(p) << c.lines;
        EXPECT_EQ(p->name, c.name) << c.lines;
        EXPECT_EQ(p->vendor, c.vendor) << c.lines;
        EXPECT_EQ(p->category, c.category) << c.lines;
        EXPECT_EQ(p->vram_gb, c.vram) << c.lines;
        EXPECT_EQ(p->source, "powershell-win32-videocontroller");
    }
    // No usable adapter at all.
    EXPECT_FALSE(primary_gpu_from_controller_lines("Microsoft Basic Display Adapter|0\nName|x"));
    // Blank lines are skipped, and a line with memory but an empty name isn't usable either.
    EXPECT_FALSE(primary_gpu_from_controller_lines("\n  \n|123"));
}

// Both lines have the same name and 2 GiB, hence the same score, and "dev2" proves that the second
// one won. The byte-order mark must come off the first name, or the two names would differ.
TEST(PrimaryGpu, EqualScoresGoToTheLaterLineAndFieldsAreCleaned) {
    auto p = primary_gpu_from_controller_lines(
        "\xEF\xBB\xBFGPU A|2147483648|1.0|2024-01-01|dev1|Vendor\n"
        "GPU A|2147483648|2.0|unknown|dev2| \n");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->driver_version, "2.0");
    EXPECT_EQ(p->driver_date, std::nullopt);
    EXPECT_EQ(p->pnp_device_id, "dev2");
    EXPECT_EQ(p->driver_provider, std::nullopt);

    auto bare = primary_gpu_from_controller_lines("Some Adapter");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->vram_confidence, "not_reported");
    EXPECT_EQ(bare->driver_version, std::nullopt);
}

} // namespace
} // namespace kelvanor
