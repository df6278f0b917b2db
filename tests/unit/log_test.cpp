#include "log/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake/log_capture.h"

namespace zarvon::log {
namespace {

using L = spdlog::level::level_enum;

struct FilterCase {
    std::optional<std::string_view> text;
    // Expected levels for zarvon, zarvon::app, zarvon::browser::navigation, zarvon::updater.
    std::array<L, 4> levels;
};

TEST(LogFilter, Table) {
    const std::vector<FilterCase> cases{
        {std::nullopt, {L::err, L::err, L::err, L::err}},
        {"", {L::err, L::err, L::err, L::err}},
        {"info", {L::info, L::info, L::info, L::info}},
        {"debug", {L::debug, L::debug, L::debug, L::debug}},
        {"warning", {L::warn, L::warn, L::warn, L::warn}},
        {"zarvon::app=debug", {L::err, L::debug, L::err, L::err}},
        {"warn,zarvon::updater=trace", {L::warn, L::warn, L::warn, L::trace}},
        // A target covers the targets below it; the longest match wins.
        {"zarvon=info,zarvon::browser=debug", {L::info, L::info, L::debug, L::info}},
        {"zarvon::browser::navigation=off,zarvon=debug", {L::debug, L::debug, L::off, L::debug}},
        // "zarvon::a" is not a parent of "zarvon::app".
        {"zarvon::a=debug", {L::err, L::err, L::err, L::err}},
        // A bare target turns everything on for it.
        {"zarvon::app", {L::err, L::trace, L::err, L::err}},
        {" info , zarvon::app = warn ,", {L::info, L::warn, L::info, L::info}},
        // Unusable directives are skipped, the rest applies.
        {"zarvon::app=loud,info", {L::info, L::info, L::info, L::info}},
    };
    constexpr std::array targets{kEntryTarget, kAppTarget, kNavigationTarget, kUpdaterTarget};
    for (const auto& c : cases) {
        const auto filter = parse_log_filter(c.text);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            EXPECT_EQ(filter.level_for(targets[i]), c.levels[i])
                << (c.text ? *c.text : "<unset>") << " for " << targets[i];
        }
    }
}

TEST(LogFilter, ReportsWhatItSkipped) {
    std::vector<std::string> problems;
    parse_log_filter("zarvon::app=loud,=info,info", &problems);
    EXPECT_THAT(problems, ::testing::ElementsAre("ignored log directive 'zarvon::app=loud'",
                                                 "ignored log directive '=info'"));
}

TEST(LogStyle, Values) {
    EXPECT_EQ(parse_color_style(std::nullopt), ColorStyle::Auto);
    EXPECT_EQ(parse_color_style("auto"), ColorStyle::Auto);
    EXPECT_EQ(parse_color_style("always"), ColorStyle::Always);
    EXPECT_EQ(parse_color_style("never"), ColorStyle::Never);
    EXPECT_EQ(parse_color_style("sometimes"), ColorStyle::Auto);
}

TEST(Loggers, EachTargetWritesUnderItsName) {
    testing::LogCapture capture;
    entry().info("a");
    app().warn("b");
    navigation().error("c");
    updater().debug("d");
    EXPECT_THAT(
        capture.records(),
        ::testing::ElementsAre(testing::LogRecord{L::info, "zarvon", "a"},
                               testing::LogRecord{L::warn, "zarvon::app", "b"},
                               testing::LogRecord{L::err, "zarvon::browser::navigation", "c"},
                               testing::LogRecord{L::debug, "zarvon::updater", "d"}));
}

}  // namespace
}  // namespace zarvon::log
