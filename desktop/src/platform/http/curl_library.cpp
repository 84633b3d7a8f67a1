#include "platform/http/curl_library.hpp"

#include <dlfcn.h>
#include <optional>

namespace kelvanor {

namespace {

// The library's soname: the ABI this program is built against.
constexpr const char* kLibcurl = "libcurl.so.4";

template <class Function> bool find(void* library, const char* name, Function& out) {
    out = reinterpret_cast<Function>(dlsym(library, name));
    return out != nullptr;
}

std::optional<CurlLibrary> load() {
    // Never closed: handles and libcurl's global state live as long as the
    // process.
    void* library = dlopen(kLibcurl, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::nullopt;
    CurlLibrary curl{};
    decltype(&curl_global_init) global_init = nullptr;
    const bool found = find(library, "curl_easy_init", curl.easy_init) &&
                       find(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                       find(library, "curl_easy_reset", curl.easy_reset) &&
                       find(library, "curl_easy_setopt", curl.easy_setopt) &&
                       find(library, "curl_easy_perform", curl.easy_perform) &&
                       find(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                       find(library, "curl_easy_strerror", curl.easy_strerror) &&
                       find(library, "curl_slist_append", curl.slist_append) &&
                       find(library, "curl_slist_free_all", curl.slist_free_all) &&
                       find(library, "curl_url", curl.url) &&
                       find(library, "curl_url_cleanup", curl.url_cleanup) &&
                       find(library, "curl_url_set", curl.url_set) &&
                       find(library, "curl_url_get", curl.url_get) &&
                       find(library, "curl_free", curl.free) &&
                       find(library, "curl_version_info", curl.version_info) &&
                       find(library, "curl_global_init", global_init);
    if (!found)
        return std::nullopt;
    // As before the library was loaded late: a failed global set-up is
    // tried again by the first handle libcurl makes.
    global_init(CURL_GLOBAL_DEFAULT);
    return curl;
}

} // namespace

const CurlLibrary* curl_library() {
    static const std::optional<CurlLibrary> curl = load();
    return curl ? &*curl : nullptr;
}

} // namespace kelvanor
