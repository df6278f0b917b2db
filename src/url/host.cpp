/*
 * Parses and serialises URL hosts: bracketed IPv6 addresses, opaque hosts, and domains that are
 * percent-decoded, converted to ASCII and then, when their last label is numeric, read as IPv4
 * addresses. parse_host picks the branch, and each branch returns a Host whose text is already in
 * serialised form. The IPv4 reader accepts decimal, octal and hex parts and one to four of them;
 * the IPv6 reader accepts "::" compression and a dotted IPv4 tail.
 */
#include "url/host.h"

#include <algorithm>

#include "url/idna.h"
#include "url/percent_encode.h"
#include "util/utf8.h"

namespace zarvon::url {
namespace {

// Bytes an opaque host may never contain; domains reject these too, plus the extra bytes below.
bool is_forbidden_host_byte(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// Adds control bytes below 0x20, the percent sign and DEL; parse_host checks this on the text
// after percent-decoding and ASCII conversion.
bool is_forbidden_domain_byte(unsigned char c) {
    return is_forbidden_host_byte(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// ASCII-only lower-casing, independent of the locale; other bytes pass through.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Any value past this is out of range for every check below; capping it keeps arbitrarily
// long digit strings from overflowing.
constexpr std::uint64_t kIpv4NumberCap = std::uint64_t{1} << 33;

// A leading 0x or 0X selects hex and a leading 0 with more characters selects octal; "0x" alone
// reads as 0, "0" as decimal zero, and "08" fails because 8 is not an octal digit. Empty input is
// not a number.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        radix = 16;
        input.remove_prefix(2);
    } else if (input.size() >= 2 && input[0] == '0') {
        radix = 8;
        input.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : input) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        if (digit >= radix) {
            return std::nullopt;
        }
        // Once the value reaches the cap it stays there: cap × 16 + 15 is far below 2^64, so the
        // product cannot overflow, and a capped value still fails every range check in parse_ipv4.
        value = std::min(value * radix + digit, kIpv4NumberCap);
    }
    return value;
}

// Whether the host parser must treat `domain` as an IPv4 address: its last label (ignoring
// one trailing empty label) is a number in any of the forms the IPv4 parser accepts.
bool ends_in_a_number(std::string_view domain) {
    // One trailing dot is dropped; a domain that is only "." has an empty last label and is not a
    // number.
    if (!domain.empty() && domain.back() == '.') {
        if (domain.size() == 1) {
            return false;
        }
        domain.remove_suffix(1);
    }
    const std::size_t dot = domain.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    // All-digit labels count even when the number reader rejects them, such as "09", so "foo.09"
    // is sent to parse_ipv4 and fails as an invalid IPv4 address rather than passing as a domain.
    if (!last.empty() &&
        std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

tl::expected<Host, ParseError> parse_opaque_host(std::string_view input) {
    for (const char c : input) {
        if (is_forbidden_host_byte(static_cast<unsigned char>(c))) {
            return tl::unexpected(ParseError::InvalidOpaqueHost);
        }
    }
    // The percent sign is not forbidden here, so existing escapes stay as they are while bytes of
    // EncodeSet::C0Control get encoded; empty input makes an Empty host.
    Host host{input.empty() ? HostKind::Empty : HostKind::Opaque, {}};
    percent_encode_append(host.text, input, EncodeSet::C0Control);
    return host;
}

}  // namespace

// Every number but the last must fit in a byte, and the last fills all remaining bytes. Example:
// "1.2.3" has count 3, so 3 must be below 2^16, and the address is 1<<24 + 2<<16 + 3, serialised
// as 1.2.0.3.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    // A single trailing dot is ignored, but "." alone is kept and then fails on its empty part.
    if (!input.empty() && input.back() == '.' && input.size() > 1) {
        input.remove_suffix(1);
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part = input.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // A fifth part fails before it is read.
        if (count == numbers.size()) {
            return std::nullopt;
        }
        const auto number = parse_ipv4_number(part);
        if (!number) {
            return std::nullopt;
        }
        numbers[count++] = *number;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    const std::uint64_t last = numbers[count - 1];
    // With count parts, the last may use 5 - count bytes: four for a lone number, one when there
    // are four parts.
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) {
        return std::nullopt;
    }
    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(address);
}

// Reads up to eight 16-bit pieces of one to four hex digits each; "::" always stands for at least
// one zero piece, and compress records the piece index just after it.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const std::size_t n = input.size();
    const auto at = [&](std::size_t i) -> int {
        return i < n ? static_cast<unsigned char>(input[i]) : -1;
    };
    const auto hex = [](int c) -> int {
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
    };
    // A leading colon must begin "::", which leaves piece 0 zero and sets compress to 1.
    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return std::nullopt;
        }
        p += 2;
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8) {
            return std::nullopt;
        }
        // A colon at the start of a piece is the second colon of "::", the first having ended the
        // previous piece; a second "::" fails.
        if (at(p) == ':') {
            if (compress) {
                return std::nullopt;
            }
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits are taken; a fifth is left in place and fails at the check for a
        // colon or the end below.
        while (length < 4 && hex(at(p)) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0) {
                return std::nullopt;
            }
            // The digits just read were the first IPv4 number, so the reader steps back to parse
            // them as decimal; the tail needs two free pieces, so it may start at piece 6 at most.
            p -= length;
            if (piece > 6) {
                return std::nullopt;
            }
            int numbers_seen = 0;
            while (at(p) != -1) {
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (at(p) < '0' || at(p) > '9') {
                    return std::nullopt;
                }
                // -1 marks no digit yet; a zero followed by another digit fails, as does any
                // number above 255.
                int ipv4_piece = -1;
                while (at(p) >= '0' && at(p) <= '9') {
                    const int digit = at(p) - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = digit;
                    } else if (ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + digit;
                    }
                    if (ipv4_piece > 255) {
                        return std::nullopt;
                    }
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return std::nullopt;
            }
            break;
        }
        // A colon after a piece must be followed by more text, so one trailing colon fails; "::"
        // at the end passes because the next round takes the second colon as compression.
        if (at(p) == ':') {
            ++p;
            if (at(p) == -1) {
                return std::nullopt;
            }
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    // Pieces read after the compression point move to the end, last first. Example: "1::2" ends
    // with piece 3 and compress 2, so one swap moves 2 from piece 2 to piece 7, giving
    // 1:0:0:0:0:0:0:2. Without "::" exactly eight pieces are needed.
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

// Four decimal bytes, most significant first: 0x01020003 becomes 1.2.0.3.
std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFFu);
        if (shift != 0) {
            out.push_back('.');
        }
    }
    return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
    // The first longest run of zero pieces, when it is at least two long.
    std::optional<std::size_t> compress;
    // Starting at 1 means a run must be at least two long to be compressed, and the strict
    // comparison keeps the first of equal runs. Example: 1:0:0:2:0:0:0:3 compresses the
    // three-piece run.
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < 8; ++i) {
        if (compress && i == *compress) {
            // The piece before the run already wrote its colon, so only one more is added unless
            // the run starts at piece 0; i then skips the rest of the run. Example: all zero but a
            // last 1 gives "::1".
            out += i == 0 ? "::" : ":";
            i += best - 1;
            continue;
        }
        const unsigned v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (v >> shift) & 0xFu;
            // Leading zero digits are dropped, but shift 0 always writes one digit, so a zero
            // piece prints as "0".
            if (digit != 0 || started || shift == 0) {
                out.push_back(kHex[digit]);
                started = true;
            }
        }
        if (i != 7) {
            out.push_back(':');
        }
    }
    return out;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    // An ASCII domain is only lower-cased; IDNA does not judge its labels, not even ACE
    // ("xn--") labels that would not decode, which is how the web-platform tests expect it.
    const bool plain = std::all_of(domain.begin(), domain.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::optional<std::string> ascii;
    if (plain) {
        ascii.emplace(domain);
        std::transform(ascii->begin(), ascii->end(), ascii->begin(), ascii_lower);
    } else if (utf8::is_valid(domain)) {
        ascii = uts46_to_ascii(domain);
    }
    // Ill-formed UTF-8 stands for U+FFFD, which IDNA never admits: no result.
    if (!ascii || ascii->empty()) {
        // An empty result also counts as none, including the empty domain, which the plain branch
        // would otherwise pass through unchanged.
        return std::nullopt;
    }
    return ascii;
}

tl::expected<Host, ParseError> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        // "[" alone or a missing closing bracket fails before parse_ipv6 runs; brackets always
        // mean IPv6, whatever is_opaque says.
        if (input.size() < 2 || input.back() != ']') {
            return tl::unexpected(ParseError::InvalidIpv6);
        }
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return tl::unexpected(ParseError::InvalidIpv6);
        }
        Host host{HostKind::Ipv6, "["};
        host.text += serialize_ipv6(*address);
        host.text += ']';
        return host;
    }
    if (is_opaque) {
        return parse_opaque_host(input);
    }
    // Percent escapes are decoded before the ASCII conversion and the forbidden-byte check runs
    // afterwards, so an escaped forbidden byte such as %2F still fails.
    auto ascii = domain_to_ascii(percent_decode(input));
    if (!ascii) {
        return tl::unexpected(ParseError::InvalidDomain);
    }
    for (const char c : *ascii) {
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) {
            return tl::unexpected(ParseError::InvalidDomain);
        }
    }
    // A domain whose last label is numeric must be a valid IPv4 address and is never kept as a
    // domain. Example: "0x7f.1" gives 127 and 1, so 127<<24 + 1, serialised as 127.0.0.1.
    if (ends_in_a_number(*ascii)) {
        const auto address = parse_ipv4(*ascii);
        if (!address) {
            return tl::unexpected(ParseError::InvalidIpv4);
        }
        return Host{HostKind::Ipv4, serialize_ipv4(*address)};
    }
    return Host{HostKind::Domain, std::move(*ascii)};
}

}  // namespace zarvon::url
