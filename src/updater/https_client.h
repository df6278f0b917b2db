// A GET-only HTTPS client for the updater. Blocking; any thread (one call per thread at a
// time; calls on different threads are independent).
#pragma once

#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "updater/options.h"

namespace zarvon::updater {

// Receives the final response. Either callback may refuse with an error text, which ends
// the transfer and becomes the failure's text.
class ResponseSink {
  public:
    virtual ~ResponseSink() = default;
    // The final response's headers have arrived with a status below 400; the body follows
    // (possibly empty). Called at most once.
    virtual tl::expected<void, std::string> on_response() { return {}; }
    virtual tl::expected<void, std::string> on_body(std::string_view chunk) = 0;
};

enum class FailureStage {
    // No usable response: address, connection, TLS, redirects, status 400 or above, or the
    // server went quiet before answering.
    Request,
    // The sink refused in on_response.
    Response,
    // The body broke off, stalled, or the sink refused part of it.
    Body,
};

struct HttpsFailure {
    FailureStage stage = FailureStage::Request;
    std::string text;
};

// Fetches `url`. Only https is spoken, for the address and for every redirect (at most 5),
// so an address from outside input cannot make the client touch local files or speak
// plain text. No headers of our own are sent (no user agent either).
tl::expected<void, HttpsFailure> https_get(const std::string& url, const TransferLimits& limits,
                                           const std::string& ca_file, ResponseSink& sink);

}  // namespace zarvon::updater
