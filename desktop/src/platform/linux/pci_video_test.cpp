/*
 * Runs the controller listing against a made-up sysfs tree, first without lspci and then with a
 * fake one, to show that names change while the devices stay the same.
 */
#include "platform/linux/pci_video.hpp"

#include "core/plain_text.hpp"
#include "platform/linux/probe_test_support.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::FixtureMachine;

TEST_F(FixtureMachine, VideoControllersNamedByLspci) {
    // No PCI folder exists yet, so this covers the failed directory iteration.
    EXPECT_EQ(video_controller_lines(env_), std::nullopt);
    pci("0000:00:02.0", "0x030000", "0x8086", "0x4680");
    pci("0000:03:00.0", "0x030000", "0x1002", "0x744c");
    pci("0000:04:00.0", "0x020000", "0x8086", "0x1533"); // a network card
    file("sys/bus/pci/devices/0000:03:00.0/mem_info_vram_total", "25753026560\n");
    fs::create_directories(env_.root / "sys/bus/pci/drivers/amdgpu");
    // The reader takes just the last name of the link's target, so the target need not resolve.
    fs::create_directory_symlink("../../../bus/pci/drivers/amdgpu",
                                 env_.root / "sys/bus/pci/devices/0000:03:00.0/driver");
    file("sys/module/amdgpu/version", "6.3.6\n");
    // Without lspci the adapters keep their ids.
    EXPECT_EQ(video_controller_lines(env_), "Intel [8086:4680]|||"
                                            "|PCI\\VEN_8086&DEV_4680&SUBSYS_88721043&REV_C8|Intel\n"
                                            "AMD [1002:744c]|25753026560|6.3.6|"
                                            "|PCI\\VEN_1002&DEV_744C&SUBSYS_88721043&REV_C8|AMD");
    // Created only now, so that the call above ran without names. The second record has no blank
    // line after it, which exercises the flush at the end of the text.
    tool("lspci",
         "printf 'Slot:\\t0000:00:02.0\\nClass:\\tVGA compatible controller\\n"
         "Vendor:\\tIntel Corporation\\nDevice:\\tAlder Lake-S GT1 [UHD Graphics 770]\\n\\n"
         "Slot:\\t0000:03:00.0\\nVendor:\\tAdvanced Micro Devices, Inc. [AMD/ATI]\\n"
         "Device:\\tNavi 31 [Radeon RX 7900 XT/7900 XTX]\\n'\n");
    auto lines = video_controller_lines(env_);
    ASSERT_TRUE(lines);
    // These prefixes stop early in the device path or driver version, as the full lines were
    // compared above.
    EXPECT_EQ(split_text_lines(*lines)[0].substr(0, 28), "Intel UHD Graphics 770||||PC");
    EXPECT_EQ(split_text_lines(*lines)[1].substr(0, 45),
              "AMD Radeon RX 7900 XT/7900 XTX|25753026560|6.");
}

} // namespace
} // namespace kelvanor
