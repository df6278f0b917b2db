// Fuzzes the URL parser and the navigation policy with arbitrary bytes. Besides memory errors
// (the sanitizers), it aborts when a serialisation does not parse back to itself, when a log
// record is not valid UTF-8, or when the policy admits an address off the platform.
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "browser/navigation.h"
#include "log/log.h"
#include "url/url.h"
#include "util/utf8.h"
#include "zarvon/build_config.h"

namespace {

using zarvon::url::Url;

// Rejects any record that is not valid UTF-8, at every level.
class Utf8CheckingSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (!zarvon::utf8::is_valid(std::string_view(msg.payload.data(), msg.payload.size()))) {
            std::abort();
        }
    }
    void flush_() override {}
};

// Starting points that take the fuzzer straight into the parser's deeper states; the first
// input byte picks one (or none).
constexpr std::array<std::string_view, 12> kPrefixes{
    "https://",     "http://[",    "file:",          "file:///C:",   "sc://",         "sc:",
    "https://www.", "javascript:", "zv://localhost", "https://u:p@", "blob:https://", "ws://h:",
};

const Url& base_url() {
    static const Url base = *zarvon::url::parse("https://user:pw@www.example.com:8080/a/b/c?q#f");
    return base;
}

const Url& file_base_url() {
    static const Url base = *zarvon::url::parse("file:///C:/dir/file?q");
    return base;
}

void check_round_trip(const tl::expected<Url, zarvon::url::ParseError>& url) {
    if (!url) {
        return;
    }
    const std::string href = url->href();
    const auto again = zarvon::url::parse(href);
    if (!again || again->href() != href) {
        std::abort();
    }
    // Every serialisation of every parse result.
    (void)url->origin();
    (void)url->host_port();
    (void)url->search();
    (void)url->hash();
}

// Whatever the policy allows is the blank page, a chrome page, or an HTTPS address on the
// platform domain. The policy trims Unicode white space first, so an allowed address that
// does not parse as it stands must have non-ASCII bytes at one end.
void check_allowed(const std::string& input) {
    if (input.find("zv://localhost") != std::string::npos ||
        input.find("about:blank") != std::string::npos) {
        return;
    }
    const auto url = zarvon::url::parse(input);
    if (!url) {
        const auto front = static_cast<unsigned char>(input.front());
        const auto back = static_cast<unsigned char>(input.back());
        if (front < 0x80 && back < 0x80) {
            std::abort();
        }
        return;
    }
    if (url->scheme() != "https" || !url->host() ||
        !url->host()->text.ends_with(zarvon::config::kPlatformDomain)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    zarvon::log::LogFilter everything;
    everything.default_level = spdlog::level::trace;
    zarvon::log::set_sink_for_testing(std::make_shared<Utf8CheckingSink>(), everything);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input;
    if (size > 0 && data[0] < kPrefixes.size()) {
        input = kPrefixes[data[0]];
        input.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    } else {
        input.assign(reinterpret_cast<const char*>(data), size);
    }

    check_round_trip(zarvon::url::parse(input));
    check_round_trip(zarvon::url::parse(input, &base_url()));
    check_round_trip(zarvon::url::parse(input, &file_base_url()));
    if (zarvon::browser::navigation::is_url_allowed(input)) {
        check_allowed(input);
    }
    return 0;
}
