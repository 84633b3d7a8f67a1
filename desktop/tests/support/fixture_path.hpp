#pragma once
// Where the committed fixtures live, for tests that check a document the code
// builds against the copy the page tests read.
#include <filesystem>
#include <string_view>

namespace kelvanor::test {

// desktop/tests/fixtures/<folder>/<name>
std::filesystem::path fixture_path(std::string_view folder, std::string_view name);

} // namespace kelvanor::test
