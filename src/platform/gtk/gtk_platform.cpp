/*
 * Implements the platform layer on GTK: a GLib main loop that delivers wake-ups and window events
 * to a sink, windows whose content is an overlay that places webviews at host-given rectangles,
 * and a platform object that creates both. Wake-ups from other threads reach the loop through a
 * shared WakeTarget, so a late idle callback finds a null loop rather than a destroyed one. Window
 * events that arrive before run() installs a sink are remembered and replayed first, and resizes
 * are folded into one idle callback. GTK is initialised lazily, by check_engine() or by the first
 * create_window().
 */
#include "platform/gtk/gtk_platform.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/x11_icon.h"

namespace zarvon::platform::gtk {
namespace {

class GtkMainLoopImpl;

// Carries wake-ups from any thread to the main loop; outlives the loop safely.
struct WakeTarget {
    // Guards loop, which the loop's destructor clears while idle callbacks on the main context may
    // still read it.
    std::mutex mutex;
    // Null once the loop is destroyed; wake-ups arriving after that are dropped.
    GtkMainLoopImpl* loop = nullptr;
};

class GtkWaker final : public Waker {
  public:
    explicit GtkWaker(std::shared_ptr<WakeTarget> target) : target_(std::move(target)) {}
    void wake() override;

  private:
    std::shared_ptr<WakeTarget> target_;
};

class GtkMainLoopImpl final : public MainLoop {
  public:
    // The target gets its pointer before any waker can be made, so every waker sees a live loop
    // until the destructor runs.
    GtkMainLoopImpl() : target_(std::make_shared<WakeTarget>()) {
        target_->loop = this;
        loop_ = g_main_loop_new(nullptr, FALSE);
    }
    ~GtkMainLoopImpl() override {
        {
            // Cleared under the lock so a wake-up callback either sees the live loop or sees null,
            // never a loop in destruction.
            std::lock_guard lock(target_->mutex);
            target_->loop = nullptr;
        }
        // The pending resize callback holds a raw this pointer, so it must be removed before the
        // loop goes.
        if (resize_source_ != 0) {
            g_source_remove(resize_source_);
        }
        g_main_loop_unref(loop_);
    }

    void run(Sink& sink) override {
        // From here on window events go to the sink instead of the missed flags.
        sink_ = &sink;
        quit_requested_ = false;
        // Wake-ups and window events that came before the loop ran found no sink: they are
        // delivered first.
        sink.on_wake();
        // Each flag holds at most one missed event of its kind, so several resizes or close
        // requests before run() become one delivery.
        if (std::exchange(missed_resize_, false)) {
            deliver_window_event(WindowEvent::Resized);
        }
        if (std::exchange(missed_close_, false)) {
            deliver_window_event(WindowEvent::CloseRequested);
        }
        // The handler may already have asked to exit during the catch-up deliveries above; then
        // the GLib loop is not started at all.
        if (!quit_requested_) {
            g_main_loop_run(loop_);
        }
        // Events after run() returns fall back into the missed flags for a later run().
        sink_ = nullptr;
    }
    void quit() override {
        // Set before quitting the GLib loop so that deliveries already queued in the main context
        // are dropped instead of reaching a finished handler.
        quit_requested_ = true;
        g_main_loop_quit(loop_);
    }
    std::shared_ptr<Waker> make_waker() override { return std::make_shared<GtkWaker>(target_); }

    void deliver_wake() {
        // A wake-up that comes before run() or after quit() is ignored; anything it would have
        // drained is taken by the on_wake() call at the start of the next run().
        if (sink_ && !quit_requested_) {
            sink_->on_wake();
        }
    }
    void deliver_window_event(WindowEvent event) {
        // Without a sink, the event is stored only as a flag.
        if (!sink_) {
            (event == WindowEvent::Resized ? missed_resize_ : missed_close_) = true;
        } else if (!quit_requested_) {
            sink_->on_window_event(event);
        }
    }
    // Resizes arrive during size allocation; the host lays out from an idle callback instead,
    // and a burst of resizes becomes one event.
    void schedule_resize() {
        // A nonzero id means a Resized delivery is already pending; this resize will be covered by
        // it.
        if (resize_source_ != 0) {
            return;
        }
        resize_source_ = g_idle_add(
            [](gpointer self) -> gboolean {
                auto* loop = static_cast<GtkMainLoopImpl*>(self);
                // Cleared before delivery, so a resize caused by the host's layout schedules a
                // fresh callback.
                loop->resize_source_ = 0;
                loop->deliver_window_event(WindowEvent::Resized);
                return G_SOURCE_REMOVE;
            },
            this);
    }

  private:
    std::shared_ptr<WakeTarget> target_;
    GMainLoop* loop_ = nullptr;
    Sink* sink_ = nullptr;
    bool quit_requested_ = false;
    bool missed_resize_ = false;
    bool missed_close_ = false;
    guint resize_source_ = 0;
};

void GtkWaker::wake() {
    // Each idle source carries its own strong reference to the target, freed by the destroy
    // notify, so the target outlives the source even if the loop and every waker are gone.
    auto* data = new std::shared_ptr<WakeTarget>(target_);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            auto& target = *static_cast<std::shared_ptr<WakeTarget>*>(p);
            GtkMainLoopImpl* loop = nullptr;
            {
                std::lock_guard lock(target->mutex);
                // The pointer is copied out and the lock released before delivering, so the sink
                // can post again (and wake) without deadlocking on this mutex.
                loop = target->loop;
            }
            if (loop) {
                loop->deliver_wake();
            }
            return G_SOURCE_REMOVE;
        },
        data, [](gpointer p) { delete static_cast<std::shared_ptr<WakeTarget>*>(p); });
}

class GtkWindowImpl final : public zarvon::platform::Window, public ChildLayer {
  public:
    GtkWindowImpl(GtkMainLoopImpl& loop, const WindowAttributes& a) : loop_(loop) {
        window_ = GTK_WINDOW(gtk_window_new());
        // Takes a reference of this object's own, released in the destructor after
        // gtk_window_destroy.
        g_object_ref_sink(window_);
        gtk_window_set_title(window_, a.title.c_str());
        // Logical sizes are rounded to whole GTK units; an inner width of 800.4 becomes 800.
        gtk_window_set_default_size(window_, static_cast<int>(std::lround(a.inner_size.width)),
                                    static_cast<int>(std::lround(a.inner_size.height)));
        gtk_window_set_resizable(window_, a.resizable);
        // Kept for inner_size() until the client area is mapped.
        default_size_ = a.inner_size;

        overlay_ = gtk_overlay_new();
        // The drawing area is the overlay's main child; its size stands for the client area, and
        // its size request sets the window's minimum.
        client_ = gtk_drawing_area_new();
        gtk_widget_set_size_request(client_, static_cast<int>(std::lround(a.min_inner_size.width)),
                                    static_cast<int>(std::lround(a.min_inner_size.height)));
        gtk_widget_set_hexpand(client_, TRUE);
        gtk_widget_set_vexpand(client_, TRUE);
        gtk_overlay_set_child(GTK_OVERLAY(overlay_), client_);
        gtk_window_set_child(window_, overlay_);

        signals_.connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) {
                             static_cast<GtkWindowImpl*>(self)->loop_.deliver_window_event(
                                 WindowEvent::CloseRequested);
                             return TRUE;  // The host decides; the window goes when it exits.
                         }),
                         this);
        signals_.connect(client_, "resize",
                         G_CALLBACK(+[](GtkDrawingArea*, int, int, gpointer self) {
                             static_cast<GtkWindowImpl*>(self)->loop_.schedule_resize();
                         }),
                         this);
        // The overlay asks this for every overlay child; position() answers from the rectangles
        // the host set.
        signals_.connect(overlay_, "get-child-position",
                         G_CALLBACK(+[](GtkOverlay*, GtkWidget* child, GdkRectangle* out,
                                        gpointer self) -> gboolean {
                             return static_cast<GtkWindowImpl*>(self)->position(child, out);
                         }),
                         this);
        if (a.icon) {
            // Only the small images the window manager is given are kept.
            icon_data_ = net_wm_icon(*a.icon);
            signals_.connect(window_, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                                 set_x11_icon(w, static_cast<GtkWindowImpl*>(self)->icon_data_);
                             }),
                             this);
        }
        if (a.fullscreen) {
            gtk_window_fullscreen(window_);
        }
        gtk_window_present(window_);
    }

    ~GtkWindowImpl() override {
        // Disconnected first so no signal emitted during destruction reaches this half-destroyed
        // object.
        signals_.disconnect_all();
        gtk_window_destroy(window_);
        g_object_unref(window_);
    }

    PhysicalSize inner_size() const override {
        // GTK's scale factor is an integer; a 400x300 client area at scale 2 reports 800x600.
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        double w = gtk_widget_get_width(client_);
        double h = gtk_widget_get_height(client_);
        if (!gtk_widget_get_mapped(client_)) {
            // Not laid out yet: the size the window asked for.
            w = default_size_.width;
            h = default_size_.height;
        }
        return {static_cast<std::uint32_t>(std::lround(w * scale)),
                static_cast<std::uint32_t>(std::lround(h * scale))};
    }
    double scale_factor() const override {
        return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    }
    void set_fullscreen(bool fullscreen) override {
        if (fullscreen) {
            gtk_window_fullscreen(window_);
        } else {
            gtk_window_unfullscreen(window_);
        }
    }
    bool is_fullscreen() const override { return gtk_window_is_fullscreen(window_); }

    // The rectangle is recorded before the child is added, so the overlay's first position query
    // already finds it.
    void add_child(GtkWidget* child, const Rect& bounds) override {
        bounds_[child] = bounds;
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), child);
    }
    void remove_child(GtkWidget* child) override {
        bounds_.erase(child);
        gtk_overlay_remove_overlay(GTK_OVERLAY(overlay_), child);
    }
    void set_child_bounds(GtkWidget* child, const Rect& bounds) override {
        // The host places its views again after every load; only a change costs a layout.
        auto& current = bounds_[child];
        // An equal rectangle returns early; the overlay lays out again only when a value changed.
        if (current == bounds) {
            return;
        }
        current = bounds;
        gtk_widget_queue_resize(overlay_);
    }
    void raise_child(GtkWidget* child) override {
        // Moving the child to the end of the overlay's children makes it drawn last, on top of its
        // siblings.
        gtk_widget_insert_before(child, overlay_, nullptr);
    }

  private:
    gboolean position(GtkWidget* child, GdkRectangle* out) {
        const auto it = bounds_.find(child);
        if (it == bounds_.end()) {
            // A child without a recorded rectangle is left to the overlay's own placement.
            return FALSE;
        }
        const Rect& r = it->second;
        out->x = static_cast<int>(std::lround(r.x));
        out->y = static_cast<int>(std::lround(r.y));
        // A minimised window asks for empty or negative sizes: nothing is shown then.
        out->width = std::max(0, static_cast<int>(std::lround(r.width)));
        out->height = std::max(0, static_cast<int>(std::lround(r.height)));
        return TRUE;
    }

    GtkMainLoopImpl& loop_;
    GtkWindow* window_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    GtkWidget* client_ = nullptr;
    LogicalSize default_size_;
    std::vector<unsigned long> icon_data_;
    std::unordered_map<GtkWidget*, Rect> bounds_;
    SignalGuard signals_;
};

class GtkPlatformImpl final : public Platform {
  public:
    tl::expected<void, std::string> check_engine() override {
        if (!initialized_) {
            // gtk_init_check is tried only until it succeeds once; a failed attempt is repeated on
            // the next call.
            initialized_ = gtk_init_check();
        }
        if (!initialized_) {
            return tl::unexpected(std::string("cannot open a display"));
        }
        // Both helper programs must exist and be executable in the build-configured directory; the
        // first one missing ends the check with its path.
        for (const char* helper : {"WebKitWebProcess", "WebKitNetworkProcess"}) {
            const std::string path = std::string(ZARVON_WEBKIT_HELPER_DIR) + "/" + helper;
            if (::access(path.c_str(), X_OK) != 0) {
                return tl::unexpected("web engine helper not found: " + path);
            }
        }
        return {};
    }

    void show_error_dialog(std::string_view caption, std::string_view text) override {
        // Without an initialised display, caption and text go to stderr; the precision form prints
        // the views without needing a terminating NUL.
        if (!initialized_) {
            std::fprintf(stderr, "%.*s\n\n%.*s\n", static_cast<int>(caption.size()), caption.data(),
                         static_cast<int>(text.size()), text.data());
            return;
        }
        const std::string message(text);
        // The text is passed as a %s argument, so any percent signs in it are shown as written.
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                                   GTK_BUTTONS_OK, "%s", message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), std::string(caption).c_str());
        // A nested loop blocks the caller until the dialog gets a response; events of the main
        // loop's context are still dispatched meanwhile.
        GMainLoop* nested = g_main_loop_new(nullptr, FALSE);
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, int, gpointer loop) {
                             g_main_loop_quit(static_cast<GMainLoop*>(loop));
                         }),
                         nested);
        gtk_window_present(GTK_WINDOW(dialog));
        g_main_loop_run(nested);
        gtk_window_destroy(GTK_WINDOW(dialog));
        g_main_loop_unref(nested);
    }

    MainLoop& main_loop() override { return loop_; }

    tl::expected<std::unique_ptr<zarvon::platform::Window>, std::string> create_window(
        const WindowAttributes& attributes) override {
        // Initialises GTK here too, so a window can be made without check_engine() having run.
        if (!initialized_ && !(initialized_ = gtk_init_check())) {
            return tl::unexpected(std::string("cannot open a display"));
        }
        return std::make_unique<GtkWindowImpl>(loop_, attributes);
    }

    std::unique_ptr<WebViewContext> create_context(
        const std::filesystem::path& data_folder,
        const std::optional<TopLevelScope>& scope) override {
        return std::make_unique<GtkContext>(data_folder, scope);
    }

    tl::expected<std::unique_ptr<WebView>, std::string> create_webview(
        zarvon::platform::Window& parent, WebViewOptions options) override {
        return create_gtk_webview(parent, std::move(options));
    }

  private:
    bool initialized_ = false;
    GtkMainLoopImpl loop_;
};

}  // namespace

ChildLayer& child_layer(zarvon::platform::Window& window) {
    // Throws std::bad_cast for a window that this platform did not create.
    return dynamic_cast<GtkWindowImpl&>(window);
}

std::unique_ptr<Platform> make_platform() {
    return std::make_unique<GtkPlatformImpl>();
}

}  // namespace zarvon::platform::gtk
