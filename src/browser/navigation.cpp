#include "browser/navigation.h"

#include <algorithm>
#include <cstdio>

#include "log/log.h"
#include "url/url.h"
#include "url/utf8_text.h"
#include "zarvon/build_config.h"

namespace zarvon::browser::navigation {
namespace {

constexpr std::string_view kAboutBlank = "about:blank";
constexpr std::string_view kDataPrefix = "data:";
constexpr std::string_view kJavascriptPrefix = "javascript:";
constexpr std::string_view kChromeSchemePrefix = "zv://";
constexpr std::string_view kChromePrefix = "zv://localhost";
constexpr std::string_view kAllowedScheme = "https";
constexpr std::uint16_t kAllowedPort = 443;
// These caps count input bytes; escapes make the written excerpt longer than the cap.
constexpr std::size_t kDangerousExcerptBytes = 50;
constexpr std::size_t kParseErrorExcerptBytes = 100;

constexpr std::string_view kDangerousScheme = "Xavfli protokol bloklandi: ";
constexpr std::string_view kParseFailed = "URL parse qilib bo'lmadi: ";
constexpr std::string_view kNotHttps = "HTTPS emas, bloklandi: ";
constexpr std::string_view kNonStandardPort = "Nostandart port bloklandi: ";
constexpr std::string_view kNoHost = "Host topilmadi";
constexpr std::string_view kTooManyLabels = "Juda ko'p subdomen darajasi: ";

// Characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const url::Utf8Step first = url::decode_utf8_at(text, 0);
        // An ill-formed sequence stops trimming, so broken bytes at either end stay in the text
        // for the later checks.
        if (!first.well_formed || !is_white_space(first.code_point)) {
            break;
        }
        text.remove_prefix(first.length);
    }
    while (!text.empty()) {
        // The last character starts at the nearest byte that is not a continuation byte.
        std::size_t start = text.size() - 1;
        // Steps back over at most three continuation bytes. For text ending in C2 A0 (U+00A0),
        // start lands on C2, the decoded length 2 reaches the end, and the no-break space is
        // removed. A stray continuation byte at the end decodes ill-formed or short, which stops
        // the loop.
        while (start > 0 && text.size() - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const url::Utf8Step last = url::decode_utf8_at(text, start);
        if (!last.well_formed || start + last.length != text.size() ||
            !is_white_space(last.code_point)) {
            break;
        }
        text.remove_suffix(last.length);
    }
    return text;
}

// The platform domain itself, or a sub-domain of it (a "." right before the domain).
bool is_platform_host(std::string_view host) {
    constexpr std::string_view domain = config::kPlatformDomain;
    if (host == domain) {
        return true;
    }
    // With domain D, "x.D" passes but "xD" does not, since the byte right before D must be a dot.
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

// Excerpts are only made when the record will be written: the policy sits on every
// navigation, and refusals are common.
void warn_with_excerpt(std::string_view message, std::string_view text, std::size_t max_bytes) {
    auto& logger = log::navigation();
    if (logger.should_log(spdlog::level::warn)) {
        logger.warn("{}{}", message, log_excerpt(text, max_bytes));
    }
}

}  // namespace

std::string log_excerpt(std::string_view text, std::size_t max_bytes) {
    std::string out;
    out.reserve(std::min(text.size(), max_bytes));
    std::size_t pos = 0;
    while (pos < text.size()) {
        const url::Utf8Step step = url::decode_utf8_at(text, pos);
        // A character that would cross the cap is dropped whole, so the cut never splits a
        // sequence. pos never passes max_bytes, so the subtraction cannot wrap.
        if (step.length > max_bytes - pos) {
            break;
        }
        const char32_t c = step.code_point;
        if (!step.well_formed) {
            url::append_utf8(out, url::kReplacementCharacter);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
            out += escape;
        } else if (c >= 0x80 && c <= 0x9F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else {
            out.append(text.substr(pos, step.length));
        }
        pos += step.length;
    }
    return out;
}

bool is_url_allowed(std::string_view address) {
    const std::string_view text = trim_white_space(address);
    if (text == kAboutBlank) {
        return true;
    }
    // These prefix tests are case-sensitive and run on the trimmed text before any parsing.
    if (text.starts_with(kDataPrefix) || text.starts_with(kJavascriptPrefix)) {
        warn_with_excerpt(kDangerousScheme, text, kDangerousExcerptBytes);
        return false;
    }
    if (text.starts_with(kChromeSchemePrefix)) {
        return text.starts_with(kChromePrefix);
    }
    const auto url = url::parse(text);
    if (!url) {
        warn_with_excerpt(kParseFailed, text, kParseErrorExcerptBytes);
        return false;
    }
    if (url->scheme() != kAllowedScheme) {
        log::navigation().warn("{}{}", kNotHttps, url->scheme());
        return false;
    }
    // Only an explicit port other than 443 is refused; an absent port passes.
    if (url->port() && *url->port() != kAllowedPort) {
        log::navigation().warn("{}{}", kNonStandardPort, *url->port());
        return false;
    }
    if (!url->host()) {
        log::navigation().warn("{}", kNoHost);
        return false;
    }
    // Hosts of special URLs are ASCII once parsed (domains go through IDNA, addresses are
    // serialised), so ASCII lower-casing is the full lower-casing here; it is normally a no-op.
    std::string lowered;
    std::string_view host = url->host()->text;
    // Copies only when an upper-case byte is present; otherwise host keeps viewing the parsed
    // URL's own text.
    if (std::any_of(host.begin(), host.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        lowered = host;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
        });
        host = lowered;
    }
    // Hosts outside the platform domain are refused without a warning.
    if (!is_platform_host(host)) {
        return false;
    }
    // Labels are dots plus one: "a.b.c.d.e" has four dots and five labels and is refused, while
    // "a.b.c.d" passes.
    if (static_cast<std::size_t>(std::count(host.begin(), host.end(), '.')) + 1 > kMaxHostLabels) {
        log::navigation().warn("{}{}", kTooManyLabels, host);
        return false;
    }
    return true;
}

}  // namespace zarvon::browser::navigation
