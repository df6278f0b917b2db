// A recording implementation of the platform layer for the host's unit tests.
// Every call that changes something visible is written to one shared journal, in order,
// as "<webview name> <operation> <arguments>".
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/platform.h"

namespace zarvon::testing {

using Journal = std::vector<std::string>;

std::string describe(const platform::Rect& r);

class FakeWindow final : public platform::Window {
  public:
    platform::PhysicalSize size{1280, 800};
    double scale = 1.0;
    bool fullscreen = false;
    platform::WindowAttributes attributes;

    platform::PhysicalSize inner_size() const override { return size; }
    double scale_factor() const override { return scale; }
    void set_fullscreen(bool value) override { fullscreen = value; }
    bool is_fullscreen() const override { return fullscreen; }
};

class FakeContext final : public platform::WebViewContext {
  public:
    explicit FakeContext(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::filesystem::path& data_folder() const override { return folder_; }

  private:
    std::filesystem::path folder_;
};

class FakeWebView final : public platform::WebView {
  public:
    FakeWebView(std::string name, std::shared_ptr<Journal> journal,
                platform::WebViewOptions options = {});

    std::string name;
    std::shared_ptr<Journal> journal;
    platform::WebViewOptions options;
    platform::Rect bounds;
    bool visible = true;
    std::vector<std::string> scripts;
    // When set, evaluate_script fails with this text.
    std::optional<std::string> script_error;

    tl::expected<void, std::string> set_bounds(const platform::Rect& r) override;
    tl::expected<void, std::string> set_visible(bool v) override;
    tl::expected<void, std::string> load_url(const std::string& url) override;
    tl::expected<void, std::string> evaluate_script(const std::string& script) override;
    tl::expected<void, std::string> raise() override;
    tl::expected<void, std::string> go_back() override;
    tl::expected<void, std::string> go_forward() override;
    tl::expected<void, std::string> reload(bool bypass_cache) override;
    platform::SettingSupport set_password_autosave(bool enabled) override;
    platform::SettingSupport set_general_autofill(bool enabled) override;

  private:
    void note(const std::string& what);
};

// A main loop driven by the test: run() dispatches the queued window events and wake-ups
// until quit() is called or nothing is left.
class FakeMainLoop final : public platform::MainLoop {
  public:
    std::deque<platform::WindowEvent> pending_window_events;
    int wakes = 0;
    bool quit_called = false;

    void run(Sink& sink) override;
    void quit() override { quit_called = true; }
    std::shared_ptr<platform::Waker> make_waker() override;

  private:
    struct Waker;
    std::shared_ptr<int> pending_wakes_ = std::make_shared<int>(0);
};

class FakePlatform final : public platform::Platform {
  public:
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::optional<std::string> engine_error;
    std::optional<std::string> window_error;
    std::optional<std::string> webview_error;
    std::vector<std::pair<std::string, std::string>> dialogs;
    FakeMainLoop loop;
    // Created webviews, by creation order; owned by the host, valid while it keeps them.
    std::vector<FakeWebView*> webviews;
    // What each webview was created with, and its context's folder; kept after it is gone.
    std::vector<platform::WebViewOptions> created;
    std::vector<std::filesystem::path> created_in;
    std::vector<std::filesystem::path> contexts;
    std::vector<std::optional<platform::TopLevelScope>> context_scopes;
    // The window while the host owns it, and what it was created with.
    FakeWindow* window = nullptr;
    std::optional<platform::WindowAttributes> window_attributes;

    tl::expected<void, std::string> check_engine() override;
    void show_error_dialog(std::string_view caption, std::string_view text) override;
    platform::MainLoop& main_loop() override { return loop; }
    tl::expected<std::unique_ptr<platform::Window>, std::string> create_window(
        const platform::WindowAttributes& attributes) override;
    std::unique_ptr<platform::WebViewContext> create_context(
        const std::filesystem::path& data_folder,
        const std::optional<platform::TopLevelScope>& scope) override;
    tl::expected<std::unique_ptr<platform::WebView>, std::string> create_webview(
        platform::Window& parent, platform::WebViewOptions options) override;
};

class FakeOs final : public platform::OsServices {
  public:
    std::optional<std::filesystem::path> roaming;
    std::optional<std::filesystem::path> local;
    std::optional<std::filesystem::path> executable;
    std::map<std::string, std::string> env;
    std::optional<std::string> set_env_error;
    std::optional<std::string> spawn_error;
    std::vector<std::vector<std::string>> spawned;
    platform::OsVersion version{"Linux", 6, 1, 0};

    std::optional<std::filesystem::path> roaming_data_folder() const override { return roaming; }
    std::optional<std::filesystem::path> local_data_folder() const override { return local; }
    std::optional<std::filesystem::path> executable_path() const override { return executable; }
    std::optional<std::string> get_env(const std::string& name) const override;
    tl::expected<void, std::string> set_env(const std::string& name,
                                            const std::string& value) override;
    tl::expected<void, std::string> spawn_detached(const std::filesystem::path& program,
                                                   const std::vector<std::string>& args) override;
    platform::OsVersion os_version() const override { return version; }
};

// Writes `content` to `path`, making the folders on the way.
void write_file(const std::filesystem::path& path, std::string_view content);

// The bytes of `path`; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace zarvon::testing
