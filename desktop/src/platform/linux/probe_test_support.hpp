#pragma once
// A fixture machine for the Linux readers' tests: a root folder with /proc,
// /sys and /etc files, and fake tools on a private search path.
#include "platform/probe_env.hpp"
#include "support/temp_app_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace kelvanor::test {

class FixtureMachine : public ::testing::Test {
  protected:
    FixtureMachine() {
        env_.root = dir_.root() / "root";
        env_.search_path = (dir_.root() / "bin").string();
        std::filesystem::create_directories(dir_.root() / "bin");
    }
    void file(const std::string& relative, const std::string& content) {
        write_text_file(env_.root / relative, content);
    }
    void tool(const std::string& name, const std::string& script) {
        const auto path = dir_.root() / "bin" / name;
        write_text_file(path, "#!/bin/sh\n" + script);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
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
    TempAppDir dir_;
    ProbeEnv env_;
};

} // namespace kelvanor::test
