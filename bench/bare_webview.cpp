// The smallest GTK 4 + WebKitGTK 6.0 program that does the engine's share of the shell's work:
// one full-screen window, one transparent webview showing the chrome page from the same
// embedded files over a custom scheme, and a plain webview below the band for every tab the
// page opens. It is the yardstick for the shell's own time and memory (bench/startup.py,
// bench/tabs.py).
//
//   bare_webview [--no-tabs] [URL...]
//
// The page's messages reach the program through a small stand-in for its message channel.
// Each "navigate" opens one more webview loading the address; the URLs given on the command
// line open when the page reports that it is ready, as the shell's start address does.
// --no-tabs leaves out the channel, so the page alone is shown.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" const char zarvon_asset_index_html[], zarvon_asset_index_html_end[];
extern "C" const char zarvon_asset_styles_css[], zarvon_asset_styles_css_end[];
extern "C" const char zarvon_asset_app_js[], zarvon_asset_app_js_end[];

namespace {

struct File {
    const char* path;
    const char* begin;
    const char* end;
    const char* type;
};

const File kFiles[] = {
    {"/index.html", zarvon_asset_index_html, zarvon_asset_index_html_end, "text/html"},
    {"/css/styles.css", zarvon_asset_styles_css, zarvon_asset_styles_css_end, "text/css"},
    {"/js/app.js", zarvon_asset_app_js, zarvon_asset_app_js_end, "application/javascript"},
};

// The page's channel, reduced to what the yardstick acts on: the ready report and the
// address of every tab the page opens.
constexpr const char* kChannelScript =
    "window.ipc = { postMessage: function (text) {"
    " var m; try { m = JSON.parse(text); } catch (e) { return; }"
    " if (m.command === 'chrome_ready') { window.webkit.messageHandlers.bare.postMessage(''); }"
    " else if (m.command === 'navigate' && m.payload) {"
    " window.webkit.messageHandlers.bare.postMessage(String(m.payload.url)); } } };";

constexpr int kBandHeight = 40;

struct Program {
    GtkOverlay* overlay = nullptr;
    std::string tab_data;
    WebKitNetworkSession* tab_session = nullptr;  // made with the first tab
    std::vector<GtkWidget*> tabs;
    std::vector<std::string> start_urls;
    bool ready = false;
};

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void answer(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    for (const auto& f : kFiles) {
        if (std::strcmp(path, f.path) == 0) {
            GInputStream* stream = g_memory_input_stream_new_from_data(
                g_memdup2(f.begin, static_cast<gsize>(f.end - f.begin)), f.end - f.begin, g_free);
            webkit_uri_scheme_request_finish(request, stream, f.end - f.begin, f.type);
            g_object_unref(stream);
            return;
        }
    }
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not Found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void page_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) {
        std::fprintf(stderr, "bare: page loaded at %lld ms\n", now_ms());
    }
}

// The newest tab is shown below the band once its load has finished, as in the shell.
void tab_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    const auto& program = *static_cast<const Program*>(data);
    if (event == WEBKIT_LOAD_FINISHED) {
        gtk_widget_set_visible(GTK_WIDGET(view), GTK_WIDGET(view) == program.tabs.back());
        std::fprintf(stderr, "bare: tab loaded %s at %lld ms\n", webkit_web_view_get_uri(view),
                     now_ms());
    }
}

void open_tab(Program& program, const char* url) {
    if (!program.tab_session) {
        program.tab_session =
            webkit_network_session_new(program.tab_data.c_str(), program.tab_data.c_str());
    }
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", program.tab_session, nullptr));
    gtk_widget_set_margin_top(view, kBandHeight);
    gtk_widget_set_visible(view, FALSE);
    g_signal_connect(view, "load-changed", G_CALLBACK(tab_loaded), &program);
    gtk_overlay_add_overlay(program.overlay, view);
    // The newest tab is the one in front; the others are hidden, as behind a tab strip.
    for (GtkWidget* other : program.tabs) {
        gtk_widget_set_visible(other, FALSE);
    }
    program.tabs.push_back(view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
}

void on_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto& program = *static_cast<Program*>(data);
    char* text = jsc_value_to_string(value);
    if (text[0] != '\0') {
        open_tab(program, text);
    } else if (!program.ready) {
        program.ready = true;
        for (const auto& url : program.start_urls) {
            open_tab(program, url.c_str());
        }
    }
    g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init();
    Program program;
    bool tabs = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-tabs") == 0) {
            tabs = false;
        } else {
            program.start_urls.emplace_back(argv[i]);
        }
    }
    const char* home = g_get_user_config_dir();
    char* data = g_build_filename(home, "bare_webview", nullptr);
    WebKitNetworkSession* session = webkit_network_session_new(data, data);
    char* tab_data = g_build_filename(home, "bare_webview", "tabs", nullptr);
    program.tab_data = tab_data;
    g_free(tab_data);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "zv", answer, nullptr, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (tabs) {
        WebKitUserScript* channel =
            webkit_user_script_new(kChannelScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, channel);
        webkit_user_script_unref(channel);
        webkit_user_content_manager_register_script_message_handler(content, "bare", nullptr);
        g_signal_connect(content, "script-message-received::bare", G_CALLBACK(on_message),
                         &program);
    }
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session",
                                session, "user-content-manager", content, nullptr));
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    g_signal_connect(view, "load-changed", G_CALLBACK(page_loaded), nullptr);

    // Tabs lie over the page, below its band.
    program.overlay = GTK_OVERLAY(gtk_overlay_new());
    gtk_overlay_set_child(program.overlay, view);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window, "bare");
    gtk_window_set_default_size(window, 1280, 800);
    gtk_window_set_child(window, GTK_WIDGET(program.overlay));
    gtk_window_fullscreen(window);
    gtk_window_present(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "zv://localhost/index.html");

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect_swapped(window, "close-request", G_CALLBACK(g_main_loop_quit), loop);
    g_main_loop_run(loop);
    g_free(data);
    return 0;
}
