/*
 * Fetches and parses the update manifest. ManifestBody collects the body through https_get and
 * refuses anything past kMaxManifestBytes. Ill-formed UTF-8 in the body is replaced sequence by
 * sequence before parse_manifest runs. parse_manifest maps five members onto VersionManifest
 * through read_json_object. Each failure text is prefixed according to the stage at which it
 * happened.
 */
#include "updater/manifest.h"

#include <array>
#include <cstdint>

#include "updater/https_client.h"
#include "updater/json_object_reader.h"

namespace zarvon::updater {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at the start of `s`, or 0 with `bad` set to the length
// of the maximal ill-formed subpart to replace.
std::size_t utf8_sequence(std::string_view s, std::size_t& bad) {
    // Callers pass a non-empty view, so s[0] is always readable.
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // Lead bytes C0, C1 and F5 to FF fall through to the final branch and count as one bad byte.
    if (b0 < 0x80) {
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // The narrowed first-continuation ranges exclude overlong forms after E0 and F0,
        // surrogates after ED, and values beyond the Unicode range after F4.
        lo = b0 == 0xE0 ? 0xA0 : 0x80;
        hi = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        lo = b0 == 0xF0 ? 0x90 : 0x80;
        hi = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        // A sequence cut off at the end of the input counts every byte present as bad; e.g. E2 82
        // at the end becomes one replacement.
        if (i >= s.size()) {
            bad = i;
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[i]);
        // Only the first continuation byte has the narrowed range.
        const unsigned char min = i == 1 ? lo : 0x80;
        const unsigned char max = i == 1 ? hi : 0xBF;
        if (b < min || b > max) {
            // Example: E2 41 sets bad to 1, so 41 is read again on the next pass as ASCII.
            bad = i;
            return 0;
        }
    }
    return need + 1;
}

class ManifestBody final : public ResponseSink {
  public:
    std::string text;

    tl::expected<void, std::string> on_body(std::string_view chunk) override {
        // Written as a subtraction so the check cannot overflow; text never exceeds the cap, so
        // the difference cannot wrap.
        if (chunk.size() > kMaxManifestBytes - text.size()) {
            return tl::unexpected("body is larger than " + std::to_string(kMaxManifestBytes) +
                                  " bytes");
        }
        text.append(chunk);
        return {};
    }
};

}  // namespace

// Each maximal ill-formed subpart becomes one kReplacement, and well-formed sequences are copied
// unchanged.
std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t bad = 0;
        const std::size_t n = utf8_sequence(bytes, bad);
        if (n > 0) {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        } else {
            out.append(kReplacement);
            bytes.remove_prefix(bad);
        }
    }
    return out;
}

tl::expected<VersionManifest, std::string> parse_manifest(std::string_view text) {
    VersionManifest m;
    // Only version, url and sha256 are required; release_notes and mandatory keep
    // VersionManifest's defaults when absent.
    const std::array members{
        JsonMember{"version", true, &m.version, nullptr},
        JsonMember{"url", true, &m.url, nullptr},
        JsonMember{"sha256", true, &m.sha256, nullptr},
        JsonMember{"release_notes", false, &m.release_notes, nullptr},
        JsonMember{"mandatory", false, nullptr, &m.mandatory},
    };
    if (auto read = read_json_object(text, members); !read) {
        return tl::unexpected(read.error());
    }
    return m;
}

tl::expected<VersionManifest, std::string> fetch_manifest(const UpdaterOptions& options) {
    ManifestBody body;
    if (auto got = https_get(options.manifest_url, options.manifest_limits, options.ca_file, body);
        !got) {
        const auto& failure = got.error();
        // A Request-stage failure gets kManifestRequestFailed; a refusal in on_response or a
        // broken body gets kManifestUnreadable.
        const auto prefix =
            failure.stage == FailureStage::Request ? kManifestRequestFailed : kManifestUnreadable;
        return tl::unexpected(std::string(prefix) + failure.text);
    }
    // The body is sanitised before parsing so that the parsed strings hold only well-formed UTF-8.
    auto manifest = parse_manifest(replace_invalid_utf8(body.text));
    if (!manifest) {
        return tl::unexpected(std::string(kManifestInvalid) + manifest.error());
    }
    return manifest;
}

}  // namespace zarvon::updater
