/*
 * Builds WebKitGTK webviews as overlay children of a window's ChildLayer and ties the engine's
 * signals to the host's WebViewCallbacks. A page posts text through window.ipc, an isolated-world
 * bridge in the top frame forwards it to a script message handler, and on_message hands it to the
 * host. Custom schemes are answered by a SchemeHandler on a web context of the view's own, while
 * GtkContext supplies the shared network session and, when a scope is given, a filter gate. A
 * gated view defers its load until the gate settles and its content filter has been added.
 * Navigation policy, load events, failures refused by the filter and permission requests are all
 * turned into host callbacks whose answers steer the engine.
 */
#include <string>

#include "log/log.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/scheme_address.h"

namespace zarvon::platform::gtk {
namespace {

// The page-to-host channel. Every frame gets window.ipc in the page's own world; it posts to
// its own window. Only the top frame carries the bridge, in an isolated world the page cannot
// reach, and the bridge forwards only what the top document posted to itself.
constexpr const char* kMessageHandlerName = "zvIpc";
// Names the isolated script world; the message handler is registered in this world only, so
// window.webkit.messageHandlers.zvIpc exists for the bridge and not for page scripts.
constexpr const char* kBridgeWorld = "zarvon-bridge";

// WebKit's policy error code for a load refused by a content filter (it has no name in the
// public headers).
constexpr int kBlockedByContentFilter = 104;

// Runs at document start in every frame, in the page's world. postMessage is bound before page
// scripts run, so a page that later replaces window.postMessage does not change what
// ipc.postMessage does; the property is defined non-writable and the object frozen. Messages are
// wrapped as {zvIpc: text} and posted to the frame's own window.
constexpr const char* kIpcScript =
    "(function () {"
    " var post = window.postMessage.bind(window);"
    " Object.defineProperty(window, 'ipc', { value: Object.freeze({"
    " postMessage: function (s) { post({ zvIpc: String(s) }, '*'); } }) });"
    "})();";

// Listens in the capture phase and drops any message whose source is not this same window, any
// non-object data and any object whose zvIpc is not a string; only the string itself reaches the
// handler.
constexpr const char* kBridgeScript =
    "window.addEventListener('message', function (e) {"
    " if (e.source !== window) { return; }"
    " var d = e.data;"
    " if (d === null || typeof d !== 'object' || typeof d.zvIpc !== 'string') { return; }"
    " window.webkit.messageHandlers.zvIpc.postMessage(d.zvIpc);"
    "}, true);";

bool header_is_valid(const std::string& text) {
    // The count of 3 makes the search include the NUL character, which would otherwise end the
    // literal; a header name must also be non-empty.
    return !text.empty() && text.find_first_of("\r\n\0", 0, 3) == std::string::npos;
}

void answer_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& handler = *static_cast<SchemeHandler*>(data);
    // The handler pointer is the one registered with the scheme in the view's constructor and is
    // owned by that web context.
    SchemeResponse response =
        handler(scheme_address_from_uri(webkit_uri_scheme_request_get_uri(request)));
    for (const auto& [name, value] : response.headers) {
        // A single bad header (empty name, a colon in the name, or CR, LF or NUL in the name or
        // value) replaces the whole response with a 500 that has no headers.
        if (!header_is_valid(name) || name.find(':') != std::string::npos ||
            value.find_first_of("\r\n\0", 0, 3) != std::string::npos) {
            response = SchemeResponse{500, {}, "Internal Error"};
            break;
        }
    }
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        // Matched without regard to case, so content-type also sets the response's content type.
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
            webkit_uri_scheme_response_set_content_type(reply, value.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(reply, headers);
    webkit_uri_scheme_request_finish_with_response(request, reply);
    // Only after the request is finished are this function's own references to the reply, stream
    // and bytes released.
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

class GtkWebViewImpl final : public WebView {
  public:
    GtkWebViewImpl(zarvon::platform::Window& parent, WebViewOptions o)
        : layer_(child_layer(parent)), callbacks_(std::move(o.callbacks)) {
        // A context given here is taken to be a GtkContext; it may be null, and then the view gets
        // no network session.
        auto* context = static_cast<GtkContext*>(o.context);
        if (o.scheme) {
            // A custom scheme is answered by a web context of this view's own.
            web_context_ = GRef<WebKitWebContext>(webkit_web_context_new());
            // Marking the scheme secure lets its pages count as a secure origin.
            webkit_security_manager_register_uri_scheme_as_secure(
                webkit_web_context_get_security_manager(web_context_.get()),
                o.scheme->name.c_str());
            // The handler is moved to the heap and deleted by the destroy notify when the web
            // context drops the scheme.
            webkit_web_context_register_uri_scheme(
                web_context_.get(), o.scheme->name.c_str(), &answer_scheme_request,
                new SchemeHandler(std::move(o.scheme->handler)),
                [](gpointer p) { delete static_cast<SchemeHandler*>(p); });
        } else {
            // The default context is shared, so an extra reference is taken for this view.
            web_context_ = GRef<WebKitWebContext>::retain(webkit_web_context_get_default());
        }

        content_ = GRef<WebKitUserContentManager>(webkit_user_content_manager_new());
        webkit_user_content_manager_register_script_message_handler(
            content_.get(), kMessageHandlerName, kBridgeWorld);
        add_script(kIpcScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
        add_script(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, kBridgeWorld);
        if (context && context->filter_gate()) {
            // Nothing loads before the filter is in place (see load_url).
            gate_ = context->filter_gate();
            // Set before when_settled is called, so a callback that runs at once still leaves the
            // view ungated afterwards.
            gated_ = true;
            // This pointer is the key the destructor passes to forget.
            gate_->when_settled(this, [this] { open_gate(); });
        }
        content_loading_script_ = std::move(o.content_loading_script);
        if (!o.document_start_script.empty()) {
            // The host's document-start script runs in the top frame only, in the page's world.
            add_script(o.document_start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                       nullptr);
        }

        GRef<WebKitSettings> settings(webkit_settings_new());
        webkit_settings_set_enable_developer_extras(settings.get(), o.dev_tools);
        webkit_settings_set_media_playback_requires_user_gesture(settings.get(),
                                                                 !o.autoplay_without_gesture);
        // Swipe gestures are turned off so that history moves only through go_back and go_forward.
        webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
        if (o.user_agent) {
            webkit_settings_set_user_agent(settings.get(), o.user_agent->c_str());
        }
        // Without autoplay permission, media may still start by itself when muted.
        GRef<WebKitWebsitePolicies> policies(webkit_website_policies_new_with_policies(
            "autoplay",
            o.autoplay_without_gesture ? WEBKIT_AUTOPLAY_ALLOW
                                       : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
            nullptr));

        GObject* object = G_OBJECT(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "network-session",
            context ? context->session() : nullptr, "user-content-manager", content_.get(),
            "settings", settings.get(), "website-policies", policies.get(), nullptr));
        // The ref_sink makes the view's reference this object's own; the destructor drops it after
        // removing the widget from the layer.
        view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(object));

        // Colour channels of 0 to 255 become fractions; 255 gives 1.0 and 128 gives about 0.502.
        const GdkRGBA background{o.background.r / 255.0f, o.background.g / 255.0f,
                                 o.background.b / 255.0f, o.background.a / 255.0f};
        webkit_web_view_set_background_color(view_, &background);
        connect_signals(o.context_menus);

        GtkWidget* widget = GTK_WIDGET(view_);
        gtk_widget_set_visible(widget, o.visible);
        // Visibility is set before the widget enters the overlay, and the bounds are recorded with
        // it.
        layer_.add_child(widget, o.bounds);
        if (o.focused) {
            gtk_widget_grab_focus(widget);
        }
        // Goes through load_url so a gated view only remembers the address.
        if (!o.url.empty()) {
            (void)load_url(o.url);
        }
    }

    ~GtkWebViewImpl() override {
        // Withdraws the pending settle callback, which captures this.
        if (gate_) {
            gate_->forget(this);
        }
        signals_.disconnect_all();
        // Disconnecting first means no message signal can reach this object while the handler is
        // unregistered and the view torn down.
        webkit_user_content_manager_unregister_script_message_handler(
            content_.get(), kMessageHandlerName, kBridgeWorld);
        layer_.remove_child(GTK_WIDGET(view_));
        g_object_unref(view_);
    }

    tl::expected<void, std::string> set_bounds(const Rect& bounds) override {
        layer_.set_child_bounds(GTK_WIDGET(view_), bounds);
        return {};
    }
    tl::expected<void, std::string> set_visible(bool visible) override {
        gtk_widget_set_visible(GTK_WIDGET(view_), visible);
        return {};
    }
    tl::expected<void, std::string> load_url(const std::string& url) override {
        // While gated only the latest address is kept; two loads before the filter settles load
        // only the second.
        if (gated_) {
            deferred_url_ = url;
            return {};
        }
        webkit_web_view_load_uri(view_, url.c_str());
        return {};
    }
    tl::expected<void, std::string> evaluate_script(const std::string& script) override {
        // No callback is given, so the script's result and any error are discarded.
        webkit_web_view_evaluate_javascript(view_, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        return {};
    }
    tl::expected<void, std::string> raise() override {
        layer_.raise_child(GTK_WIDGET(view_));
        return {};
    }
    tl::expected<void, std::string> go_back() override {
        // While gated there is no history yet, and these calls do nothing.
        if (!gated_) {
            webkit_web_view_go_back(view_);
        }
        return {};
    }
    tl::expected<void, std::string> go_forward() override {
        if (!gated_) {
            webkit_web_view_go_forward(view_);
        }
        return {};
    }
    tl::expected<void, std::string> reload(bool bypass_cache) override {
        if (gated_) {
            // Nothing has loaded yet, so there is nothing to reload.
        } else if (bypass_cache) {
            webkit_web_view_reload_bypass_cache(view_);
        } else {
            webkit_web_view_reload(view_);
        }
        return {};
    }
    // The engine keeps no saved passwords or form data of its own.
    SettingSupport set_password_autosave(bool) override { return SettingSupport::NotSupported; }
    SettingSupport set_general_autofill(bool) override { return SettingSupport::NotSupported; }

  private:
    // The context's filter has settled: add it and make the load that waited for it.
    void open_gate() {
        // A gate that settled without a filter lets the deferred load go ahead unfiltered.
        if (gate_->filter()) {
            webkit_user_content_manager_add_filter(content_.get(), gate_->filter());
        }
        // Cleared before the load so that load_url and history calls made from the callbacks it
        // triggers go straight to the engine.
        gated_ = false;
        if (deferred_url_) {
            webkit_web_view_load_uri(view_, deferred_url_->c_str());
            deferred_url_.reset();
        }
    }

    void add_script(const char* source, WebKitUserContentInjectedFrames frames, const char* world) {
        // Every script is injected at document start; a null world means the page's own world.
        WebKitUserScript* script =
            world ? webkit_user_script_new_for_world(source, frames,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                     world, nullptr, nullptr)
                  : webkit_user_script_new(source, frames,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                           nullptr);
        webkit_user_content_manager_add_script(content_.get(), script);
        // The content manager keeps what it needs, so the local reference is dropped.
        webkit_user_script_unref(script);
    }

    void connect_signals(bool context_menus) {
        // The signal detail must match kMessageHandlerName, or page messages never arrive.
        signals_.connect(content_.get(), "script-message-received::zvIpc",
                         G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer self) {
                             static_cast<GtkWebViewImpl*>(self)->on_message(value);
                         }),
                         this);
        signals_.connect(view_, "decide-policy",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                             return static_cast<GtkWebViewImpl*>(self)->decide(decision, type);
                         }),
                         this);
        signals_.connect(view_, "create",
                         G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action,
                                        gpointer self) -> GtkWidget* {
                             // Returning null from create refuses the new view; the host is only
                             // told of the address.
                             static_cast<GtkWebViewImpl*>(self)->refuse_window(action);
                             return nullptr;
                         }),
                         this);
        signals_.connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             static_cast<GtkWebViewImpl*>(self)->on_load(event);
                         }),
                         this);
        signals_.connect(view_, "load-failed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                        gpointer self) -> gboolean {
                             return static_cast<GtkWebViewImpl*>(self)->on_load_failed(uri, error);
                         }),
                         this);
        signals_.connect(view_, "permission-request",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request,
                                        gpointer self) -> gboolean {
                             return static_cast<GtkWebViewImpl*>(self)->on_permission(request);
                         }),
                         this);
        if (!context_menus) {
            // Returning TRUE suppresses every context menu; the handler needs no data.
            signals_.connect(view_, "context-menu",
                             G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, gpointer,
                                            gpointer) -> gboolean { return TRUE; }),
                             nullptr);
        }
    }

    void on_message(JSCValue* value) {
        // Messages without a listener and non-string values are dropped.
        if (!callbacks_.on_message || !jsc_value_is_string(value)) {
            return;
        }
        char* text = jsc_value_to_string(value);
        // A null conversion becomes an empty message.
        std::string message(text ? text : "");
        g_free(text);
        callbacks_.on_message(std::move(message));
    }

    gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        // New-window requests are always refused; the host is only told of the address.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            refuse_window(webkit_navigation_policy_decision_get_navigation_action(nav));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // The navigation decision does not say which frame it is for, the response decision
        // does: the top-level check is made there, for the final address after redirects.
        // Top-level documents outside the context's scope never get this far: the content
        // filter refuses them before any request (see on_load_failed).
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            // Remembered for the report of a redirect that the content filter refuses: the
            // engine then names the address the load started from, not the refused target.
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            // Only redirects are remembered; a plain navigation leaves the previous value, which
            // each load start clears.
            if (webkit_navigation_action_is_redirect(action)) {
                const char* target =
                    webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                redirect_target_ = target ? target : "";
            }
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE && callbacks_.on_navigation_starting) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // Only the main frame's main resource is reported, with redirected set to false;
            // subresources and subframes are not asked about.
            if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
                const char* uri = webkit_uri_request_get_uri(
                    webkit_response_policy_decision_get_request(response));
                if (callbacks_.on_navigation_starting({uri ? uri : "", false}) ==
                    NavigationDecision::Cancel) {
                    webkit_policy_decision_ignore(decision);
                    return TRUE;
                }
            }
        }
        // FALSE leaves the decision to the engine's default handling.
        return FALSE;
    }

    void refuse_window(WebKitNavigationAction* action) {
        if (callbacks_.on_new_window && action) {
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            (void)callbacks_.on_new_window(uri ? uri : "");
        }
    }

    void on_load(WebKitLoadEvent event) {
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                // Each new load starts with a clean failure flag and no remembered redirect.
                load_failed_ = false;
                redirect_target_.clear();
                break;
            case WEBKIT_LOAD_COMMITTED:
                // The host's script runs once per committed page, before the host's
                // content-loading callback.
                if (!content_loading_script_.empty()) {
                    (void)evaluate_script(content_loading_script_);
                }
                if (callbacks_.on_content_loading) {
                    callbacks_.on_content_loading();
                }
                break;
            case WEBKIT_LOAD_FINISHED:
                log::app().debug("Page loaded: {}", uri());
                if (callbacks_.on_navigation_completed) {
                    // Any failure reported during this load makes completion report false.
                    callbacks_.on_navigation_completed(!load_failed_);
                }
                break;
            case WEBKIT_LOAD_REDIRECTED:
                break;
        }
    }

    gboolean on_load_failed(const char* failing_uri, GError* error) {
        load_failed_ = true;
        // The content filter refused a top-level document: no request was sent, and the
        // host hears of it like of any refused navigation. The old page stays.
        if (error && error->domain == WEBKIT_POLICY_ERROR &&
            error->code == kBlockedByContentFilter) {
            if (callbacks_.on_navigation_starting) {
                // A redirect from a to b that the filter refuses is reported as b with redirected
                // true; without a redirect, the failing address is reported with redirected false.
                const bool redirected = !redirect_target_.empty();
                (void)callbacks_.on_navigation_starting(
                    {redirected ? redirect_target_ : (failing_uri ? failing_uri : ""), redirected});
            }
            // TRUE marks the failure handled, so the engine shows no error page.
            return TRUE;
        }
        // Other failures get the engine's default handling.
        return FALSE;
    }

    std::string uri() const {
        const char* u = webkit_web_view_get_uri(view_);
        return u ? u : "";
    }

    gboolean on_permission(WebKitPermissionRequest* request) {
        if (!callbacks_.on_permission_request) {
            return FALSE;
        }
        PermissionRequest asked;
        // Only clipboard requests are told apart; every other kind is reported as Other.
        asked.kind = WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) ? PermissionKind::ClipboardRead
                                                                     : PermissionKind::Other;
        asked.page_url = uri();
        switch (callbacks_.on_permission_request(asked)) {
            case PermissionDecision::Allow:
                webkit_permission_request_allow(request);
                return TRUE;
            case PermissionDecision::Deny:
                webkit_permission_request_deny(request);
                return TRUE;
            // Default returns FALSE so the engine applies its own handling.
            case PermissionDecision::Default:
                break;
        }
        return FALSE;
    }

    ChildLayer& layer_;
    WebViewCallbacks callbacks_;
    GRef<WebKitWebContext> web_context_;
    GRef<WebKitUserContentManager> content_;
    WebKitWebView* view_ = nullptr;
    std::shared_ptr<FilterGate> gate_;
    // True from construction until the filter gate settles, and only for views whose context has a
    // gate.
    bool gated_ = false;
    // The address asked for while gated; loaded and cleared by open_gate.
    std::optional<std::string> deferred_url_;
    bool load_failed_ = false;
    std::string content_loading_script_;
    // Cleared at each load start and set on a redirect, for the refused-redirect report.
    std::string redirect_target_;
    SignalGuard signals_;
};

}  // namespace

GtkContext::GtkContext(std::filesystem::path folder, const std::optional<TopLevelScope>& scope)
    : folder_(std::move(folder)) {
    // Only a scoped context compiles a filter, stored under the data folder, with a cancellable
    // the destructor can use.
    if (scope) {
        cancellable_ = GRef<GCancellable>(g_cancellable_new());
        filter_gate_ =
            compile_top_level_filter(folder_ / "navigation-filter", *scope, cancellable_.get());
    }
}

GtkContext::~GtkContext() {
    if (cancellable_) {
        // Stops a filter compilation that is still running when the context goes.
        g_cancellable_cancel(cancellable_.get());
    }
}

WebKitNetworkSession* GtkContext::session() {
    // Made on first use, with the data folder for data and a cache subfolder for the cache; later
    // calls return the same session.
    if (!session_) {
        const auto cache = folder_ / "cache";
        session_ =
            GRef<WebKitNetworkSession>(webkit_network_session_new(folder_.c_str(), cache.c_str()));
    }
    return session_.get();
}

tl::expected<std::unique_ptr<WebView>, std::string> create_gtk_webview(
    zarvon::platform::Window& parent, WebViewOptions options) {
    // This path never returns an error.
    return std::make_unique<GtkWebViewImpl>(parent, std::move(options));
}

}  // namespace zarvon::platform::gtk
