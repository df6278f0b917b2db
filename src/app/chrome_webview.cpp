/*
 * Creates the chrome webview, the page that draws the browser's own interface, and runs scripts in
 * it. Creation stores the event proxy in the state and opens the chrome start address through a
 * custom scheme whose assets come from serve_chrome_asset. It also routes every message from the
 * page into the event loop as a ChromeMessage. Until creation has stored the webview,
 * eval_in_chrome does nothing.
 */
#include "app/chrome_webview.h"

#include "app/asset_server.h"
#include "app/layout.h"
#include "log/log.h"

namespace zarvon::app {

tl::expected<void, std::string> create_chrome_webview(HostState& state,
                                                      platform::Platform& platform,
                                                      platform::Window& window, HostProxy proxy) {
    // Stored even when creation below fails, so Exit posts and the update check started on
    // ChromeReady still find a proxy.
    state.event_proxy = proxy;
    const auto metrics = read_metrics(window);

    platform::WebViewOptions options;
    options.context = state.chrome_context.get();
    // The chrome starts over the whole window; commands and loading events later shrink it to the
    // band.
    options.bounds = full_rect(metrics);
    options.visible = true;
    options.focused = true;
    options.background = platform::Color{0, 0, 0, 0};
    options.autoplay_without_gesture = true;
    options.dev_tools = false;
    options.zoom_control = false;
    options.context_menus = true;
    options.scheme = platform::CustomScheme{std::string(kChromeScheme), &serve_chrome_asset};
    options.url = std::string(kChromeStartUrl);
    // The message is not handled here but posted as a ChromeMessage, so handle_event processes it
    // on the event loop; a refused post is logged and the message is lost.
    options.callbacks.on_message = [proxy](std::string message) {
        if (auto posted = proxy.post(ChromeMessage{std::move(message)}); !posted) {
            log::app().error("Failed to send IPC event: {}", posted.error());
        }
    };

    auto webview = platform.create_webview(window, std::move(options));
    if (!webview) {
        return tl::unexpected(webview.error());
    }
    // Set only on success, so state.chrome stays empty after a failed creation.
    state.chrome = std::move(*webview);
    return {};
}

void eval_in_chrome(HostState& state, const std::string& script) {
    if (!state.chrome) {
        return;
    }
    if (auto done = state.chrome->evaluate_script(script); !done) {
        log::app().error("Chrome script evaluation failed: {}", done.error());
    }
}

}  // namespace zarvon::app
