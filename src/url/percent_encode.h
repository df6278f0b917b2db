// Percent-encoding and -decoding of URL components. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace zarvon::url {

// The URL Standard's percent-encode sets, each a superset of the one before it except where
// noted: C0 control < fragment; C0 control < query < special-query; query < path < userinfo
// < component.
enum class EncodeSet : unsigned char {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
};

// True when `byte` is written as %XX under `set`. Every byte of a multi-byte UTF-8 character
// is, in every set, so encoding UTF-8 byte by byte equals encoding it character by character.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `bytes` to `out`, each byte of the set as %XX with upper-case hex digits.
void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set);

// Replaces every %XX with two hex digits by its byte; other bytes stay as they are.
std::string percent_decode(std::string_view text);

}  // namespace zarvon::url
