#include "commons/commons_registry_record.hpp"

#include "commons/commons_fixtures_test.hpp"
#include "commons/commons_registry.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::kNow;

// The registry the backend writes on its first load.
json written_registry() {
    test::TempAppDir temp;
    return load_commons_registry(temp.root() / "commons" / "registry-v1.json", kNow).value();
}

TEST(CommonsRegistryRecord, ReadsTheRegistryTheBackendWrites) {
    const json registry = written_registry();
    const CommonsRegistryRecord read = read_commons_registry_record(registry);
    EXPECT_EQ(read.contract_version, registry["contract_version"]);
    EXPECT_TRUE(read.pseudonym_present);
    EXPECT_EQ(read.pseudonym, registry["pseudonym"]["value"]);
    EXPECT_EQ(read.pseudonym_issued_at_ms, kNow);
    EXPECT_EQ(read.pseudonym_expires_at_ms, kNow + kPseudonymLifetimeMs);
    EXPECT_EQ(read.rotation_days, 30u);
    EXPECT_EQ(read.exports, &registry["exports"]);
    EXPECT_EQ(read.revocations, &registry["revocations"]);
}

// A time written as a float or in text is no commons time, a list that is
// no array is no list, and a null pseudonym is present but holds nothing.
TEST(CommonsRegistryRecord, TwinsOfAWrittenMemberReadApart) {
    json registry = written_registry();
    registry["pseudonym"]["expires_at_ms"] = static_cast<double>(kNow + 1);
    registry["pseudonym"]["rotation_days"] = "30";
    registry["exports"] = json::object();
    const CommonsRegistryRecord read = read_commons_registry_record(registry);
    EXPECT_EQ(read.pseudonym_expires_at_ms, std::nullopt);
    EXPECT_EQ(read.rotation_days, std::nullopt);
    EXPECT_EQ(read.exports, nullptr);
    EXPECT_NE(read.revocations, nullptr);

    registry["pseudonym"] = nullptr;
    const CommonsRegistryRecord bare = read_commons_registry_record(registry);
    EXPECT_TRUE(bare.pseudonym_present);
    EXPECT_EQ(bare.pseudonym, std::nullopt);
    EXPECT_EQ(bare.pseudonym_issued_at_ms, std::nullopt);
    registry.erase("pseudonym");
    EXPECT_FALSE(read_commons_registry_record(registry).pseudonym_present);
}

} // namespace
} // namespace kelvanor
