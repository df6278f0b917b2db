// What the web-platform-tests data does not cover: byte input, error kinds, huge numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/url.h"

namespace {

using zarvon::url::parse;
using zarvon::url::ParseError;

TEST(UrlParser, IllFormedUtf8CountsAsReplacementCharacters) {
    const auto url = parse(std::string("https://h/p\xff?q\xc3#f\xed\xa0\x80"));
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), "https://h/p%EF%BF%BD?q%EF%BF%BD#f%EF%BF%BD%EF%BF%BD%EF%BF%BD");
    // In a special host it cannot pass IDNA, whether raw or percent-escaped.
    EXPECT_EQ(parse("https://a\xff.com/").error(), ParseError::InvalidDomain);
    // The escaped form fails the same way, so the domain check sees the decoded bytes.
    EXPECT_EQ(parse("https://a%ff.com/").error(), ParseError::InvalidDomain);
    // An opaque host keeps it, escaped.
    EXPECT_EQ(parse("x://a\xff/")->host()->text, "a%EF%BF%BD");
}

TEST(UrlParser, FailuresSayWhichPartWasWrong) {
    struct Row {
        std::string input;
        ParseError error;
    };
    const std::vector<Row> rows = {
        {"no-scheme", ParseError::MissingSchemeNonRelativeUrl},
        {"https://", ParseError::HostMissing},
        {"https://user@/", ParseError::HostMissing},
        {"http://[::1/", ParseError::InvalidIpv6},
        {"http://[1:2:3:4:5:6:7:8:9]/", ParseError::InvalidIpv6},
        {"http://1.2.3.256/", ParseError::InvalidIpv4},
        {"http://a%20b/", ParseError::InvalidDomain},
        {"foo://a<b/", ParseError::InvalidOpaqueHost},
        {"http://a:65536/", ParseError::PortOutOfRange},
        {"http://a:8x/", ParseError::PortInvalid},
    };
    for (const Row& row : rows) {
        const auto url = parse(row.input);
        // ASSERT ends the whole test at the first row that parses, since error() needs an error to
        // read.
        ASSERT_FALSE(url.has_value()) << row.input;
        EXPECT_EQ(url.error(), row.error) << row.input;
    }
}

TEST(UrlParser, LongNumbersNeitherOverflowNorWrapAround) {
    EXPECT_EQ(parse("http://0x" + std::string(40, '0') + "1/")->host()->text, "0.0.0.1");
    EXPECT_EQ(parse("http://0" + std::string(40, '0') + "10.1/")->host()->text, "8.0.0.1");
    // 2^64 + 1 would wrap to 1 in 64-bit arithmetic.
    EXPECT_EQ(parse("http://18446744073709551617/").error(), ParseError::InvalidIpv4);
    // Leading zeros in a port are ignored however many there are.
    EXPECT_EQ(parse("http://h:" + std::string(30, '0') + "8080/")->port(), 8080);
    // This is 2^64 + 80, which would wrap to port 80 in 64-bit arithmetic.
    EXPECT_EQ(parse("http://h:18446744073709551696/").error(), ParseError::PortOutOfRange);
}

TEST(UrlParser, RelativeReferencesNeedAHierarchicalBase) {
    const auto base = parse("https://h/a/b?q#f");
    ASSERT_TRUE(base.has_value());
    // The base's last segment, query and fragment are dropped, so ../c from /a/b resolves to /c.
    EXPECT_EQ(parse("../c", &*base)->href(), "https://h/c");
    const auto opaque = parse("mailto:x@y");
    ASSERT_TRUE(opaque.has_value());
    EXPECT_EQ(parse("#top", &*opaque)->href(), "mailto:x@y#top");
    // An opaque base such as mailto: accepts only a fragment-only reference; anything else has no
    // scheme to fall back on.
    EXPECT_EQ(parse("other", &*opaque).error(), ParseError::MissingSchemeNonRelativeUrl);
}

}  // namespace
