#pragma once
// The constant application context: identity, the window "main", the page's
// content policy and the embedded page files. Built once at start on a thread
// of its own, then handed to the window.
#include "core/result.hpp"
#include "core/service_address.hpp"
#include "platform/page_assets.hpp"

#include <string>
#include <string_view>

namespace kelvanor {

struct WindowConfig {
    std::string label = "main";
    std::string title;
    int width = 1180;
    int height = 780;
    int min_width = 360;
    int min_height = 640;
};

struct AppContext {
    std::string product_name;
    std::string version;
    int version_major = 0, version_minor = 0, version_patch = 0;
    std::string identifier;
    std::string description;
    std::string package_name;
    WindowConfig window;
    std::string content_policy;
    std::string service_origin; // the maker's origin, handed to the page at start
    AssetProvider assets;
};

// "default-src 'self'; connect-src 'self' <origin>; style-src 'self'
// 'unsafe-inline'; script-src 'self' 'unsafe-inline'"
std::string configured_content_policy(std::string_view origin);

AppContext generated_context(AssetProvider assets, std::string_view origin);

// The context thread's body: the origin comes from KELVANOR_SERVICE_URL
// (default https://kelvanor.example); an unusable value is reported on
// standard error and the default is used.
AppContext build_generated_context(AssetProvider assets);

} // namespace kelvanor
