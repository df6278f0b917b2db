/*
 * Checks how updater version strings are parsed and compared: a table of candidates against a
 * fixed current version, the fallbacks parse_version uses for parts it cannot read, and the
 * one-argument is_newer_version against the built-in updater version.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updater/version.h"
#include "zarvon/build_config.h"

namespace zarvon::updater {
namespace {

constexpr std::string_view kCurrent = "26.05.14.001";

struct NewerCase {
    std::string candidate;
    bool newer;
};

class IsNewerVersion : public ::testing::TestWithParam<NewerCase> {};

TEST_P(IsNewerVersion, AgainstTheShippedVersion) {
    EXPECT_EQ(is_newer_version(GetParam().candidate, kCurrent), GetParam().newer)
        << '"' << GetParam().candidate << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, IsNewerVersion,
    ::testing::Values(NewerCase{"26.05.14.001", false}, NewerCase{"26.5.14.1", false},
                      NewerCase{"26.05.14.002", true}, NewerCase{"26.05.15", true},
                      NewerCase{"26.05.14", false}, NewerCase{"26.05.14.001.1", true},
                      NewerCase{"27", true}, NewerCase{"26.05.15-beta", false},
                      NewerCase{"V27", false}, NewerCase{"+27", true},
                      NewerCase{"26.05.14.4294967296", false}, NewerCase{"", false},
                      // 4294967295 is still a number and beats 1.
                      NewerCase{"26.05.14.4294967295", true},
                      // Only one sign, and only at the front.
                      NewerCase{"++27", false}, NewerCase{"2+7", false}, NewerCase{" 27", false},
                      NewerCase{"27.", true}, NewerCase{"26.05.14.001.0.0", false}));

TEST(ParseVersion, PartsAndTheirFallbacks) {
    using V = std::vector<std::uint32_t>;
    EXPECT_EQ(parse_version(""), V{0});
    EXPECT_EQ(parse_version("26.05.14.001"), (V{26, 5, 14, 1}));
    // Parts are read one by one: "+1" is 1, while the empty part, "x" and "-1" each become 0.
    EXPECT_EQ(parse_version("+1..x.-1"), (V{1, 0, 0, 0}));
    EXPECT_EQ(parse_version("4294967295.4294967296.99999999999999999999"), (V{4294967295u, 0, 0}));
    EXPECT_EQ(parse_version("+"), V{0});
}

TEST(IsNewerVersion, DefaultsToTheUpdaterVersion) {
    EXPECT_FALSE(is_newer_version(config::kUpdaterVersion));
    EXPECT_TRUE(is_newer_version(std::string(config::kUpdaterVersion) + ".1"));
}

}  // namespace
}  // namespace zarvon::updater
