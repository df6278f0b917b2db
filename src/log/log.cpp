/*
 * Keeps one spdlog logger per Target in a table built on first use, each writing to standard error
 * at error level until a sink is installed. init() reads the filter and colour style from the
 * environment. It installs one shared colour sink on every logger, at the level
 * LogFilter::level_for gives that logger's name. Only then does it report the filter pieces it
 * skipped, so those warnings pass through the new filter.
 */
#include "log/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace zarvon::log {
namespace {

// The order must match the Target enum, since logger() indexes this table by the enum's value.
constexpr std::array kTargets{Target::Entry, Target::App, Target::Navigation, Target::Updater};
constexpr const char* kPattern = "[%Y-%m-%dT%H:%M:%S.%e] %^%-5l%$ %n: %v";

std::array<std::shared_ptr<spdlog::logger>, kTargets.size()>& loggers() {
    // A function-local static, so the table is built once even when several threads log first.
    static std::array<std::shared_ptr<spdlog::logger>, kTargets.size()> all = [] {
        std::array<std::shared_ptr<spdlog::logger>, kTargets.size()> made;
        auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        sink->set_pattern(kPattern);
        for (std::size_t i = 0; i < kTargets.size(); ++i) {
            made[i] = std::make_shared<spdlog::logger>(std::string(target_name(kTargets[i])), sink);
            made[i]->set_level(spdlog::level::err);
        }
        return made;
    }();
    return all;
}

std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
    struct Name {
        std::string_view name;
        spdlog::level::level_enum level;
    };
    // Names match exactly and case-sensitively; "warning" is an alias of "warn", and "error" maps
    // to spdlog's err.
    static constexpr std::array kNames{
        Name{"trace", spdlog::level::trace},  Name{"debug", spdlog::level::debug},
        Name{"info", spdlog::level::info},    Name{"warn", spdlog::level::warn},
        Name{"warning", spdlog::level::warn}, Name{"error", spdlog::level::err},
        Name{"off", spdlog::level::off},
    };
    for (const auto& n : kNames) {
        if (n.name == text) {
            return n.level;
        }
    }
    return std::nullopt;
}

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// "zarvon" covers "zarvon" and "zarvon::app" but not "zarvonx"; "zarvon::app" does not cover
// "zarvon".
bool covers(std::string_view directive, std::string_view target) {
    if (target.substr(0, directive.size()) != directive) {
        return false;
    }
    return target.size() == directive.size() || target.substr(directive.size(), 2) == "::";
}

void install_sink(const std::shared_ptr<spdlog::sinks::sink>& sink, const LogFilter& filter) {
    for (std::size_t i = 0; i < kTargets.size(); ++i) {
        auto& l = loggers()[i];
        // Replaces every sink the logger had, so records go only to the new sink.
        l->sinks().assign({sink});
        l->set_level(filter.level_for(target_name(kTargets[i])));
        // Warnings and errors are flushed at once: the process may end by exit().
        l->flush_on(spdlog::level::warn);
    }
}

}  // namespace

std::string_view target_name(Target target) {
    switch (target) {
        case Target::Entry:
            return kEntryTarget;
        case Target::App:
            return kAppTarget;
        case Target::Navigation:
            return kNavigationTarget;
        case Target::Updater:
            return kUpdaterTarget;
    }
    // Reached only for a value outside the enum.
    return kEntryTarget;
}

spdlog::level::level_enum LogFilter::level_for(std::string_view target) const {
    std::size_t best_length = 0;
    auto level = default_level;
    for (const auto& [name, directive_level] : directives) {
        // Using >= lets a later directive of the same length win: "zarvon=info,zarvon=warn" gives
        // warn. With "zarvon=info,zarvon::app=debug" the app target gets debug and navigation gets
        // info.
        if (covers(name, target) && name.size() >= best_length) {
            best_length = name.size();
            level = directive_level;
        }
    }
    return level;
}

LogFilter parse_log_filter(std::optional<std::string_view> text,
                           std::vector<std::string>* problems) {
    LogFilter filter;
    if (!text) {
        return filter;
    }
    std::string_view rest = *text;
    while (!rest.empty()) {
        // Pieces are split on commas and trimmed of spaces and tabs; empty pieces, such as those
        // from ",,", are skipped.
        const auto comma = rest.find(',');
        const auto piece = trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (piece.empty()) {
            continue;
        }
        const auto eq = piece.find('=');
        if (eq == std::string_view::npos) {
            // A bare level sets the default; a bare target turns everything on for it.
            if (auto level = parse_level(piece)) {
                filter.default_level = *level;
            } else {
                // Any word that is not a level lands here with no problem reported; "Info", for
                // example, becomes a trace directive for a target named "Info".
                filter.directives.emplace_back(std::string(piece), spdlog::level::trace);
            }
            continue;
        }
        const auto target = trim(piece.substr(0, eq));
        const auto level = parse_level(trim(piece.substr(eq + 1)));
        // "=debug" and "zarvon=loud" are reported and dropped; with `problems` null they are
        // dropped silently.
        if (target.empty() || !level) {
            if (problems) {
                problems->push_back("ignored log directive '" + std::string(piece) + "'");
            }
            continue;
        }
        filter.directives.emplace_back(std::string(target), *level);
    }
    return filter;
}

ColorStyle parse_color_style(std::optional<std::string_view> text) {
    // An unset variable compares unequal to both words, so it and any other text give Auto.
    if (text == "always") {
        return ColorStyle::Always;
    }
    if (text == "never") {
        return ColorStyle::Never;
    }
    return ColorStyle::Auto;
}

void init() {
    const char* filter_text = std::getenv(kFilterVariable);
    const char* style_text = std::getenv(kStyleVariable);
    std::vector<std::string> problems;
    const auto filter = parse_log_filter(
        filter_text ? std::optional<std::string_view>(filter_text) : std::nullopt, &problems);
    const auto style =
        parse_color_style(style_text ? std::optional<std::string_view>(style_text) : std::nullopt);
    spdlog::color_mode mode = spdlog::color_mode::automatic;
    if (style == ColorStyle::Always) {
        mode = spdlog::color_mode::always;
    } else if (style == ColorStyle::Never) {
        mode = spdlog::color_mode::never;
    }
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
    sink->set_pattern(kPattern);
    // Problems are logged after the sink is installed and through entry(), so they appear only
    // when the filter lets "zarvon" warnings through; the default error level hides them.
    install_sink(sink, filter);
    for (const auto& p : problems) {
        entry().warn("{}", p);
    }
}

void set_sink_for_testing(std::shared_ptr<spdlog::sinks::sink> sink, const LogFilter& filter) {
    install_sink(sink, filter);
}

spdlog::logger& logger(Target target) {
    return *loggers()[static_cast<std::size_t>(target)];
}

}  // namespace zarvon::log
