/*
 * Percent-encoding driven by a 256-entry table in which each byte holds one bit per EncodeSet; a
 * byte is escaped under a set when that set's bit is on. make_table builds the table at compile
 * time. in_encode_set and percent_encode_append read it, and percent_decode reverses the escaping
 * through hex_value.
 */
#include "url/percent_encode.h"

#include <array>
#include <cstdint>

namespace zarvon::url {
namespace {

// Each set's bit is its enumerator's position, so C0Control is 1 and Path is 1 << 4, which is 16.
// A table entry has eight bits, enough for the seven sets.
constexpr std::uint8_t bit(EncodeSet set) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set));
}

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    const auto add = [&table](std::string_view chars, std::uint8_t bits) {
        for (const char c : chars) {
            table[static_cast<unsigned char>(c)] |= bits;
        }
    };
    // Each byte is added to the smallest set that holds it and to every set above it in the chain,
    // which keeps each set a superset of the ones below it.
    const std::uint8_t query_and_up = bit(EncodeSet::Query) | bit(EncodeSet::SpecialQuery) |
                                      bit(EncodeSet::Path) | bit(EncodeSet::Userinfo) |
                                      bit(EncodeSet::Component);
    const std::uint8_t path_and_up =
        bit(EncodeSet::Path) | bit(EncodeSet::Userinfo) | bit(EncodeSet::Component);
    const std::uint8_t userinfo_and_up = bit(EncodeSet::Userinfo) | bit(EncodeSet::Component);
    for (unsigned b = 0; b < 256; ++b) {
        // Controls, DEL and every non-ASCII byte get all bits, so they are escaped in every set,
        // C0Control included.
        if (b < 0x20 || b > 0x7E) {
            table[b] = 0xFF;
        }
    }
    add(" \"<>", bit(EncodeSet::Fragment) | query_and_up);
    add("`", bit(EncodeSet::Fragment));
    add("#", query_and_up);
    add("'", bit(EncodeSet::SpecialQuery));
    add("?^`{}", path_and_up);
    add("/:;=@[\\]|", userinfo_and_up);
    // '%' is escaped only under Component; under the other sets an existing %XX passes through
    // unchanged.
    add("$%&+,", bit(EncodeSet::Component));
    return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();
constexpr std::string_view kHexUpper = "0123456789ABCDEF";

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
    return (kTable[byte] & bit(set)) != 0;
}

void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set) {
    const std::uint8_t mask = bit(set);
    std::size_t plain_from = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((kTable[b] & mask) == 0) {
            continue;
        }
        // Unescaped bytes are copied a run at a time, from just after the last escape up to this
        // byte.
        out.append(bytes.substr(plain_from, i - plain_from));
        const std::array<char, 3> escape{'%', kHexUpper[b >> 4], kHexUpper[b & 0x0F]};
        out.append(escape.data(), escape.size());
        plain_from = i + 1;
    }
    out.append(bytes.substr(plain_from));
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' not followed by two hex digits, such as "%4" at the end or "%zz", is copied as a
        // literal byte.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace zarvon::url
