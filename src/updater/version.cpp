/*
 * Compares release versions part by part after reading each dotted part as an unsigned 32-bit
 * number.
 */
#include "updater/version.h"

#include <algorithm>
#include <limits>

#include "zarvon/build_config.h"

namespace zarvon::updater {
namespace {

std::uint32_t parse_part(std::string_view part) {
    if (!part.empty() && part.front() == '+') {
        part.remove_prefix(1);
    }
    if (part.empty()) {
        return 0;
    }
    // Checked after every digit, so the 64-bit value stays at most 4294967295 × 10 + 9 and cannot
    // overflow; "4294967296" reads as 0.
    std::uint64_t value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return 0;
        }
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::vector<std::uint32_t> parse_version(std::string_view text) {
    std::vector<std::uint32_t> parts;
    while (true) {
        const auto dot = text.find('.');
        // substr(0, npos) takes the rest of the text. Example: "1..+2" gives 1, then 0 for the
        // empty part, then 2.
        parts.push_back(parse_part(text.substr(0, dot)));
        if (dot == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(dot + 1);
    }
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
    const auto a = parse_version(candidate);
    const auto b = parse_version(current);
    // Example: "1.2" against "1.2.0" is equal, so not newer; "1.10" against "1.9" is newer because
    // 10 > 9.
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t x = i < a.size() ? a[i] : 0;
        const std::uint32_t y = i < b.size() ? b[i] : 0;
        if (x != y) {
            return x > y;
        }
    }
    return false;
}

bool is_newer_version(std::string_view candidate) {
    return is_newer_version(candidate, config::kUpdaterVersion);
}

}  // namespace zarvon::updater
