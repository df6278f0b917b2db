#include "platform/gtk/top_level_filter.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string_view>

#include "log/log.h"

namespace zarvon::platform::gtk {
namespace {

// Escapes a domain for a content-blocker regular expression.
std::string regex_escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (std::string_view(R"(.\+*?[^]$(){}|/)").find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// What the engine's answer needs: the gate (if anybody still holds it) and the start time.
struct Compile {
    std::weak_ptr<FilterGate> gate;
    std::chrono::steady_clock::time_point start;
};

void on_compiled(GObject* object, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Compile> compile(static_cast<Compile*>(data));
    GError* error = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(object), result, &error);
    if (error) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            log::app().error("Failed to prepare the navigation filter: {}", error->message);
        }
        g_error_free(error);
    } else {
        log::app().debug("Navigation filter ready in {} ms",
                         std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - compile->start)
                             .count());
    }
    if (auto gate = compile->gate.lock()) {
        gate->settle(filter);
    } else if (filter) {
        webkit_user_content_filter_unref(filter);
    }
}

}  // namespace

std::string top_level_filter_rules(const TopLevelScope& scope) {
    // Block every top-level document, then let through the blank page and HTTPS pages of the
    // domain with at most max_labels labels (the engine's regular expressions have no
    // counted repetition, so each optional label is written out).
    const auto domain_labels =
        static_cast<unsigned>(std::count(scope.domain.begin(), scope.domain.end(), '.')) + 1;
    std::string host;
    for (unsigned i = domain_labels; i < scope.max_labels; ++i) {
        host += R"(([^./:@?#]+\.)?)";
    }
    host += regex_escape(scope.domain);
    const auto rule = [](std::string filter, const char* action) {
        return nlohmann::json{{"trigger",
                               {{"url-filter", std::move(filter)},
                                {"resource-type", {"document"}},
                                {"load-context", {"top-frame"}}}},
                              {"action", {{"type", action}}}};
    };
    return nlohmann::json::array({rule(".*", "block"),
                                  rule("^https://" + host + "(:443)?/", "ignore-previous-rules"),
                                  rule("^about:blank$", "ignore-previous-rules")})
        .dump();
}

FilterGate::~FilterGate() {
    if (filter_) {
        webkit_user_content_filter_unref(filter_);
    }
}

void FilterGate::when_settled(const void* waiter, std::function<void()> ready) {
    if (settled_) {
        ready();
        return;
    }
    waiters_.push_back({waiter, std::move(ready)});
}

void FilterGate::forget(const void* waiter) {
    std::erase_if(waiters_, [waiter](const Waiter& w) { return w.key == waiter; });
}

void FilterGate::settle(WebKitUserContentFilter* filter) {
    if (settled_) {
        if (filter) {
            webkit_user_content_filter_unref(filter);
        }
        return;
    }
    settled_ = true;
    filter_ = filter;
    // A waiter may forget another one, or itself, while it runs.
    while (!waiters_.empty()) {
        Waiter next = std::move(waiters_.front());
        waiters_.erase(waiters_.begin());
        next.ready();
    }
}

std::shared_ptr<FilterGate> compile_top_level_filter(const std::filesystem::path& store_folder,
                                                     const TopLevelScope& scope,
                                                     GCancellable* cancellable) {
    auto gate = std::make_shared<FilterGate>();
    WebKitUserContentFilterStore* store =
        webkit_user_content_filter_store_new(store_folder.c_str());
    const std::string rules = top_level_filter_rules(scope);
    GBytes* source = g_bytes_new(rules.data(), rules.size());
    webkit_user_content_filter_store_save(store, "top-level-scope", source, cancellable,
                                          &on_compiled,
                                          new Compile{gate, std::chrono::steady_clock::now()});
    g_bytes_unref(source);
    // The pending call keeps the store alive until it has answered.
    g_object_unref(store);
    return gate;
}

}  // namespace zarvon::platform::gtk
