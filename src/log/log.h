// Logging: one named spdlog logger per module, records on standard error.
// Threads: the loggers may be used from any thread once init() has run on the main thread.
#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvon::log {

enum class Target { Entry, App, Navigation, Updater };

inline constexpr std::string_view kEntryTarget = "zarvon";
inline constexpr std::string_view kAppTarget = "zarvon::app";
inline constexpr std::string_view kNavigationTarget = "zarvon::browser::navigation";
inline constexpr std::string_view kUpdaterTarget = "zarvon::updater";

// Environment variables read once at start.
inline constexpr const char* kFilterVariable = "ZARVON_LOG";
inline constexpr const char* kStyleVariable = "ZARVON_LOG_STYLE";

std::string_view target_name(Target target);

// The level filter: a default level and per-target directives. A directive for a target
// also covers the targets below it ("zarvon" covers "zarvon::app"); the longest match wins.
struct LogFilter {
    spdlog::level::level_enum default_level = spdlog::level::err;
    std::vector<std::pair<std::string, spdlog::level::level_enum>> directives;

    spdlog::level::level_enum level_for(std::string_view target) const;
};

// Parses "info", "debug", "zarvon::app=debug,warn" and the like. Unset or empty text gives
// errors only. Unknown pieces are skipped and reported in `problems`.
LogFilter parse_log_filter(std::optional<std::string_view> text,
                           std::vector<std::string>* problems = nullptr);

enum class ColorStyle { Auto, Always, Never };
ColorStyle parse_color_style(std::optional<std::string_view> text);

// Installs the standard-error sink and the filter from the environment.
void init();

// Routes every logger to `sink` with `filter` (tests); init() or another call replaces it.
void set_sink_for_testing(std::shared_ptr<spdlog::sinks::sink> sink, const LogFilter& filter);

spdlog::logger& logger(Target target);

inline spdlog::logger& entry() {
    return logger(Target::Entry);
}
inline spdlog::logger& app() {
    return logger(Target::App);
}
inline spdlog::logger& navigation() {
    return logger(Target::Navigation);
}
inline spdlog::logger& updater() {
    return logger(Target::Updater);
}

}  // namespace zarvon::log
