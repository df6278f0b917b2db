// The host parser and serialiser of URLs. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "url/parse_error.h"

namespace zarvon::url {

enum class HostKind {
    Domain,  // lower-case ASCII, after IDNA
    Ipv4,
    Ipv6,
    Opaque,  // a non-special URL's host, percent-encoded
    Empty,   // the empty host of file: and non-special URLs
};

// A parsed host, kept in its serialised form ("[" and "]" around IPv6 addresses).
struct Host {
    HostKind kind = HostKind::Empty;
    std::string text;
    friend bool operator==(const Host&, const Host&) = default;
};

// Parses `input` (raw bytes from the URL, not yet percent-decoded); `is_opaque` for the hosts
// of non-special schemes. An empty `input` gives the empty host only when `is_opaque`.
tl::expected<Host, ParseError> parse_host(std::string_view input, bool is_opaque);

// The URL Standard's "domain to ASCII" with beStrict false: none on failure or an empty result.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// Address parsers on their own, for callers that hold a bare address.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);

std::string serialize_ipv4(std::uint32_t address);
// Without the brackets: lower-case hex, the first longest run of two or more zero pieces as "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

}  // namespace zarvon::url
