// URL records and the basic URL parser of the WHATWG URL Standard. Pure; any thread.
//
// Input is taken as bytes: ill-formed UTF-8 counts as U+FFFD, as it would once converted to
// a string of scalar values. Only UTF-8 query encoding is supported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "url/host.h"
#include "url/parse_error.h"

namespace zarvon::url {

class Url;

// Parses `input`, relative to `base` when one is given. The base must itself be a parse
// result; the returned URL does not refer to it.
tl::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// The default port of a special scheme; none for "file" and for non-special schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

class Url {
  public:
    // The record, as the parser left it.
    const std::string& scheme() const { return scheme_; }  // lower case, no ":"
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    const std::optional<Host>& host() const { return host_; }
    // Absent when none was written or the written one is the scheme's default.
    std::optional<std::uint16_t> port() const { return port_; }
    bool has_opaque_path() const { return opaque_path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    bool is_special() const { return special_; }
    bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

    // Serialisations, named after the URL API's attributes.
    std::string href() const;
    std::string protocol() const;   // scheme and ":"
    std::string host_port() const;  // the API's "host": hostname and ":port" when there is one
    std::string hostname() const;
    std::string port_text() const;  // the API's "port": decimal, or empty
    const std::string& pathname() const { return path_; }
    std::string search() const;  // "?" and the query, or empty when the query is null or empty
    std::string hash() const;    // "#" and the fragment, likewise
    // The ASCII serialisation of the URL's origin: "null" for an opaque origin.
    std::string origin() const;

  private:
    friend class Parser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<Host> host_;
    std::optional<std::uint16_t> port_;
    // The path kept serialised: "/" before each segment, or the opaque path as it stands.
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
    bool opaque_path_ = false;
    bool special_ = false;
};

}  // namespace zarvon::url
