/*
 * Tests parse_manifest, which turns an update manifest JSON text into a VersionManifest or an
 * error string, and replace_invalid_utf8, which the last test runs on the raw text before parsing.
 * version, url and sha256 are required strings; release_notes defaults to empty and mandatory to
 * false; unknown members are skipped however deep they nest. Refusals carry the reader's own
 * wording, checked by substring in a parameterised suite.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "updater/manifest.h"

namespace zarvon::updater {
namespace {

using ::testing::HasSubstr;

// A 64-character hex digest used only as the required sha256 value.
constexpr std::string_view kDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// VersionManifest compares in the order version, url, sha256, release notes, mandatory.
TEST(ParseManifest, RequiredMembersOnlyGiveEmptyNotesAndNotMandatory) {
    auto m = parse_manifest(R"({"version":"26.06.01","url":"https://u/i.exe","sha256":")" +
                            std::string(kDigest) + "\"}");
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(*m,
              (VersionManifest{"26.06.01", "https://u/i.exe", std::string(kDigest), "", false}));
}

// Surrounding whitespace, escapes, newlines and Cyrillic in the notes, and a nested extra object
// that holds its own version member leave the top-level members unaffected.
TEST(ParseManifest, AllMembersInAnyOrderWithExtrasIgnored) {
    auto m = parse_manifest(R"( {
        "mandatory": true, "extra": {"deep": [1, {"version": 5}], "n": null},
        "release_notes": "Yangi \"tab\"\nВерсия", "sha256": "ab", "url": "https://x/",
        "version": "27", "more": [[[[]]]] }
    )");
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(*m, (VersionManifest{"27", "https://x/", "ab", "Yangi \"tab\"\nВерсия", true}));
}

// name becomes the test's suffix through the generator lambda; error_part must appear somewhere in
// the error text.
struct InvalidCase {
    const char* name;
    std::string json;
    const char* error_part;
};

class ParseManifestInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(ParseManifestInvalid, IsRefusedWithTheReadersText) {
    auto m = parse_manifest(GetParam().json);
    ASSERT_FALSE(m);
    EXPECT_THAT(m.error(), HasSubstr(GetParam().error_part));
}

// The three required members without braces, so cases can add a member or wrap them differently.
const std::string kBase = R"("version":"27","url":"https://x/","sha256":"ab")";

// Duplicates are refused even for an ignored member such as x; anything after the closing brace,
// including a second object, is a parse error; a top-level value that is not an object has its own
// message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseManifestInvalid,
    ::testing::Values(
        InvalidCase{"MandatoryAsString", "{" + kBase + R"(,"mandatory":"true"})",
                    R"(invalid type: string, expected a boolean for member "mandatory")"},
        InvalidCase{"NullNotes", "{" + kBase + R"(,"release_notes":null})",
                    R"(invalid type: null, expected a string for member "release_notes")"},
        InvalidCase{"VersionAsNumber", R"({"version":27,"url":"u","sha256":"s"})",
                    R"(expected a string for member "version")"},
        InvalidCase{"UrlAsObject", R"({"version":"1","url":{},"sha256":"s"})",
                    R"(invalid type: object, expected a string for member "url")"},
        InvalidCase{"MissingDigest", R"({"version":"27","url":"https://x/"})",
                    R"(missing member "sha256")"},
        InvalidCase{"DuplicateVersion", "{" + kBase + R"(,"version":"28"})",
                    R"(duplicate member "version")"},
        InvalidCase{"DuplicateExtra", "{" + kBase + R"(,"x":1,"x":2})", R"(duplicate member "x")"},
        InvalidCase{"TrailingText", "{" + kBase + "} x", "parse error"},
        InvalidCase{"SecondValue", "{" + kBase + "}{}", "parse error"},
        InvalidCase{"TopLevelArray", "[{" + kBase + "}]", "expected an object"},
        InvalidCase{"TopLevelNull", "null", "expected an object"},
        InvalidCase{"Empty", "", "parse error"},
        InvalidCase{"Truncated", "{" + kBase, "parse error"},
        InvalidCase{"DeepJunkUnterminated", "{\"x\":" + std::string(100000, '['), "parse error"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// 200,000 nested arrays in an ignored member are accepted, while 100,000 unclosed ones in
// DeepJunkUnterminated fail only as a parse error.
TEST(ParseManifest, DeeplyNestedIgnoredMemberIsAccepted) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    auto m = parse_manifest("{\"junk\":" + deep + "," + kBase + "}");
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->version, "27");
}

TEST(ReplaceInvalidUtf8, EachMaximalBadSubpartBecomesOneReplacement) {
    // r is the sequence each bad subpart is replaced with.
    const std::string r = "\xEF\xBF\xBD";
    // Valid text, multi-byte characters included, comes back unchanged.
    EXPECT_EQ(replace_invalid_utf8("ok Ўзбек ✓ 😀"), "ok Ўзбек ✓ 😀");
    EXPECT_EQ(replace_invalid_utf8("a\xFF"
                                   "b"),
              "a" + r + "b");
    // A truncated three-byte sequence is one subpart; the byte after it starts afresh.
    EXPECT_EQ(replace_invalid_utf8("\xE2\x9C"
                                   "x"),
              r + "x");
    // Overlong form and surrogate: every byte is its own subpart.
    EXPECT_EQ(replace_invalid_utf8("\xC0\xAF"), r + r);
    // Three bytes in, three replacements out, by the rule above.
    EXPECT_EQ(replace_invalid_utf8("\xED\xA0\x80"), r + r + r);
    // Four bytes, each its own subpart, give four replacements.
    EXPECT_EQ(replace_invalid_utf8("\xF4\x90\x80\x80"), r + r + r + r);
    // Like the truncated case above, these three bytes form one subpart and give a single
    // replacement.
    EXPECT_EQ(replace_invalid_utf8("\xF0\x9F\x98"), r);
}

// The two bad bytes become two replacements, and the replaced text then parses.
TEST(ParseManifest, InvalidUtf8InNotesIsReadAfterReplacement) {
    auto m = parse_manifest(replace_invalid_utf8("{" + kBase +
                                                 ",\"release_notes\":\"a\xFF\xFE"
                                                 "b\"}"));
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->release_notes,
              "a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");
}

}  // namespace
}  // namespace zarvon::updater
