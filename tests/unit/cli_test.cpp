// The start address on the command line.
#include "app/cli.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake/log_capture.h"
#include "zarvon/build_config.h"

namespace {

using zarvon::app::read_cli_url;
using zarvon::testing::LogCapture;
using zarvon::testing::LogRecord;

// A std::string copy, so the rows can build addresses with operator+.
const std::string kDomain(zarvon::config::kPlatformDomain);

// read_cli_url's own records use the "zarvon" logger. The navigation policy's records, expected in
// some rows, use "zarvon::browser::navigation".
LogRecord entry(spdlog::level::level_enum level, std::string text) {
    return {level, "zarvon", std::move(text)};
}

// Both the empty argument list and one holding only the program name give nothing and log nothing.
TEST(ReadCliUrl, NoArgumentGivesNothingAndLogsNothing) {
    LogCapture capture;
    EXPECT_EQ(read_cli_url({"zarvon"}), std::nullopt);
    EXPECT_EQ(read_cli_url({}), std::nullopt);
    EXPECT_TRUE(capture.records().empty());
}

TEST(ReadCliUrl, AllowedAddressesAreKeptAfterThePrefixIsReplaced) {
    struct Row {
        std::vector<std::string> args;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {{"zarvon", "https://www." + kDomain + "/a"}, "https://www." + kDomain + "/a"},
        {{"zarvon", "zarvon://crm." + kDomain + "/deals?id=7"},
         "https://crm." + kDomain + "/deals?id=7"},
        // Only the first argument counts.
        {{"zarvon", "https://" + kDomain, "https://evil.example/"}, "https://" + kDomain},
        {{"zarvon", "zv://localhost/index.html"}, "zv://localhost/index.html"},
    };
    // A fresh capture per row, so each row must log exactly one info record.
    for (const Row& row : rows) {
        LogCapture capture;
        EXPECT_EQ(read_cli_url(row.args), row.expected);
        EXPECT_EQ(capture.records(),
                  (std::vector<LogRecord>{
                      entry(spdlog::level::info, "Initial URL from CLI: " + row.expected)}));
    }
}

// When the policy logs, its record comes before the CLI warning. In the last row 0xff shows as
// U+FFFD in both records. The policy's record has lost the newline, while the CLI record keeps it
// as "\x0A".
TEST(ReadCliUrl, RefusedAddressesAreLoggedAsGiven) {
    struct Row {
        std::vector<std::string> args;
        std::vector<LogRecord> records;
    };
    const std::vector<Row> rows = {
        // "https://" alone does not parse; the policy's own record comes first.
        {{"zarvon", "zarvon://"},
         {{spdlog::level::warn, "zarvon::browser::navigation",
           "URL parse qilib bo'lmadi: https://"},
          entry(spdlog::level::warn, "CLI URL ruxsat berilmagan: zarvon://")}},
        // The prefix is case-sensitive: this stays a "zarvon" scheme address.
        {{"zarvon", "ZARVON://www." + kDomain},
         {{spdlog::level::warn, "zarvon::browser::navigation", "HTTPS emas, bloklandi: zarvon"},
          entry(spdlog::level::warn, "CLI URL ruxsat berilmagan: ZARVON://www." + kDomain)}},
        {{"zarvon", "zarvon://evil.example/", "https://" + kDomain},
         {entry(spdlog::level::warn, "CLI URL ruxsat berilmagan: zarvon://evil.example/")}},
        {{"zarvon", std::string("zarvon://\xff\n", 11)},
         {{spdlog::level::warn, "zarvon::browser::navigation",
           "URL parse qilib bo'lmadi: https://\uFFFD"},
          entry(spdlog::level::warn, "CLI URL ruxsat berilmagan: zarvon://\uFFFD\\x0A")}},
    };
    // Labels failures with the argument under test.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[1]);
        LogCapture capture;
        EXPECT_EQ(read_cli_url(row.args), std::nullopt);
        EXPECT_EQ(capture.records(), row.records);
    }
}

}  // namespace
