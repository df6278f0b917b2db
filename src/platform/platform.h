// The windowing and webview layer the host runs on. Main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "platform/event_loop.h"
#include "platform/webview.h"
#include "platform/window.h"

namespace zarvon::platform {

class Platform {
  public:
    virtual ~Platform() = default;

    // Whether the web engine can run here (a display and the engine's helper programs);
    // the error text says what is missing.
    virtual tl::expected<void, std::string> check_engine() = 0;
    // A modal error dialog with an OK button; standard error when no display can be used.
    virtual void show_error_dialog(std::string_view caption, std::string_view text) = 0;

    virtual MainLoop& main_loop() = 0;
    // The platform keeps one window; webviews are created as its children.
    virtual tl::expected<std::unique_ptr<Window>, std::string> create_window(
        const WindowAttributes& attributes) = 0;
    // A profile in `data_folder`; with a scope, its webviews' top-level documents are confined
    // to it.
    virtual std::unique_ptr<WebViewContext> create_context(
        const std::filesystem::path& data_folder, const std::optional<TopLevelScope>& scope) = 0;
    virtual tl::expected<std::unique_ptr<WebView>, std::string> create_webview(
        Window& parent, WebViewOptions options) = 0;
};

}  // namespace zarvon::platform
