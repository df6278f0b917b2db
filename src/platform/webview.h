// Webviews and their contexts. Main thread only; callbacks run on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <utility>
#include <vector>

#include "platform/geometry.h"

namespace zarvon::platform {

// A profile: the folder that holds a set of webviews' cookies, storage and caches.
class WebViewContext {
  public:
    virtual ~WebViewContext() = default;
    virtual const std::filesystem::path& data_folder() const = 0;
};

struct Color {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

// The answer to one request of a custom scheme.
struct SchemeResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Receives the request's address as "scheme://host[:port]path[?query]".
using SchemeHandler = std::function<SchemeResponse(std::string_view address)>;

struct CustomScheme {
    std::string name;
    SchemeHandler handler;
};

struct NavigationRequest {
    std::string url;
    bool is_redirect = false;
};

enum class NavigationDecision { Allow, Cancel };

enum class PermissionKind { ClipboardRead, Other };
enum class PermissionDecision { Default, Allow, Deny };

struct PermissionRequest {
    PermissionKind kind = PermissionKind::Other;
    // Address of the top-level page that asks; empty when the engine does not tell.
    std::string page_url;
};

struct WebViewCallbacks {
    // A message posted by the top-level document through window.ipc.postMessage.
    std::function<void(std::string message)> on_message;
    // A top-level navigation or redirect: Cancel stops it. Sub-frames never get here.
    std::function<NavigationDecision(const NavigationRequest&)> on_navigation_starting;
    // A page asks for a new window; true lets it open (the host never does).
    std::function<bool(std::string_view url)> on_new_window;
    // The top-level document has started to load its content.
    std::function<void()> on_content_loading;
    // A top-level navigation ended, successfully or not (also after a cancel).
    std::function<void(bool success)> on_navigation_completed;
    std::function<PermissionDecision(const PermissionRequest&)> on_permission_request;
};

// Where the top-level documents of a context's webviews may come from: HTTPS pages of
// `domain` or its sub-domains with at most `max_labels` labels, and "about:blank". The engine
// refuses anything else before a request is sent; it is a coarse first gate, and the exact
// decision stays with on_navigation_starting.
struct TopLevelScope {
    std::string domain;
    unsigned max_labels = 0;
};

struct WebViewOptions {
    WebViewContext* context = nullptr;
    Rect bounds;
    bool visible = true;
    bool focused = false;
    // Alpha 0 makes the webview transparent: unpainted areas show what lies beneath.
    Color background;
    std::optional<std::string> user_agent;
    bool autoplay_without_gesture = false;
    bool dev_tools = false;
    bool zoom_control = false;
    bool context_menus = true;
    // Extra script run in every top-level document at document start.
    std::string document_start_script;
    // Script evaluated, without waiting, each time the top-level document starts to load its
    // content (not in sub-frames, not for fragment or history changes).
    std::string content_loading_script;
    std::optional<CustomScheme> scheme;
    std::string url;
    WebViewCallbacks callbacks;
};

enum class SettingSupport { Applied, NotSupported };

class WebView {
  public:
    virtual ~WebView() = default;

    virtual tl::expected<void, std::string> set_bounds(const Rect& bounds) = 0;
    virtual tl::expected<void, std::string> set_visible(bool visible) = 0;
    virtual tl::expected<void, std::string> load_url(const std::string& url) = 0;
    // Fire and forget: the script's result is never read.
    virtual tl::expected<void, std::string> evaluate_script(const std::string& script) = 0;
    // Puts this webview above its siblings.
    virtual tl::expected<void, std::string> raise() = 0;
    virtual tl::expected<void, std::string> go_back() = 0;
    virtual tl::expected<void, std::string> go_forward() = 0;
    virtual tl::expected<void, std::string> reload(bool bypass_cache) = 0;

    // Optional engine settings; NotSupported when the engine has no such switch.
    virtual SettingSupport set_password_autosave(bool enabled) = 0;
    virtual SettingSupport set_general_autofill(bool enabled) = 0;
};

}  // namespace zarvon::platform
