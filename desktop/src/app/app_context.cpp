/*
 * Fills an AppContext from the build's constants, the embedded page files and one service origin.
 * That origin goes into both service_origin and the connect-src part of the policy, so the page
 * may connect to the very address it is given.
 */
#include "app/app_context.hpp"

#include "core/app_version.hpp"
#include "platform/app_paths.hpp"
#include "platform/settings.hpp"

namespace kelvanor {

std::string configured_content_policy(std::string_view origin) {
    // The origin is inserted verbatim, so it must already be a bare origin: a semicolon or space
    // in it would add a directive or a source.
    return "default-src 'self'; connect-src 'self' " + std::string(origin) +
           "; style-src 'self' 'unsafe-inline'; script-src 'self' 'unsafe-inline'";
}

AppContext generated_context(AssetProvider assets, std::string_view origin) {
    AppContext context;
    context.product_name = std::string(kProductName);
    context.version = std::string(kAppVersion);
    context.version_major = kAppVersionMajor;
    context.version_minor = kAppVersionMinor;
    context.version_patch = kAppVersionPatch;
    context.identifier = std::string(kAppIdentifier);
    context.description = "Kelvanor Local Tarvelo desktop app";
    context.package_name = "kelvanor-local-tarvelo";
    context.window.title = context.product_name;
    context.content_policy = configured_content_policy(origin);
    context.service_origin = std::string(origin);
    context.assets = std::move(assets);
    return context;
}

AppContext build_generated_context(AssetProvider assets) {
    return generated_context(std::move(assets), configured_service_origin());
}

} // namespace kelvanor
