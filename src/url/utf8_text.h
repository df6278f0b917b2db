// Decoding helpers for text that arrives as arbitrary bytes. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvon::url {

// One step through UTF-8 text: a well-formed character, or one ill-formed piece (a maximal
// subpart, as Unicode counts them for replacement) that stands for U+FFFD.
struct Utf8Step {
    char32_t code_point = 0;  // U+FFFD for an ill-formed piece
    std::size_t length = 0;   // bytes taken, at least 1 inside the text
    bool well_formed = false;
};

// The character or ill-formed piece that starts at `pos` (< text.size()).
Utf8Step decode_utf8_at(std::string_view text, std::size_t pos);

// The same text with every ill-formed piece replaced by U+FFFD.
std::string to_well_formed_utf8(std::string_view text);

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends `cp` (a Unicode scalar value) encoded as UTF-8.
void append_utf8(std::string& out, char32_t cp);

}  // namespace zarvon::url
