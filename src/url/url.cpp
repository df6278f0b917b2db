/*
 * Parses URL strings into Url values and serialises them back. parse first trims the input, drops
 * its tabs and newlines and rewrites malformed UTF-8. A Parser then runs a state machine over the
 * bytes, filling its url_ with scheme, credentials, host, port, path, query and fragment, and
 * takes parts from an optional base Url. Hosts go through parse_host, and each component is
 * percent-encoded with its own EncodeSet as it is read. The Url accessors and href build strings
 * from those stored fields, and origin parses a blob URL's path again.
 */
#include "url/url.h"

#include <algorithm>
#include <array>

#include "url/percent_encode.h"
#include "url/utf8_text.h"
#include "util/utf8.h"

namespace zarvon::url {

// The final return covers values outside the listed enumerators, which no case matches.
std::string_view describe(ParseError error) {
    switch (error) {
        case ParseError::MissingSchemeNonRelativeUrl:
            return "no scheme and no usable base URL";
        case ParseError::HostMissing:
            return "host missing";
        case ParseError::InvalidIpv6:
            return "invalid IPv6 address";
        case ParseError::InvalidIpv4:
            return "invalid IPv4 address";
        case ParseError::InvalidDomain:
            return "invalid domain";
        case ParseError::InvalidOpaqueHost:
            return "invalid host";
        case ParseError::PortOutOfRange:
            return "port out of range";
        case ParseError::PortInvalid:
            return "invalid port";
    }
    return "unknown URL error";
}

namespace {

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> port;
};

// The schemes that make a URL special; for these the parser treats '\\' like '/' in the authority,
// host and path.
constexpr std::array<SpecialScheme, 6> kSpecialSchemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// Parser::at returns this for any position outside the input, so the states see the end of input
// as one more step.
constexpr int kEof = -1;

bool is_ascii_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(int c) {
    return c >= '0' && c <= '9';
}
char ascii_lower(int c) {
    return static_cast<char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
}

// Accepts "C:" and "C|"; the normalised form below allows only the colon.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

// True only when the drive letter is the whole string or is followed by '/', '\\', '?' or '#':
// "C:/x" and "C:" qualify, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
        return false;
    }
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// Matches the encoded dot, "%2e" or "%2E".
bool is_dot_2e(std::string_view s) {
    return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E');
}

bool is_single_dot_segment(std::string_view s) {
    return s == "." || is_dot_2e(s);
}

// Accepts "..", ".%2e", "%2e." and "%2e%2e", with either case of the e.
bool is_double_dot_segment(std::string_view s) {
    if (s == "..") {
        return true;
    }
    if (s.size() == 4) {
        return (s[0] == '.' && is_dot_2e(s.substr(1))) ||
               (is_dot_2e(s.substr(0, 3)) && s[3] == '.');
    }
    return s.size() == 6 && is_dot_2e(s.substr(0, 3)) && is_dot_2e(s.substr(3));
}

// The first segment of a serialised, non-opaque path ("/a/b" gives "a").
std::string_view first_path_segment(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    // The search starts after the leading '/', so "/a", having no second slash, gives all of "a".
    const std::size_t end = path.find('/', 1);
    return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go wherever they are.
std::string_view preprocess(std::string_view input, std::string& storage) {
    // Pure ASCII is always valid UTF-8, so the validity scan runs only when some byte is 0x80 or
    // above.
    const bool ascii = std::all_of(input.begin(), input.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && !utf8::is_valid(input)) {
        // From here on `input` may point into `storage`, which must outlive the returned view.
        storage = to_well_formed_utf8(input);
        input = storage;
    }
    // Trimming removes every byte up to 0x20, which covers all C0 controls and the space.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
        input.remove_prefix(1);
    }
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
        input.remove_suffix(1);
    }
    const auto is_tab_or_newline = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
    // When there is nothing to strip, the trimmed view is returned without copying.
    if (std::none_of(input.begin(), input.end(), is_tab_or_newline)) {
        return input;
    }
    std::string cleaned;
    cleaned.reserve(input.size());
    for (const char c : input) {
        if (!is_tab_or_newline(c)) {
            cleaned.push_back(c);
        }
    }
    storage = std::move(cleaned);
    return storage;
}

// A set of ASCII bytes, for finding where a run of ordinary input ends.
class ByteSet {
  public:
    constexpr explicit ByteSet(std::string_view bytes) {
        for (const char c : bytes) {
            bits_[static_cast<unsigned char>(c)] = true;
        }
    }
    constexpr bool contains(char c) const { return bits_[static_cast<unsigned char>(c)]; }

  private:
    std::array<bool, 256> bits_{};
};

// Stop sets for find_any and find_stop, each holding the bytes that its state handles one at a
// time; the variants with '\\' are used for special URLs. The host sets include '[' and ']' so
// bracket tracking sees each of them.
constexpr ByteSet kAuthorityStops("@/?#");
constexpr ByteSet kSpecialAuthorityStops("@/?#\\");
constexpr ByteSet kHostStops(":[]/?#");
constexpr ByteSet kSpecialHostStops(":[]/?#\\");
constexpr ByteSet kPathStops("/?#");
constexpr ByteSet kSpecialPathStops("/?#\\");
// Spaces stop an opaque-path run so that each one can be checked against the byte after it.
constexpr ByteSet kOpaquePathStops("? #");
constexpr ByteSet kQueryStops("#");

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

}  // namespace

// Gives none both for file, whose entry has no port, and for any scheme not in the table.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    for (const auto& s : kSpecialSchemes) {
        if (s.name == scheme) {
            return s.port;
        }
    }
    return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
    return std::any_of(kSpecialSchemes.begin(), kSpecialSchemes.end(),
                       [scheme](const SpecialScheme& s) { return s.name == scheme; });
}

// The state machine over one input; the URL under construction is `url_`.
class Parser {
  public:
    Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

    tl::expected<Url, ParseError> run();

  private:
    // Reads through at() let states look one byte ahead without bounds checks; negative positions
    // and positions at or past the end both give kEof.
    int at(std::ptrdiff_t i) const {
        return i >= 0 && i < size() ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)])
                                    : kEof;
    }
    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(in_.size()); }
    std::string_view rest_from(std::ptrdiff_t i) const {
        // Clamped, so a position at or past the end gives an empty view.
        return in_.substr(static_cast<std::size_t>(std::min(i, size())));
    }
    std::string_view span(std::ptrdiff_t from, std::ptrdiff_t to) const {
        return in_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }
    // The first position at or after `from` holding a byte of `stops`, or the end.
    std::ptrdiff_t find_any(std::ptrdiff_t from, const ByteSet& stops) const {
        const std::ptrdiff_t n = size();
        while (from < n && !stops.contains(in_[static_cast<std::size_t>(from)])) {
            ++from;
        }
        return from;
    }
    // Where a run of ordinary bytes ends in the given state; special URLs also stop at "\\".
    std::ptrdiff_t find_stop(std::ptrdiff_t from, const ByteSet& stops,
                             const ByteSet& special_stops) const {
        return find_any(from, url_.special_ ? special_stops : stops);
    }
    // Whether `c` ends an authority, host or port component.
    bool ends_authority(int c) const {
        return c == kEof || c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\');
    }

    void set_scheme(std::string scheme) {
        url_.special_ = is_special_scheme(scheme);
        url_.scheme_ = std::move(scheme);
    }
    // base_ is non-null here, since Relative and RelativeSlash are entered only from NoScheme or
    // SpecialRelativeOrAuthority, and both require a base.
    void copy_authority_from_base() {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
    }

    bool path_is_empty() const { return url_.path_.empty(); }
    void append_segment(std::string_view segment) {
        url_.path_.push_back('/');
        url_.path_.append(segment);
    }
    // Drops the last segment, so "/a/b" becomes "/a" and "/a" becomes empty. A file: path that is
    // only a normalised drive letter, such as "/C:", is kept as it is.
    void shorten_path() {
        std::string& path = url_.path_;
        if (url_.scheme_ == "file" && std::count(path.begin(), path.end(), '/') == 1 &&
            is_normalized_windows_drive_letter(first_path_segment(path))) {
            return;
        }
        if (!path.empty()) {
            path.erase(path.rfind('/'));
        }
    }

    // emplace replaces any query copied from the base with an empty one, which the query state
    // then fills; start_fragment does the same for the fragment.
    void start_query(State& state) {
        url_.query_.emplace();
        state = State::Query;
    }
    void start_fragment(State& state) {
        url_.fragment_.emplace();
        state = State::Fragment;
    }

    std::string_view in_;
    const Url* base_;
    Url url_;
};

// Each pass hands the byte at p to the current state, then the loop advances p. A state that steps
// p back by one gives the same byte to its next state, and bulk states set p to just before their
// stop byte. The end is seen as kEof at p == n, and the loop exits once a step leaves p at or past
// n, so a --p at the end gives the new state its own kEof step.
tl::expected<Url, ParseError> Parser::run() {
    State state = State::SchemeStart;
    std::string buffer;
    // These flags persist across several '@' in one authority; inside_brackets marks an IPv6
    // literal so that its colons are not taken as a port.
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    const std::ptrdiff_t n = size();

    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = at(p);
        switch (state) {
            case State::SchemeStart:
                if (is_ascii_alpha(c)) {
                    buffer.push_back(ascii_lower(c));
                    state = State::Scheme;
                } else {
                    state = State::NoScheme;
                    // Stepping p back hands the same byte to NoScheme.
                    --p;
                }
                break;

            case State::Scheme:
                if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer.push_back(ascii_lower(c));
                } else if (c == ':') {
                    set_scheme(std::move(buffer));
                    buffer.clear();
                    if (url_.scheme_ == "file") {
                        state = State::File;
                    } else if (url_.special_ && base_ != nullptr &&
                               base_->scheme_ == url_.scheme_) {
                        state = State::SpecialRelativeOrAuthority;
                    } else if (url_.special_) {
                        state = State::SpecialAuthoritySlashes;
                    } else if (at(p + 1) == '/') {
                        state = State::PathOrAuthority;
                        ++p;
                    } else {
                        // With no slash after the colon, as in "mailto:x", everything up to a
                        // query or fragment is an opaque path.
                        url_.opaque_path_ = true;
                        state = State::OpaquePath;
                    }
                } else {
                    // Not a scheme after all: read the input again as a relative reference.
                    buffer.clear();
                    state = State::NoScheme;
                    // p of -1 becomes 0 after the loop increment, so NoScheme reads the input from
                    // its first byte.
                    p = -1;
                }
                break;

            case State::NoScheme:
                // A base with an opaque path can serve only a fragment-only input such as "#x",
                // which keeps the base's scheme, path and query.
                if (base_ == nullptr || (base_->opaque_path_ && c != '#')) {
                    return tl::unexpected(ParseError::MissingSchemeNonRelativeUrl);
                }
                if (base_->opaque_path_) {
                    set_scheme(base_->scheme_);
                    url_.path_ = base_->path_;
                    url_.opaque_path_ = true;
                    url_.query_ = base_->query_;
                    start_fragment(state);
                } else {
                    state = base_->scheme_ == "file" ? State::File : State::Relative;
                    --p;
                }
                break;

            case State::SpecialRelativeOrAuthority:
                if (c == '/' && at(p + 1) == '/') {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    state = State::Relative;
                    --p;
                }
                break;

            case State::PathOrAuthority:
                if (c == '/') {
                    state = State::Authority;
                } else {
                    state = State::Path;
                    --p;
                }
                break;

            case State::Relative:
                set_scheme(base_->scheme_);
                // A leading slash, or a backslash for special URLs, means the reference replaces
                // at least the path.
                if (c == '/' || (url_.special_ && c == '\\')) {
                    state = State::RelativeSlash;
                } else {
                    // Any other input keeps the base's authority, path and query; at end of input
                    // the result is the base without its fragment.
                    copy_authority_from_base();
                    url_.path_ = base_->path_;
                    url_.query_ = base_->query_;
                    if (c == '?') {
                        start_query(state);
                    } else if (c == '#') {
                        start_fragment(state);
                    } else if (c != kEof) {
                        // A relative path drops the base query and the base path's last segment,
                        // so "c" against "/a/b" gives "/a/c".
                        url_.query_.reset();
                        shorten_path();
                        state = State::Path;
                        --p;
                    }
                }
                break;

            case State::RelativeSlash:
                if (url_.special_ && (c == '/' || c == '\\')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::Authority;
                } else {
                    // A single slash followed by a path keeps the base's authority, while the path
                    // starts afresh because path_ was not copied.
                    copy_authority_from_base();
                    state = State::Path;
                    --p;
                }
                break;

            case State::SpecialAuthoritySlashes:
                state = State::SpecialAuthorityIgnoreSlashes;
                // Both slashes are skipped when present; otherwise the byte is read again in the
                // ignore-slashes state, which drops any run of '/' and '\\'.
                if (c == '/' && at(p + 1) == '/') {
                    ++p;
                } else {
                    --p;
                }
                break;

            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state = State::Authority;
                    --p;
                }
                break;

            case State::Authority:
                // Each '@' ends a part of the userinfo, whose bytes are encoded one by one; the
                // first ':' of the whole userinfo switches from username to password. A later '@'
                // turns the earlier one into "%40", which Userinfo leaves as it is because '%' is
                // only in Component. For "a:b@c@h" the username is "a" and the password "b%40c".
                if (c == '@') {
                    if (at_sign_seen) {
                        buffer.insert(0, "%40");
                    }
                    at_sign_seen = true;
                    for (const char b : buffer) {
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        percent_encode_append(password_token_seen ? url_.password_ : url_.username_,
                                              std::string_view(&b, 1), EncodeSet::Userinfo);
                    }
                    buffer.clear();
                } else if (ends_authority(c)) {
                    if (at_sign_seen && buffer.empty()) {
                        return tl::unexpected(ParseError::HostMissing);
                    }
                    // Read the host again from where it began.
                    p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                    buffer.clear();
                    state = State::Host;
                } else {
                    const std::ptrdiff_t end =
                        find_stop(p, kAuthorityStops, kSpecialAuthorityStops);
                    buffer.append(span(p, end));
                    p = end - 1;
                }
                break;

            case State::Host:
                // Inside brackets, ':' belongs to the IPv6 address.
                if (c == ':' && !inside_brackets) {
                    if (buffer.empty()) {
                        return tl::unexpected(ParseError::HostMissing);
                    }
                    // Non-special schemes get an opaque host.
                    auto host = parse_host(buffer, !url_.special_);
                    if (!host) {
                        return tl::unexpected(host.error());
                    }
                    url_.host_ = std::move(*host);
                    buffer.clear();
                    state = State::Port;
                } else if (ends_authority(c)) {
                    --p;
                    if (url_.special_ && buffer.empty()) {
                        return tl::unexpected(ParseError::HostMissing);
                    }
                    auto host = parse_host(buffer, !url_.special_);
                    if (!host) {
                        return tl::unexpected(host.error());
                    }
                    url_.host_ = std::move(*host);
                    buffer.clear();
                    state = State::PathStart;
                } else {
                    if (c == '[') {
                        inside_brackets = true;
                    } else if (c == ']') {
                        inside_brackets = false;
                    }
                    buffer.push_back(static_cast<char>(c));
                    // The byte at p is taken alone because it may be '[' or ']', which are stops;
                    // the run after it goes up to the next stop byte.
                    const std::ptrdiff_t end = find_stop(p + 1, kHostStops, kSpecialHostStops);
                    buffer.append(span(p + 1, end));
                    p = end - 1;
                }
                break;

            case State::Port:
                if (is_ascii_digit(c)) {
                    buffer.push_back(static_cast<char>(c));
                } else if (ends_authority(c)) {
                    if (!buffer.empty()) {
                        std::uint32_t port = 0;
                        for (const char d : buffer) {
                            // Checking after each digit keeps the value below 655360, so long
                            // digit strings cannot overflow; "65536" fails on its last digit.
                            port = port * 10 + static_cast<std::uint32_t>(d - '0');
                            if (port > 65535) {
                                return tl::unexpected(ParseError::PortOutOfRange);
                            }
                        }
                        const auto value = static_cast<std::uint16_t>(port);
                        if (default_port(url_.scheme_) == value) {
                            url_.port_.reset();
                        } else {
                            url_.port_ = value;
                        }
                        buffer.clear();
                    }
                    state = State::PathStart;
                    --p;
                } else {
                    // Any other byte, such as the letter in "h:8x", makes the port invalid.
                    return tl::unexpected(ParseError::PortInvalid);
                }
                break;

            case State::File:
                set_scheme("file");
                // A file URL always has a host, the empty one unless a later state sets another.
                url_.host_ = Host{};
                if (c == '/' || c == '\\') {
                    state = State::FileSlash;
                } else if (base_ != nullptr && base_->scheme_ == "file") {
                    url_.host_ = base_->host_;
                    url_.path_ = base_->path_;
                    url_.query_ = base_->query_;
                    if (c == '?') {
                        start_query(state);
                    } else if (c == '#') {
                        start_fragment(state);
                    } else if (c != kEof) {
                        url_.query_.reset();
                        // A reference starting with a drive letter, such as "C:/x", replaces the
                        // base path rather than resolving against it.
                        if (!starts_with_windows_drive_letter(rest_from(p))) {
                            shorten_path();
                        } else {
                            url_.path_.clear();
                        }
                        state = State::Path;
                        --p;
                    }
                } else {
                    state = State::Path;
                    --p;
                }
                break;

            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state = State::FileHost;
                } else {
                    if (base_ != nullptr && base_->scheme_ == "file") {
                        url_.host_ = base_->host_;
                        const std::string_view base_first = first_path_segment(base_->path_);
                        if (!starts_with_windows_drive_letter(rest_from(p)) &&
                            is_normalized_windows_drive_letter(base_first)) {
                            append_segment(base_first);
                        }
                    }
                    state = State::Path;
                    --p;
                }
                break;

            case State::FileHost:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (is_windows_drive_letter(buffer)) {
                        // "file://C:/" names a drive, not a host; the path state takes the
                        // buffer as its first segment.
                        state = State::Path;
                    } else if (buffer.empty()) {
                        url_.host_ = Host{};
                        state = State::PathStart;
                    } else {
                        auto host = parse_host(buffer, false);
                        if (!host) {
                            return tl::unexpected(host.error());
                        }
                        // localhost is stored as the empty host.
                        if (host->kind == HostKind::Domain && host->text == "localhost") {
                            host = Host{};
                        }
                        url_.host_ = std::move(*host);
                        buffer.clear();
                        state = State::PathStart;
                    }
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;

            case State::PathStart:
                if (url_.special_) {
                    state = State::Path;
                    if (c != '/' && c != '\\') {
                        --p;
                    }
                } else if (c == '?') {
                    start_query(state);
                } else if (c == '#') {
                    start_fragment(state);
                } else if (c != kEof) {
                    state = State::Path;
                    if (c != '/') {
                        --p;
                    }
                }
                break;

            case State::Path:
                if (c == kEof || c == '/' || (url_.special_ && c == '\\') || c == '?' || c == '#') {
                    const bool slash = c == '/' || (url_.special_ && c == '\\');
                    // ".." removes the previous segment and "." is dropped. When either ends the
                    // input, query or fragment rather than a slash, an empty segment keeps a
                    // trailing slash: "/a/b/.." gives "/a/".
                    if (is_double_dot_segment(buffer)) {
                        shorten_path();
                        if (!slash) {
                            append_segment("");
                        }
                    } else if (is_single_dot_segment(buffer)) {
                        if (!slash) {
                            append_segment("");
                        }
                    } else {
                        // The first segment of a file: path is normalised from "C|" to "C:".
                        if (url_.scheme_ == "file" && path_is_empty() &&
                            is_windows_drive_letter(buffer)) {
                            buffer[1] = ':';
                        }
                        append_segment(buffer);
                    }
                    buffer.clear();
                    if (c == '?') {
                        start_query(state);
                    } else if (c == '#') {
                        start_fragment(state);
                    }
                } else {
                    const std::ptrdiff_t end = find_stop(p, kPathStops, kSpecialPathStops);
                    // Ordinary bytes are encoded into the segment buffer a run at a time.
                    percent_encode_append(buffer, span(p, end), EncodeSet::Path);
                    p = end - 1;
                }
                break;

            case State::OpaquePath:
                if (c == '?') {
                    start_query(state);
                } else if (c == '#') {
                    start_fragment(state);
                } else if (c == ' ') {
                    // A space just before the query or fragment is encoded, so that the
                    // serialisation keeps it when parsed again.
                    const int next = at(p + 1);
                    url_.path_ += (next == '?' || next == '#') ? "%20" : " ";
                } else if (c != kEof) {
                    const std::ptrdiff_t end = find_any(p, kOpaquePathStops);
                    // Opaque paths escape only C0 controls, DEL and non-ASCII bytes.
                    percent_encode_append(url_.path_, span(p, end), EncodeSet::C0Control);
                    p = end - 1;
                }
                break;

            case State::Query:
                if (c == '#') {
                    start_fragment(state);
                } else if (c != kEof) {
                    const std::ptrdiff_t end = find_any(p, kQueryStops);
                    percent_encode_append(
                        *url_.query_, span(p, end),
                        url_.special_ ? EncodeSet::SpecialQuery : EncodeSet::Query);
                    p = end - 1;
                }
                break;

            case State::Fragment:
                if (c != kEof) {
                    // No byte ends a fragment, so the rest of the input is encoded in one step.
                    percent_encode_append(*url_.fragment_, span(p, n), EncodeSet::Fragment);
                    p = n - 1;
                }
                break;
        }
        if (p >= n) {
            break;
        }
    }
    return std::move(url_);
}

tl::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
    std::string storage;
    // storage holds any rewritten input and lives until the parser run that reads the view has
    // returned.
    const std::string_view prepared = preprocess(input, storage);
    return Parser(prepared, base).run();
}

// Built from the stored, already encoded parts: "//" and the authority only when there is a host,
// credentials only when includes_credentials is true, and a port only when one is stored.
std::string Url::href() const {
    std::string out;
    out.reserve(scheme_.size() + username_.size() + password_.size() + path_.size() + 32 +
                (host_ ? host_->text.size() : 0) + (query_ ? query_->size() : 0) +
                (fragment_ ? fragment_->size() : 0));
    out += scheme_;
    out += ':';
    if (host_) {
        out += "//";
        if (includes_credentials()) {
            out += username_;
            if (!password_.empty()) {
                out += ':';
                out += password_;
            }
            out += '@';
        }
        out += host_->text;
        if (port_) {
            out += ':';
            out += std::to_string(*port_);
        }
    } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
        // Without this, the empty first segment would read back as an authority.
        out += "/.";
    }
    out += path_;
    if (query_) {
        out += '?';
        out += *query_;
    }
    if (fragment_) {
        out += '#';
        out += *fragment_;
    }
    return out;
}

std::string Url::protocol() const {
    return scheme_ + ":";
}

std::string Url::host_port() const {
    if (!host_) {
        return {};
    }
    if (!port_) {
        return host_->text;
    }
    return host_->text + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
    return host_ ? host_->text : std::string();
}

std::string Url::port_text() const {
    return port_ ? std::to_string(*port_) : std::string();
}

// No query and an empty query both give an empty string, though href still writes the '?' for an
// empty query.
std::string Url::search() const {
    return query_ && !query_->empty() ? "?" + *query_ : std::string();
}

std::string Url::hash() const {
    return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string();
}

std::string Url::origin() const {
    if (scheme_ == "blob") {
        // A blob URL's origin is that of the URL it wraps, when that one is HTTP(S).
        const auto inner = parse(path_);
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) {
            return inner->origin();
        }
        return "null";
    }
    // Only special URLs other than file that have a host get a tuple origin, written as scheme,
    // "://", host and any stored port.
    if (!special_ || scheme_ == "file" || !host_) {
        return "null";
    }
    return scheme_ + "://" + host_port();
}

}  // namespace zarvon::url
