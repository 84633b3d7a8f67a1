#pragma once
// The identity of the running build, fixed when the program was built.
#include <string>

namespace kelvanor {

struct AppBuildInfo {
    std::string app_version;
    std::string channel;
    std::string build_id;      // UTC time of the build, YYYYMMDDHHMMSS
    std::string source_commit; // 40 lower-case hex digits
    std::string target_os;     // the platform the program runs on: "linux"
    std::string target_arch;   // the processor it was compiled for, e.g. "x86_64"
};

const AppBuildInfo& app_build_info();

} // namespace kelvanor
