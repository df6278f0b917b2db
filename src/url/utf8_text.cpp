/*
 * Walks byte strings as UTF-8 one character at a time and rebuilds them with U+FFFD in place of
 * ill-formed pieces. decode_utf8_at reports each step's code point, byte count and whether it was
 * well formed. to_well_formed_utf8 loops over those steps, copying a good character's bytes
 * unchanged and encoding one U+FFFD with append_utf8 for each bad piece.
 */
#include "url/utf8_text.h"

#include "util/utf8.h"

namespace zarvon::url {

Utf8Step decode_utf8_at(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    char32_t cp = 0;
    // The accepted range of the second byte narrows for some leads; this rules out overlong
    // forms, surrogates and values past U+10FFFF without decoding them first.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Lead bytes 0xC0, 0xC1, 0xF5 to 0xFF and the continuation bytes 0x80 to 0xBF all fall to the
    // final else as one-byte pieces; 0xC0 and 0xC1 could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0Fu;
        // E0 needs A0 or more next, so E0 80 80 (an overlong U+0000) is refused; ED stops at 9F,
        // which keeps out the surrogates D800 to DFFF.
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07u;
        // F0 needs 90 or more next, so nothing below U+10000 is accepted; F4 stops at 8F, so
        // nothing past U+10FFFF is accepted.
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return {kReplacementCharacter, 1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        // A sequence cut off by the end of the text counts the bytes seen so far as one piece; E2
        // 82 at the end gives length 2.
        if (pos + k >= text.size()) {
            return {kReplacementCharacter, k, false};
        }
        const auto byte = static_cast<unsigned char>(text[pos + k]);
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        // The bad byte is not taken: length k stops before it, so it is decoded afresh as the next
        // step. E2 41 gives U+FFFD of length 1, then 'A'.
        if (byte < lo || byte > hi) {
            return {kReplacementCharacter, k, false};
        }
        cp = (cp << 6) | (byte & 0x3Fu);
    }
    return {cp, length, true};
}

// The byte count follows the value's size; U+FFFD is below 0x10000, so it takes three bytes: EF BF
// BD.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string to_well_formed_utf8(std::string_view text) {
    // Valid input is copied whole without stepping through it.
    if (utf8::is_valid(text)) {
        return std::string(text);
    }
    std::string out;
    // A replacement writes three bytes but may stand for a single input byte, so the output can
    // outgrow the input; the extra 8 is only a starting margin.
    out.reserve(text.size() + 8);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Step step = decode_utf8_at(text, pos);
        if (step.well_formed) {
            out.append(text.substr(pos, step.length));
        } else {
            append_utf8(out, kReplacementCharacter);
        }
        // step.length is at least 1 while pos < size, so the loop always advances.
        pos += step.length;
    }
    return out;
}

}  // namespace zarvon::url
