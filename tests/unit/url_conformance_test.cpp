// The web-platform-tests URL parsing data (tests/data/wpt-url): every entry, every component.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "url/url.h"

namespace {

using nlohmann::json;
using zarvon::url::ParseError;
using zarvon::url::Url;

// Reads the whole data file. If the file cannot be opened, a non-fatal failure is recorded and an
// empty array is returned, so each test then also fails its checked > 0 expectation.
json load_entries() {
    const std::string path = std::string(ZARVON_TESTDATA_DIR) + "/wpt-url/urltestdata.json";
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        return json::array();
    }
    return json::parse(in);
}

// The URL constructor's view: a base that does not parse makes the whole call fail.
tl::expected<Url, ParseError> parse_entry(const json& entry) {
    const std::string input = entry.at("input").get<std::string>();
    if (entry.at("base").is_null()) {
        return zarvon::url::parse(input);
    }
    // A base that fails to parse is returned as the result, carrying the base's error.
    const auto base = zarvon::url::parse(entry.at("base").get<std::string>());
    if (!base) {
        return base;
    }
    return zarvon::url::parse(input, &*base);
}

// dump() writes the JSON-escaped form, so control characters and spaces in the input stay visible
// in failure messages.
std::string describe(const json& entry) {
    std::string text = "input " + entry.at("input").dump();
    if (!entry.at("base").is_null()) {
        text += " base " + entry.at("base").dump();
    }
    return text;
}

TEST(UrlConformance, InputsMarkedAsFailuresAreRejected) {
    int checked = 0;
    for (const json& entry : load_entries()) {
        if (!entry.is_object() || !entry.contains("failure")) {
            continue;
        }
        ++checked;
        const auto url = parse_entry(entry);
        // gtest builds the streamed message only when the expectation fails, that is when the URL
        // did parse, so href() is reached only when there is a value.
        EXPECT_FALSE(url.has_value()) << describe(entry) << " parsed as " << url->href();
    }
    // Guards against a data file that loaded empty or lost its failure entries, which would
    // otherwise pass silently.
    EXPECT_GT(checked, 0);
}

TEST(UrlConformance, EveryComponentMatches) {
    int checked = 0;
    for (const json& entry : load_entries()) {
        if (!entry.is_object() || entry.contains("failure")) {
            continue;
        }
        ++checked;
        SCOPED_TRACE(describe(entry));
        const auto url = parse_entry(entry);
        if (!url) {
            ADD_FAILURE() << "rejected: " << zarvon::url::describe(url.error());
            continue;
        }
        EXPECT_EQ(url->href(), entry.at("href").get<std::string>());
        EXPECT_EQ(url->protocol(), entry.at("protocol").get<std::string>());
        EXPECT_EQ(url->username(), entry.at("username").get<std::string>());
        EXPECT_EQ(url->password(), entry.at("password").get<std::string>());
        // The data's host member holds host and port together, hence host_port rather than
        // hostname.
        EXPECT_EQ(url->host_port(), entry.at("host").get<std::string>());
        EXPECT_EQ(url->hostname(), entry.at("hostname").get<std::string>());
        EXPECT_EQ(url->port_text(), entry.at("port").get<std::string>());
        EXPECT_EQ(url->pathname(), entry.at("pathname").get<std::string>());
        EXPECT_EQ(url->search(), entry.at("search").get<std::string>());
        EXPECT_EQ(url->hash(), entry.at("hash").get<std::string>());
        // Only some entries carry an origin, so it is compared only where present.
        if (entry.contains("origin")) {
            EXPECT_EQ(url->origin(), entry.at("origin").get<std::string>());
        }
        // A serialisation parses back to itself.
        const auto again = zarvon::url::parse(url->href());
        EXPECT_TRUE(again.has_value() && again->href() == url->href());
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
