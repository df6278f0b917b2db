/*
 * Issues one blocking HTTPS GET through a libcurl easy handle and streams the final response to a
 * ResponseSink. One Transfer record is shared by three curl callbacks. The header callback finds
 * the end of the final response's header block, the body callback forwards chunks, and the
 * progress callback aborts when no data has arrived for too long. The sink's on_response is called
 * exactly once before the first body chunk, or after a successful body-less transfer. Once
 * curl_easy_perform returns, the result is mapped to a FailureStage. The sink's own error comes
 * first, then the timeout text, then curl's error buffer, then curl's generic message.
 */
#include "updater/https_client.h"

#include <curl/curl.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace zarvon::updater {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 5;
// Larger reads than the default 16 KiB cut the per-chunk overhead of big downloads.
constexpr long kReceiveBufferSize = 256 * 1024;

// Compares ASCII case-insensitively; the cast to unsigned char keeps std::tolower defined for
// bytes above 127.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// Example: 30000 ms gives "30 s", while 1500 ms gives "1500 ms".
std::string describe_duration(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) {
        return std::to_string(d.count() / 1000) + " s";
    }
    return std::to_string(d.count()) + " ms";
}

// Lives on https_get's stack for the duration of curl_easy_perform; each callback reaches it
// through its user pointer.
struct Transfer {
    CURL* curl = nullptr;
    ResponseSink* sink = nullptr;
    std::chrono::milliseconds read_limit{};
    Clock::time_point last_activity = Clock::now();
    // The header block being received carries a Location, so curl follows it and its
    // body (if any) is not the answer.
    bool block_has_location = false;
    // Set once the sink has been told of the response; it keeps on_response to a single call and
    // marks later header lines as trailers.
    bool response_started = false;
    // Lets the failure text name the read limit instead of curl's generic abort message.
    bool read_timed_out = false;
    // The sink's own refusal text takes precedence over whatever curl reports for the aborted
    // transfer.
    std::optional<HttpsFailure> sink_failure;
};

// curl calls this once per header line, including the lines of interim and redirect header blocks.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    t.last_activity = Clock::now();
    if (t.response_started) {
        return length;  // trailers
    }
    // A status line opens a new header block, so a Location seen in an earlier block no longer
    // counts.
    if (starts_with_nocase(line, "HTTP/")) {
        t.block_has_location = false;
    } else if (starts_with_nocase(line, "location:")) {
        t.block_has_location = true;
    } else if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
        // Example: a 100 block is skipped, a 301 carrying Location is skipped because curl follows
        // it, and a 200 block starts the response.
        const bool interim = code < 200;
        const bool followed = code >= 300 && code < 400 && t.block_has_location;
        // 400 and above is failed by curl itself (CURLOPT_FAILONERROR).
        if (interim || followed || code >= 400) {
            return length;
        }
        t.response_started = true;
        if (auto accepted = t.sink->on_response(); !accepted) {
            t.sink_failure = HttpsFailure{FailureStage::Response, accepted.error()};
            // Returning anything other than `length` makes curl abort the transfer with a write
            // error.
            return 0;
        }
    }
    return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    t.last_activity = Clock::now();
    // Guarantees that on_response precedes the first chunk even if no end of a final header block
    // was marked.
    if (!t.response_started) {
        t.response_started = true;
        if (auto accepted = t.sink->on_response(); !accepted) {
            t.sink_failure = HttpsFailure{FailureStage::Response, accepted.error()};
            return 0;
        }
    }
    if (auto taken = t.sink->on_body(std::string_view(data, length)); !taken) {
        t.sink_failure = HttpsFailure{FailureStage::Body, taken.error()};
        return length == 0 ? 1 : 0;  // anything but `length` aborts
    }
    return length;
}

// Called about once a second even while nothing arrives; enforces the per-read limit.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    const auto now = Clock::now();
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(t.curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer == 0) {
        // Still connecting: the connection limit governs, the read clock has not started.
        t.last_activity = now;
        return 0;
    }
    // Example: with a 30 s read limit, a gap of 31 s since the last header or body byte returns
    // nonzero, and curl aborts the transfer.
    if (now - t.last_activity > t.read_limit) {
        t.read_timed_out = true;
        return 1;
    }
    return 0;
}

// curl_global_init is not thread-safe, so call_once makes concurrent first calls from several
// threads initialise it only once.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The deleter cleans up the easy handle on every return path.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

tl::expected<void, HttpsFailure> https_get(const std::string& url, const TransferLimits& limits,
                                           const std::string& ca_file, ResponseSink& sink) {
    global_init_once();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) {
        return tl::unexpected(HttpsFailure{FailureStage::Request, "cannot create a transfer"});
    }
    CURL* curl = handle.get();
    Transfer t;
    t.curl = curl;
    t.sink = &sink;
    t.read_limit = limits.read;
    // curl writes its detailed message here; the buffer is read after a failed perform.
    char error_buffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Both the first address and every redirect target are limited to https.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // A status of 400 or above ends the transfer as CURLE_HTTP_RETURNED_ERROR, and the sink never
    // sees the response.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Stops curl from using signals for its timeouts, which matters because the client runs on
    // worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    // Proxy CONNECT reply headers are not passed to on_header, so they cannot be mistaken for a
    // response block.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    // A given CA file replaces the default trust store, and clearing CAPATH leaves that file as
    // the only source of trust.
    if (!ca_file.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // Progress reporting must be switched on, or the read-limit callback is never called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);

    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        if (!t.response_started) {
            // A body-less success still answers: let the sink see the (empty) response.
            if (auto accepted = sink.on_response(); !accepted) {
                return tl::unexpected(HttpsFailure{FailureStage::Response, accepted.error()});
            }
        }
        return {};
    }
    if (t.sink_failure) {
        return tl::unexpected(std::move(*t.sink_failure));
    }
    HttpsFailure failure;
    // Example: a connection that breaks mid-body after the response started gives Body, while an
    // HTTP error status gives Request.
    failure.stage = t.response_started && rc != CURLE_HTTP_RETURNED_ERROR ? FailureStage::Body
                                                                          : FailureStage::Request;
    if (t.read_timed_out) {
        failure.text = "no data received for " + describe_duration(limits.read);
    } else if (error_buffer[0] != '\0') {
        failure.text = error_buffer;
    } else {
        failure.text = curl_easy_strerror(rc);
    }
    return tl::unexpected(std::move(failure));
}

}  // namespace zarvon::updater
