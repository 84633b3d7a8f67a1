/*
 * Gathers the build's identity from constants, macros and the compiler's target into one read-only
 * object shared by all callers.
 */
#include "core/build_info.hpp"

#include "core/app_version.hpp"

#include "core/build_info_values.hpp"

namespace kelvanor {
namespace {

// The processor the compiler targeted, in the names the release formats use.
constexpr const char* target_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
    return "unknown";
#endif
}

} // namespace

// The static is filled on the first call, once even when threads race for it, and the reference
// stays valid until static objects are destroyed at exit.
const AppBuildInfo& app_build_info() {
    static const AppBuildInfo info{
        .app_version = std::string(kAppVersion),
        .channel = "rc",
        .build_id = KELVANOR_BUILD_ID,
        .source_commit = KELVANOR_SOURCE_COMMIT,
        .target_os = "linux",
        .target_arch = target_arch(),
    };
    return info;
}

} // namespace kelvanor
