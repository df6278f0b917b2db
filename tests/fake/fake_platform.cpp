/*
 * Test doubles for the platform and OS services that record calls instead of acting on them.
 * FakePlatform hands out FakeWindow, FakeContext and FakeWebView objects and keeps raw pointers
 * and creation options so tests can inspect them. Each webview shares the platform's journal and
 * appends a line for each visible change. A set optional error field makes the matching call fail
 * with that text. FakeMainLoop drains queued wake-ups before window events. The file helpers and
 * TempDir give tests real folders to work in.
 */
#include "fake/fake_platform.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace zarvon::testing {

std::string describe(const platform::Rect& r) {
    std::ostringstream out;
    // A rect at 10,20 sized 300 by 200 reads "10,20 300x200".
    out << r.x << ',' << r.y << ' ' << r.width << 'x' << r.height;
    return out.str();
}

FakeWebView::FakeWebView(std::string n, std::shared_ptr<Journal> j, platform::WebViewOptions o)
    : name(std::move(n)), journal(std::move(j)), options(std::move(o)) {
    // The starting bounds and visibility come from the creation options, and no journal line is
    // written for them.
    bounds = options.bounds;
    visible = options.visible;
}

void FakeWebView::note(const std::string& what) {
    journal->push_back(name + " " + what);
}

tl::expected<void, std::string> FakeWebView::set_bounds(const platform::Rect& r) {
    bounds = r;
    note("bounds " + describe(r));
    return {};
}

tl::expected<void, std::string> FakeWebView::set_visible(bool v) {
    visible = v;
    note(v ? "show" : "hide");
    return {};
}

tl::expected<void, std::string> FakeWebView::load_url(const std::string& url) {
    note("load " + url);
    return {};
}

tl::expected<void, std::string> FakeWebView::evaluate_script(const std::string& script) {
    // When script_error is set, the script is neither stored in scripts nor written to the
    // journal.
    if (script_error) {
        return tl::unexpected(*script_error);
    }
    scripts.push_back(script);
    note("eval " + script);
    return {};
}

tl::expected<void, std::string> FakeWebView::raise() {
    note("raise");
    return {};
}

tl::expected<void, std::string> FakeWebView::go_back() {
    note("back");
    return {};
}

tl::expected<void, std::string> FakeWebView::go_forward() {
    note("forward");
    return {};
}

tl::expected<void, std::string> FakeWebView::reload(bool bypass_cache) {
    note(bypass_cache ? "reload bypassing cache" : "reload");
    return {};
}

// Both setting calls report NotSupported and record nothing.
platform::SettingSupport FakeWebView::set_password_autosave(bool) {
    return platform::SettingSupport::NotSupported;
}

platform::SettingSupport FakeWebView::set_general_autofill(bool) {
    return platform::SettingSupport::NotSupported;
}

// Every waker holds the same counter as its loop, so each wake() queues one on_wake for the next
// run().
struct FakeMainLoop::Waker final : platform::Waker {
    explicit Waker(std::shared_ptr<int> p) : pending(std::move(p)) {}
    void wake() override { ++*pending; }
    std::shared_ptr<int> pending;
};

void FakeMainLoop::run(Sink& sink) {
    // quit_called is reset on entry so that a loop quit earlier can run again; quit() called from
    // a sink callback stops the loop after that dispatch.
    quit_called = false;
    while (!quit_called) {
        // Wake-ups take priority: each pending wake is dispatched, one per iteration, before the
        // next window event.
        if (*pending_wakes_ > 0) {
            --*pending_wakes_;
            ++wakes;
            sink.on_wake();
        } else if (!pending_window_events.empty()) {
            const auto e = pending_window_events.front();
            pending_window_events.pop_front();
            sink.on_window_event(e);
        } else {
            // Returns once both queues are empty instead of waiting for more.
            break;
        }
    }
}

std::shared_ptr<platform::Waker> FakeMainLoop::make_waker() {
    return std::make_shared<Waker>(pending_wakes_);
}

tl::expected<void, std::string> FakePlatform::check_engine() {
    if (engine_error) {
        return tl::unexpected(*engine_error);
    }
    return {};
}

void FakePlatform::show_error_dialog(std::string_view caption, std::string_view text) {
    dialogs.emplace_back(std::string(caption), std::string(text));
}

tl::expected<std::unique_ptr<platform::Window>, std::string> FakePlatform::create_window(
    const platform::WindowAttributes& attributes) {
    if (window_error) {
        return tl::unexpected(*window_error);
    }
    auto w = std::make_unique<FakeWindow>();
    w->attributes = attributes;
    // The attributes are also kept on the platform so tests can read them after the window is
    // destroyed; window is a raw pointer into the returned object.
    window_attributes = attributes;
    w->fullscreen = attributes.fullscreen;
    window = w.get();
    return w;
}

std::unique_ptr<platform::WebViewContext> FakePlatform::create_context(
    const std::filesystem::path& data_folder, const std::optional<platform::TopLevelScope>& scope) {
    contexts.push_back(data_folder);
    context_scopes.push_back(scope);
    return std::make_unique<FakeContext>(data_folder);
}

tl::expected<std::unique_ptr<platform::WebView>, std::string> FakePlatform::create_webview(
    platform::Window&, platform::WebViewOptions options) {
    if (webview_error) {
        return tl::unexpected(*webview_error);
    }
    // Names count up by creation order from the size of webviews, so the third view created is
    // "view3".
    const std::string name = "view" + std::to_string(webviews.size() + 1);
    journal->push_back(name + " created " + describe(options.bounds) + " " + options.url);
    created.push_back(options);
    // A view created without a context records an empty path.
    created_in.push_back(options.context ? options.context->data_folder()
                                         : std::filesystem::path());
    auto view = std::make_unique<FakeWebView>(name, journal, std::move(options));
    webviews.push_back(view.get());
    return view;
}

std::optional<std::string> FakeOs::get_env(const std::string& name) const {
    const auto it = env.find(name);
    if (it == env.end()) {
        return std::nullopt;
    }
    return it->second;
}

tl::expected<void, std::string> FakeOs::set_env(const std::string& name, const std::string& value) {
    if (set_env_error) {
        return tl::unexpected(*set_env_error);
    }
    // An existing variable is overwritten, and get_env then returns the new value.
    env[name] = value;
    return {};
}

tl::expected<void, std::string> FakeOs::spawn_detached(const std::filesystem::path& program,
                                                       const std::vector<std::string>& args) {
    if (spawn_error) {
        return tl::unexpected(*spawn_error);
    }
    // Each spawn is recorded as one argument list with the program first, such as {"/bin/app",
    // "--flag"}.
    std::vector<std::string> call{program.string()};
    call.insert(call.end(), args.begin(), args.end());
    spawned.push_back(std::move(call));
    return {};
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    // Parent folders are created first. The file is opened in binary mode, which truncates it and
    // writes the content byte for byte.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened leaves the stream failed, so the iterator range is empty and
    // the result is an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TempDir::TempDir() {
    // mkdtemp replaces the trailing six X characters in place, so the pattern must be a mutable
    // string passed through data().
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvon-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload is used so that a failed removal cannot throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace zarvon::testing
