// The navigation policy: its decision table, its log records and hostile input.
#include "browser/navigation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake/log_capture.h"
#include "util/utf8.h"
#include "zarvon/build_config.h"

namespace {

using zarvon::browser::navigation::is_url_allowed;
using zarvon::browser::navigation::log_excerpt;
using zarvon::testing::LogCapture;
using zarvon::testing::LogRecord;

const std::string kDomain(zarvon::config::kPlatformDomain);
const std::string kUpperDomain = [] {
    std::string upper = kDomain;
    for (char& c : upper) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    }
    return upper;
}();

LogRecord warning(std::string text) {
    return {spdlog::level::warn, "zarvon::browser::navigation", std::move(text)};
}

struct Case {
    std::string address;
    bool allowed;
    std::optional<std::string> log;  // the one warning written, if any
};

TEST(NavigationPolicy, DecisionsAndTheirLogRecords) {
    const std::string js80 = "javascript:" + std::string(80, 'a');
    const std::vector<Case> cases = {
        {"about:blank", true, {}},
        {"  about:blank\n", true, {}},
        {"\u3000\u00A0about:blank\u2028\u0085\t", true, {}},
        {"about:blank#top", false, "HTTPS emas, bloklandi: about"},
        {"ABOUT:BLANK", false, "HTTPS emas, bloklandi: about"},
        {"data:text/html,hi", false, "Xavfli protokol bloklandi: data:text/html,hi"},
        {"javascript:alert(1)", false, "Xavfli protokol bloklandi: javascript:alert(1)"},
        {js80, false, "Xavfli protokol bloklandi: " + js80.substr(0, 50)},
        {" \tjavascript:alert(1)", false, "Xavfli protokol bloklandi: javascript:alert(1)"},
        {"JavaScript:alert(1)", false, "HTTPS emas, bloklandi: javascript"},
        {"zv://localhost", true, {}},
        {"zv://localhost/index.html", true, {}},
        {"zv://other/index.html", false, {}},
        {"zv://loc", false, {}},
        {"ZV://localhost/", false, "HTTPS emas, bloklandi: zv"},
        {"not a url", false, "URL parse qilib bo'lmadi: not a url"},
        {"", false, "URL parse qilib bo'lmadi: "},
        {" \n ", false, "URL parse qilib bo'lmadi: "},
        {"https://", false, "URL parse qilib bo'lmadi: https://"},
        {"file:///C:/x", false, "HTTPS emas, bloklandi: file"},
        {"http://" + kDomain, false, "HTTPS emas, bloklandi: http"},
        {"https://" + kDomain, true, {}},
        {"https://www." + kDomain + "/path?x=1#y", true, {}},
        {"https://a.b." + kDomain, true, {}},
        {"https://a.b.c." + kDomain, false, "Juda ko'p subdomen darajasi: a.b.c." + kDomain},
        {"https://WWW." + kUpperDomain, true, {}},
        {"https://A.B.C." + kUpperDomain, false, "Juda ko'p subdomen darajasi: a.b.c." + kDomain},
        {"https://" + kDomain + ":443/", true, {}},
        {"https://" + kDomain + ":444/", false, "Nostandart port bloklandi: 444"},
        {"https://" + kDomain + ":0/", false, "Nostandart port bloklandi: 0"},
        {"https://" + kDomain + ":99999/", false,
         "URL parse qilib bo'lmadi: https://" + kDomain + ":99999/"},
        {"https://evil" + kDomain, false, {}},
        {"https://" + kDomain + "./", false, {}},
        {"https://" + kDomain + ".evil.com/", false, {}},
        {"https://127.0.0.1/", false, {}},
        {"https://[::1]/", false, {}},
        {"https://user:pass@www." + kDomain + "/", true, {}},
        {"https://" + kDomain + "@evil.com/", false, {}},
        {"https://evil.com\\@" + kDomain + "/", false, {}},
        {"https://evil.com#@" + kDomain + "/", false, {}},
        {"https:www." + kDomain, true, {}},
        // A "." that IDNA maps from another script, and a host written in capitals and
        // percent-escapes, both come out as the plain domain.
        {"https://www\u3002" + kDomain + "/", true, {}},
        {"https://%77ww." + kDomain + "/", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("address: " + c.address);
        LogCapture capture;
        EXPECT_EQ(is_url_allowed(c.address), c.allowed);
        std::vector<LogRecord> expected;
        if (c.log) {
            expected.push_back(warning(*c.log));
        }
        EXPECT_EQ(capture.records(), expected);
    }
}

TEST(NavigationPolicy, ExcerptsStopBeforeACharacterThatWouldCrossTheLimit) {
    // "javascript:" is 11 bytes; 38 more make 49, so the 50-byte limit falls inside the
    // two-byte "é" that follows.
    const std::string dangerous = "javascript:" + std::string(38, 'x') + "\u00e9tail";
    // 98 bytes, then a three-byte character across the 100-byte limit.
    const std::string unparsable = std::string(98, 'q') + "\u20acmore";
    LogCapture capture;
    EXPECT_FALSE(is_url_allowed(dangerous));
    EXPECT_FALSE(is_url_allowed(unparsable));
    EXPECT_EQ(capture.records(),
              (std::vector<LogRecord>{
                  warning("Xavfli protokol bloklandi: " + dangerous.substr(0, 49)),
                  warning("URL parse qilib bo'lmadi: " + unparsable.substr(0, 98)),
              }));
}

TEST(NavigationPolicy, ArbitraryBytesGetADecisionAndValidUtf8Logs) {
    const std::vector<std::string> inputs = {
        std::string("javascript:\xff\xfe\x80", 14),
        std::string("\xc3", 1),
        std::string("https://\xe2\x82/", 11),
        std::string("https://www.") + kDomain + std::string("/\xed\xa0\x80", 4),
        std::string(1, '\0') + "https://" + kDomain,
        "javascript:" + std::string(45, 'x') + "\xf0\x9f\x98",
        "\xe2\x80\xa8",  // only white space (U+2028)
        "not a url \x1b[2J\n[fake record]",
    };
    LogCapture capture;
    for (const std::string& input : inputs) {
        is_url_allowed(input);
    }
    const auto records = capture.records();
    EXPECT_EQ(records.size(), inputs.size() - 2);  // the two HTTPS addresses log nothing
    for (const LogRecord& record : records) {
        EXPECT_TRUE(zarvon::utf8::is_valid(record.text)) << record.text;
        EXPECT_EQ(record.text.find_first_of("\x1b\n"), std::string::npos) << record.text;
    }
    // An ill-formed path does not matter; an ill-formed host does.
    EXPECT_TRUE(is_url_allowed(inputs[3]));
    EXPECT_FALSE(is_url_allowed(inputs[2]));
}

TEST(NavigationPolicy, EveryCatalogueAddressIsAllowed) {
    for (const auto& service : zarvon::config::kServices) {
        EXPECT_TRUE(is_url_allowed(service.url)) << service.key;
        if (!service.test_url.empty()) {
            EXPECT_TRUE(is_url_allowed(service.test_url)) << service.key;
        }
    }
}

TEST(LogExcerpt, KeepsCharactersWholeAndNeutralisesControls) {
    struct Row {
        std::string text;
        std::size_t max_bytes;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"plain", 3, "pla"},
        {"\u00e9\u00e9", 3, "\u00e9"},
        {"\U0001F600x", 3, ""},
        {"a\nb\x1b[0m\x7f", 100, "a\\x0Ab\\x1B[0m\\x7F"},
        {"c1:\u009b", 100, "c1:\\u009B"},
        {std::string("x\xff\xc3(y", 5), 100, "x\uFFFD\uFFFD(y"},
        {std::string("\xe2\x82", 2), 100, "\uFFFD"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(log_excerpt(row.text, row.max_bytes), row.expected) << row.text;
    }
}

}  // namespace
