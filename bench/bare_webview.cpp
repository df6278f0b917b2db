// The smallest GTK 4 + WebKitGTK 6.0 program that shows the chrome page: one full-screen
// window, one transparent webview, the same embedded files answered from a custom scheme.
// It is the yardstick for the shell's own start-up time and memory (bench/startup.py).
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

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

void loaded(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::fprintf(stderr, "bare: page loaded at %lld ms\n",
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    }
}

}  // namespace

int main() {
    gtk_init();
    const char* home = g_get_user_config_dir();
    char* data = g_build_filename(home, "bare_webview", nullptr);
    WebKitNetworkSession* session = webkit_network_session_new(data, data);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "zv", answer, nullptr, nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "network-session", session, nullptr));
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    g_signal_connect(view, "load-changed", G_CALLBACK(loaded), nullptr);

    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window, "bare");
    gtk_window_set_default_size(window, 1280, 800);
    gtk_window_set_child(window, view);
    gtk_window_fullscreen(window);
    gtk_window_present(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "zv://localhost/index.html");

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect_swapped(window, "close-request", G_CALLBACK(g_main_loop_quit), loop);
    g_main_loop_run(loop);
    g_free(data);
    return 0;
}
