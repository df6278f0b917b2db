// Shared pieces of the GTK backend. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/gtk/top_level_filter.h"
#include "platform/platform.h"

namespace zarvon::platform::gtk {

// Owns one GObject reference.
template <class T>
class GRef {
  public:
    GRef() = default;
    explicit GRef(T* adopted) : ptr_(adopted) {}
    ~GRef() { reset(); }
    GRef(GRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    GRef& operator=(GRef&& other) noexcept {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;

    static GRef retain(T* borrowed) {
        if (borrowed) {
            g_object_ref(borrowed);
        }
        return GRef(borrowed);
    }
    T* get() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    void reset() {
        if (ptr_) {
            g_object_unref(ptr_);
            ptr_ = nullptr;
        }
    }

  private:
    T* ptr_ = nullptr;
};

// Signal connections that are disconnected before the objects they capture go away.
class SignalGuard {
  public:
    SignalGuard() = default;
    ~SignalGuard() { disconnect_all(); }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    void connect(gpointer instance, const char* signal, GCallback callback, gpointer data) {
        connections_.push_back({GRef<GObject>::retain(G_OBJECT(instance)),
                                g_signal_connect(instance, signal, callback, data)});
    }
    void disconnect_all() {
        for (auto& c : connections_) {
            g_signal_handler_disconnect(c.instance.get(), c.id);
        }
        connections_.clear();
    }

  private:
    struct Connection {
        GRef<GObject> instance;
        gulong id;
    };
    std::vector<Connection> connections_;
};

// The window's content: an overlay whose main child stands for the client area and whose
// overlay children (the webviews) are placed at the rectangles the host gave them.
class ChildLayer {
  public:
    virtual ~ChildLayer() = default;
    virtual void add_child(GtkWidget* child, const Rect& bounds) = 0;
    virtual void remove_child(GtkWidget* child) = 0;
    virtual void set_child_bounds(GtkWidget* child, const Rect& bounds) = 0;
    virtual void raise_child(GtkWidget* child) = 0;
};

ChildLayer& child_layer(Window& window);

class GtkContext final : public WebViewContext {
  public:
    GtkContext(std::filesystem::path folder, const std::optional<TopLevelScope>& scope);
    ~GtkContext() override;
    GtkContext(const GtkContext&) = delete;
    GtkContext& operator=(const GtkContext&) = delete;

    const std::filesystem::path& data_folder() const override { return folder_; }
    WebKitNetworkSession* session();
    // The engine-side gate of the context's scope; none without a scope.
    const std::shared_ptr<FilterGate>& filter_gate() const { return filter_gate_; }

  private:
    std::filesystem::path folder_;
    GRef<WebKitNetworkSession> session_;
    GRef<GCancellable> cancellable_;
    std::shared_ptr<FilterGate> filter_gate_;
};

tl::expected<std::unique_ptr<WebView>, std::string> create_gtk_webview(Window& parent,
                                                                       WebViewOptions options);

}  // namespace zarvon::platform::gtk
