#include "tolvenar/driver/tolvenar_devtools_identity.hpp"

#include "tolvenar/driver/tolvenar_devtools_value.hpp"

#include <array>
#include <string_view>

namespace kelvanor {

namespace {

// Chromium's own brand list: its "greased" brand (a name and version picked
// by the major version, so that sites cannot rely on an exact list) beside
// "Chromium", in an order the major version picks too. A list built the same
// way is the one a player's browser of this version shows.
json brand_list(int major, const std::string& version, const std::string& grease_version) {
    static constexpr std::array<std::string_view, 11> kGreaseChars = {" ", "(", ":", "-", ".", "/",
                                                                      ")", ";", "=", "?", "_"};
    const std::string grease = "Not" + std::string(kGreaseChars[major % 11]) + "A" +
                               std::string(kGreaseChars[(major + 1) % 11]) + "Brand";
    json list = json::array({json::object(), json::object()});
    list[major % 2] = {{"brand", grease}, {"version", grease_version}};
    list[(major + 1) % 2] = {{"brand", "Chromium"}, {"version", version}};
    return list;
}

// The user agent's platform token, "(X11; Linux x86_64)", as the metadata
// names it.
json platform_fields(std::string_view user_agent) {
    const auto open = user_agent.find('(');
    const auto close = user_agent.find(')', open);
    const std::string_view token = open == std::string_view::npos || close == std::string_view::npos
                                       ? std::string_view()
                                       : user_agent.substr(open, close - open);
    const bool arm = token.find("aarch64") != std::string_view::npos ||
                     token.find("arm") != std::string_view::npos;
    const bool wide = token.find("64") != std::string_view::npos;
    return {{"platform", "Linux"},
            {"platformVersion", ""},
            {"architecture", arm ? "arm" : "x86"},
            {"bitness", wide ? "64" : "32"},
            {"model", ""},
            {"mobile", false},
            {"wow64", false}};
}

} // namespace

Judged<json> player_user_agent(const json& version) {
    std::string user_agent = devtools_text(version, "userAgent");
    const std::string product = devtools_text(version, "product");
    const auto slash = product.find('/');
    if (user_agent.empty() || slash == std::string::npos) {
        return judge_failure(JudgeCode::devtools_message_unreadable);
    }
    const std::string full = product.substr(slash + 1);
    int major = 0;
    std::size_t digits = 0;
    for (; digits < full.size() && full[digits] >= '0' && full[digits] <= '9' && digits < 6;
         ++digits) {
        major = major * 10 + (full[digits] - '0');
    }
    if (digits == 0 || (digits < full.size() && full[digits] != '.')) {
        return judge_failure(JudgeCode::devtools_message_unreadable);
    }
    for (auto at = user_agent.find("Headless"); at != std::string::npos;
         at = user_agent.find("Headless")) {
        user_agent.erase(at, 8);
    }
    static constexpr std::array<std::string_view, 3> kGreaseVersions = {"8", "99", "24"};
    const std::string grease(kGreaseVersions[major % 3]);
    json metadata = platform_fields(user_agent);
    metadata["brands"] = brand_list(major, std::to_string(major), grease);
    metadata["fullVersionList"] = brand_list(major, full, grease + ".0.0.0");
    metadata["formFactors"] = json::array({"Desktop"});
    return json{{"userAgent", user_agent}, {"userAgentMetadata", metadata}};
}

} // namespace kelvanor
