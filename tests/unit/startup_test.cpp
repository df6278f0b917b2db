/*
 * Drives the application's run entry point against a fake platform and a fake OS, then checks the
 * exit status, what reaches standard error, and what the fake recorded: created webviews, data
 * folders, window attributes and a journal of view calls. The fixture points the fake OS's roaming
 * and executable paths into a temporary directory. Tests call run and inspect the fake's state
 * only after the event loop has ended. Log output is captured so records can be matched by level,
 * target and text.
 */
#include "app/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/asset_server.h"
#include "fake/fake_platform.h"
#include "fake/log_capture.h"
#include "zarvon/build_config.h"

namespace zarvon::app {
namespace {

using ::testing::ElementsAre;
using testing::FakeOs;
using testing::FakePlatform;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LogCapture;
using testing::LogRecord;
using testing::TempDir;

class StartupTest : public ::testing::Test {
  protected:
    // The roaming path decides where data folders go; the tests expect them under
    // config/zv_browser.
    StartupTest() {
        os.roaming = dir.path() / "config";
        os.executable = dir.path() / "bin" / "zarvon";
    }
    // Passes only the program name, so no start address is given.
    int run_program() { return run(platform, os, {"zarvon"}); }

    TempDir dir;
    FakeOs os;
    FakePlatform platform;
    // Collects every log record while the fixture lives; tests read it through records() and reset
    // it with clear().
    LogCapture logs;
};

// An engine error is the earliest failure: status 1, one dialog, and neither a window nor any data
// context is created.
TEST_F(StartupTest, MissingEngineStopsBeforeAnyWindow) {
    platform.engine_error = "cannot open a display";
    EXPECT_EQ(run_program(), 1);
    EXPECT_EQ(platform.dialogs.size(), 1u);
    EXPECT_EQ(platform.window, nullptr);
    EXPECT_THAT(platform.contexts, IsEmpty()) << "no data folders are prepared";
}

TEST_F(StartupTest, FatalCreationErrorsGoToStandardError) {
    struct Case {
        bool window_fails;
        std::string message;
    };
    // Each case gets a fresh FakePlatform so one failure setting cannot carry into the next, while
    // the fixture's OS is reused.
    for (const auto& c : {Case{true, "Failed to create window: no display\n"},
                          Case{false, "Failed to create chrome webview: no engine\n"}}) {
        FakePlatform p;
        if (c.window_fails) {
            p.window_error = "no display";
        } else {
            p.webview_error = "no engine";
        }
        ::testing::internal::CaptureStderr();
        const int status = run(p, os, {"zarvon"});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_NE(status, 0);
        // The status must be non-zero yet different from 1, which the missing-engine case owns.
        EXPECT_NE(status, 1) << "1 is kept for the missing engine";
    }
}

TEST_F(StartupTest, ChromeOverTheWholeWindowThenLaidOutOnResizeUntilClosed) {
    // Resized, CloseRequested, Resized are queued, but the journal holds one bounds update only,
    // so the final Resized is never handled.
    platform.loop.pending_window_events = {platform::WindowEvent::Resized,
                                           platform::WindowEvent::CloseRequested,
                                           platform::WindowEvent::Resized};
    EXPECT_EQ(run_program(), 0);
    // The chrome view covers the whole 1280x800 window at 0,0 and loads index.html through the zv
    // scheme; the resize lays it out to the same size.
    EXPECT_THAT(*platform.journal,
                ElementsAre("view1 created 0,0 1280x800 zv://localhost/index.html",
                            "view1 bounds 0,0 1280x800"))
        << "nothing is handled after the close request";
    // Two data contexts are prepared under the roaming folder, the chrome's first and then the
    // webview's.
    EXPECT_THAT(platform.contexts,
                ElementsAre(dir.path() / "config" / "zv_browser" / "chrome_data",
                            dir.path() / "config" / "zv_browser" / "webview_data"));
    ASSERT_TRUE(platform.window_attributes);
    EXPECT_TRUE(platform.window_attributes->fullscreen);
    EXPECT_EQ(platform.window_attributes->title, "Zarvon");
    ASSERT_TRUE(platform.window_attributes->icon);
    EXPECT_EQ(platform.window_attributes->icon->width, 1024u);
    EXPECT_TRUE(platform.loop.quit_called);
}

// Pins each creation option of the single chrome webview; run's status is ignored because only the
// recorded options matter.
TEST_F(StartupTest, ChromeWebviewSettings) {
    run_program();
    ASSERT_EQ(platform.created.size(), 1u);
    const auto& o = platform.created[0];
    EXPECT_EQ(platform.created_in[0], dir.path() / "config" / "zv_browser" / "chrome_data");
    EXPECT_EQ(o.background.a, 0) << "transparent";
    EXPECT_TRUE(o.visible);
    EXPECT_TRUE(o.focused);
    EXPECT_TRUE(o.autoplay_without_gesture);
    EXPECT_FALSE(o.dev_tools);
    EXPECT_FALSE(o.zoom_control);
    EXPECT_TRUE(o.context_menus);
    EXPECT_FALSE(o.user_agent);
    EXPECT_TRUE(o.document_start_script.empty());
    ASSERT_TRUE(o.scheme);
    EXPECT_EQ(o.scheme->name, "zv");
    // The zv scheme handler must answer with the same body as serve_chrome_asset, so chrome assets
    // come from that function.
    EXPECT_EQ(o.scheme->handler("zv://localhost/css/styles.css").body,
              serve_chrome_asset("zv://localhost/css/styles.css").body);
    // The chrome gets no navigation or new-window callbacks, unlike tab webviews.
    EXPECT_FALSE(o.callbacks.on_navigation_starting);
    EXPECT_FALSE(o.callbacks.on_new_window);
}

TEST_F(StartupTest, StartAddressIsCheckedAfterTheChromeAndNotOpened) {
    const std::string address = "https://market." + std::string(config::kPlatformDomain) + "/a";
    EXPECT_EQ(run(platform, os,
                  {"zarvon", "zarvon://market." + std::string(config::kPlatformDomain) + "/a",
                   "https://other/"}),
              0);
    EXPECT_THAT(logs.records(), ::testing::Contains(LogRecord{spdlog::level::info, "zarvon",
                                                              "Initial URL from CLI: " + address}));
    EXPECT_EQ(platform.created.size(), 1u) << "only the chrome: the address waits for it";
}

TEST_F(StartupTest, ChromeMessagesAreLostAfterTheLoopEnds) {
    run_program();
    ASSERT_EQ(platform.created.size(), 1u);
    // on_message is copied out of the recorded options so it can be called after run has returned.
    const auto on_message = platform.created[0].callbacks.on_message;
    ASSERT_TRUE(on_message);
    // The loop has ended: the post fails and the message is lost with an error record.
    logs.clear();
    on_message(R"({"command":"chrome_ready"})");
    EXPECT_THAT(logs.records(),
                ElementsAre(LogRecord{spdlog::level::err, "zarvon::app",
                                      "Failed to send IPC event: event loop closed"}));
}

}  // namespace
}  // namespace zarvon::app
