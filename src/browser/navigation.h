// The navigation policy: the one decision whether a tab, the command line or the chrome may
// open an address. Stateless; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvon::browser::navigation {

// Allowed hosts have at most this many labels ("a.b.zarvon.uz").
inline constexpr unsigned kMaxHostLabels = 4;

// True when `address` (bytes of any kind, normally UTF-8) may be opened: "about:blank", the
// chrome's own pages, and HTTPS pages on the platform domain or its sub-domains, on the
// standard port, at most four labels deep. Most refusals write a warning under the target
// "zarvon::browser::navigation".
bool is_url_allowed(std::string_view address);

// `text` made safe for a log record: at most `max_bytes` of it, cut between characters;
// ill-formed UTF-8 as U+FFFD; control characters as \xNN (C0 and DEL) or \uNNNN (C1), so that
// an address cannot forge records or drive the terminal that shows them.
std::string log_excerpt(std::string_view text, std::size_t max_bytes = std::string_view::npos);

}  // namespace zarvon::browser::navigation
