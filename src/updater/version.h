// Version numbers of releases: dotted lists of unsigned 32-bit parts. Pure; any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zarvon::updater {

// Splits at every "." (the empty text is one empty part). A part is an optional "+" and
// ASCII decimal digits; an empty part, any other character or a value past 4294967295
// reads as 0, so a malformed manifest can never look newer through the broken part.
std::vector<std::uint32_t> parse_version(std::string_view text);

// True when `candidate` is newer than `current`: the first differing part decides, missing
// parts count as 0.
bool is_newer_version(std::string_view candidate, std::string_view current);

// Against the version the updater runs as (the build setting kUpdaterVersion).
bool is_newer_version(std::string_view candidate);

}  // namespace zarvon::updater
