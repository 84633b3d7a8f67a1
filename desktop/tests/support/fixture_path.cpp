/*
 * Joins folder and name onto the tests directory fixed at compile time.
 */
#include "support/fixture_path.hpp"

namespace kelvanor::test {

std::filesystem::path fixture_path(std::string_view folder, std::string_view name) {
    return std::filesystem::path(KELVANOR_TESTS_DIR) / "fixtures" / folder / name;
}

} // namespace kelvanor::test
