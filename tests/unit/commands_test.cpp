/*
 * Drives handle_chrome_message with JSON command strings against a fixture of fakes: a
 * FakePlatform that makes tab webviews and journals every view operation, a fake chrome webview,
 * window and OS, and a real event loop with a proxy. Tests compare the ordered journal, the
 * HostState fields, the captured logs and the events posted to the loop, which posted() drains.
 * Together they fix the order of navigation steps, tab switching and closing, reloads and history
 * while home is shown, app modes, the chrome_ready handshake, exit, cache clearing, and the
 * program exit when a tab webview cannot be made.
 */
#include "app/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/event_handler.h"
#include "fake/fake_platform.h"
#include "fake/log_capture.h"
#include "zarvon/build_config.h"

namespace zarvon::app {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeWebView;
using ::testing::IsEmpty;
using testing::LogCapture;
using testing::LogRecord;
using ::testing::Not;

const std::string kDomain(config::kPlatformDomain);
const std::string kMarket = "https://market." + kDomain + "/";
// The journal's bounds texts: the chrome over the whole 1280x800 area, the chrome shrunk to a
// 40-pixel band, and a tab filling the 760 pixels below it.
constexpr auto kFull = "bounds 0,0 1280x800";
constexpr auto kBand = "bounds 0,0 1280x40";
constexpr auto kTab = "bounds 0,40 1280x760";

// Built by concatenation with no escaping, so the address and title passed in must hold no quotes
// or backslashes.
std::string navigate(TabId tab, const std::string& url, const std::string& title) {
    return R"({"command":"navigate","payload":{"tab_id":)" + std::to_string(tab) + R"(,"url":")" +
           url + R"(","title":")" + title + R"("}})";
}
std::string command(const std::string& name) {
    return R"({"command":")" + name + R"("})";
}
std::string with_tab(const std::string& name, TabId tab) {
    return R"({"command":")" + name + R"(","payload":{"tab_id":)" + std::to_string(tab) + "}}";
}

// A running host: chrome webview, event loop proxy, the fake platform making tab webviews.
class CommandsTest : public ::testing::Test {
  protected:
    // loop is built from platform.loop, which works because platform is declared before loop and
    // so is constructed first.
    CommandsTest() : loop(platform.loop) {
        os.roaming = dir.path();
        state.chrome = std::make_unique<FakeWebView>("chrome", platform.journal);
        // The tab context's folder is checked later as the place where tabs are created.
        state.tab_context = platform.create_context(dir.path() / "webview_data", std::nullopt);
        state.event_proxy = loop.create_proxy();
    }

    void send(const std::string& text) { handle_chrome_message(state, services, text, window); }
    // The host events the handlers and commands posted, handled as the loop would.
    std::vector<HostEvent> posted() {
        std::vector<HostEvent> events;
        // std::get throws if anything other than a HostEvent arrives, so a stray loop event fails
        // the test.
        loop.run([&](HostLoopEvent e, platform::ControlFlow& flow) {
            events.push_back(std::get<HostEvent>(e));
            flow = platform::ControlFlow::Wait;
        });
        return events;
    }
    FakeWebView& chrome() { return static_cast<FakeWebView&>(*state.chrome); }
    FakeWebView& tab(TabId id) { return static_cast<FakeWebView&>(*state.tabs.at(id)); }
    std::vector<std::string>& journal() { return *platform.journal; }

    testing::TempDir dir;
    testing::FakePlatform platform;
    testing::FakeOs os;
    std::vector<HostProxy> update_checks;
    // The update-check hook only records the proxy it receives, so tests can count how many checks
    // began.
    HostServices services{platform, os, [this](HostProxy p) { update_checks.push_back(p); }};
    testing::FakeWindow window;
    platform::EventLoop<HostEvent> loop;
    HostState state;
    LogCapture logs;
};

TEST_F(CommandsTest, NavigateCreatesTheTabHiddenBelowTheLoadingOverlay) {
    state.chrome_expanded = true;
    send(navigate(1, kMarket, "Bozor"));
    // The chrome goes to full size for the overlay, yet chrome_expanded becomes false, since the
    // tab is now the active view.
    EXPECT_FALSE(state.chrome_expanded);
    EXPECT_EQ(state.active_tab, 1u);
    // Expected order: the chrome expands, the overlay shows the title, the view is created at
    // about:blank, then hidden and given tab bounds, and only then loads the address.
    EXPECT_THAT(journal(), ElementsAre(std::string("chrome ") + kFull,
                                       "chrome eval window.showLoadingNow && "
                                       "window.showLoadingNow(\"Bozor\");",
                                       "view1 created 0,40 1280x760 about:blank", "view1 hide",
                                       std::string("view1 ") + kTab, "view1 load " + kMarket));
    EXPECT_THAT(logs.records(),
                Contains(LogRecord{spdlog::level::info, "zarvon::app", "Created tab webview: 1"}));
    // The options the first tab webview was made with: hidden, white background, no dev tools and
    // no zoom control, but with context menus and a content script.
    const auto& o = platform.created.at(0);
    EXPECT_FALSE(o.visible);
    EXPECT_EQ(o.background, (platform::Color{255, 255, 255, 255}));
    EXPECT_TRUE(o.autoplay_without_gesture);
    EXPECT_FALSE(o.dev_tools);
    EXPECT_FALSE(o.zoom_control);
    EXPECT_TRUE(o.context_menus);
    EXPECT_FALSE(o.scheme);
    EXPECT_FALSE(o.content_loading_script.empty());
    EXPECT_EQ(platform.created_in.at(0), dir.path() / "webview_data");
    ASSERT_TRUE(o.user_agent);
    EXPECT_EQ(*o.user_agent, "ZVBrowser/26.5.14 Zarvon/26.5.14 (Linux 6.1.0; x86_64; Token/" +
                                 std::string(config::kAccessToken) + ")");
}

// Reusing tab 1 first hides tab 2, then runs the same overlay steps. No third webview is made.
TEST_F(CommandsTest, NavigateReusesTheTabAndHidesThePreviousOne) {
    send(navigate(1, kMarket, "A"));
    send(navigate(2, kMarket, "B"));
    journal().clear();
    logs.clear();
    send(navigate(1, kMarket + "x", "C"));
    EXPECT_THAT(journal(), ElementsAre("view2 hide", std::string("chrome ") + kFull,
                                       "chrome eval window.showLoadingNow && "
                                       "window.showLoadingNow(\"C\");",
                                       "view1 hide", std::string("view1 ") + kTab,
                                       "view1 load " + kMarket + "x"));
    EXPECT_THAT(logs.records(), IsEmpty()) << "no second 'Created tab webview'";
    EXPECT_EQ(platform.created.size(), 2u);
}

// A plain-HTTP address is refused before anything moves: the journal is empty and the state is
// untouched.
TEST_F(CommandsTest, NavigateToARefusedAddressChangesNothing) {
    state.chrome_expanded = true;
    send(navigate(1, "http://market." + kDomain + "/", "x"));
    EXPECT_THAT(journal(), IsEmpty());
    EXPECT_TRUE(state.chrome_expanded);
    EXPECT_FALSE(state.active_tab);
    EXPECT_THAT(logs.records(),
                Contains(LogRecord{spdlog::level::warn, "zarvon::app",
                                   "URL not allowed: http://market." + kDomain + "/"}));
}

TEST_F(CommandsTest, SwitchTab) {
    send(navigate(1, kMarket, "A"));
    send(navigate(2, kMarket, "B"));
    journal().clear();
    send(with_tab("switch_tab", 1));
    // Switching hides the old tab, shows and sizes the new one, then shrinks the chrome to its
    // band.
    EXPECT_THAT(journal(), ElementsAre("view2 hide", "view1 show", std::string("view1 ") + kTab,
                                       std::string("chrome ") + kBand));
    EXPECT_EQ(state.active_tab, 1u);

    // To a number without a webview: the old tab hides, nothing else moves.
    journal().clear();
    state.chrome_expanded = true;
    // An unknown number still becomes active_tab, but with no webview there is nothing to show,
    // and the chrome stays expanded.
    send(with_tab("switch_tab", 7));
    EXPECT_THAT(journal(), ElementsAre("view1 hide"));
    EXPECT_EQ(state.active_tab, 7u);
    EXPECT_TRUE(state.chrome_expanded);
}

TEST_F(CommandsTest, CloseTabThenRefresh) {
    send(navigate(1, kMarket, "A"));
    state.active_title = "Bozor";
    logs.clear();
    journal().clear();
    send(with_tab("close_tab", 1));
    EXPECT_TRUE(state.tabs.empty());
    EXPECT_FALSE(state.active_tab);
    EXPECT_THAT(logs.records(), ElementsAre(LogRecord{spdlog::level::info, "zarvon::app",
                                                      "Closed tab webview: 1"}));
    // The second close finds no webview and logs nothing, so the count stays at one.
    send(with_tab("close_tab", 1));  // nothing left to close
    EXPECT_THAT(logs.records().size(), 1u);
    // With no tab left, refresh still expands the chrome and shows the overlay with the title that
    // survived the close.
    send(command("refresh"));
    EXPECT_THAT(journal(), ElementsAre(std::string("chrome ") + kFull,
                                       "chrome eval window.showLoadingNow && "
                                       "window.showLoadingNow(\"Bozor\");"));
}

TEST_F(CommandsTest, ReloadsAndHistory) {
    send(navigate(1, kMarket, "A"));
    state.active_title = "T";
    struct Case {
        const char* command;
        std::vector<std::string> journal;
    };
    const std::string overlay =
        "chrome eval window.showLoadingNow && window.showLoadingNow(\"T\");";
    // Both reloads expand the chrome, show the overlay and hide the tab before running the script,
    // while history moves run the script alone.
    const std::vector<Case> cases{
        {"refresh",
         {std::string("chrome ") + kFull, overlay, "view1 hide",
          "view1 eval window.location.reload();"}},
        {"hard_refresh",
         {std::string("chrome ") + kFull, overlay, "view1 hide",
          "view1 eval " + std::string(tab_script::kHardReload)}},
        {"go_back", {"view1 eval window.history.back();"}},
        {"go_forward", {"view1 eval window.history.forward();"}},
    };
    for (const auto& c : cases) {
        journal().clear();
        send(command(c.command));
        EXPECT_EQ(journal(), c.journal) << c.command;
    }
    // While home is shown reloads do nothing, but history still moves the hidden tab.
    state.chrome_expanded = true;
    journal().clear();
    send(command("refresh"));
    send(command("hard_refresh"));
    send(command("go_back"));
    EXPECT_THAT(journal(), ElementsAre("view1 eval window.history.back();"));

    // A script failure on the tab is logged as an error that names the command.
    tab(1).script_error = "gone";
    send(command("go_forward"));
    EXPECT_THAT(logs.records(), Contains(LogRecord{spdlog::level::err, "zarvon::app",
                                                   "Failed to go forward: gone"}));
}

TEST_F(CommandsTest, HomeSettingsAndMenu) {
    send(navigate(1, kMarket, "A"));
    state.active_title = "T";
    journal().clear();
    send(command("menu_open"));
    EXPECT_THAT(journal(), ElementsAre(std::string("chrome ") + kFull, "chrome raise"));
    journal().clear();
    send(command("menu_close"));
    EXPECT_THAT(journal(), ElementsAre(std::string("chrome ") + kBand));

    journal().clear();
    chrome().script_error = "refused";
    // go_home hides the tab, expands the chrome and clears the title, but keeps active_tab. The
    // failed showHomeUI script is not logged.
    send(command("go_home"));
    EXPECT_TRUE(state.chrome_expanded);
    EXPECT_EQ(state.active_title, "");
    EXPECT_EQ(state.active_tab, 1u);
    EXPECT_THAT(journal(), ElementsAre("view1 hide", std::string("chrome ") + kFull));
    EXPECT_THAT(logs.records(),
                Not(Contains(::testing::Field(&LogRecord::level, spdlog::level::err))))
        << "the showHomeUI refusal is dropped";

    chrome().script_error.reset();
    journal().clear();
    state.active_title = "kept";
    // show_settings takes the same steps as go_home but keeps the title.
    send(command("show_settings"));
    EXPECT_THAT(journal(), ElementsAre("view1 hide", std::string("chrome ") + kFull));
    EXPECT_EQ(state.active_title, "kept");

    // The menu does nothing while the chrome is expanded.
    journal().clear();
    send(command("menu_open"));
    send(command("menu_close"));
    EXPECT_THAT(journal(), IsEmpty());
}

TEST_F(CommandsTest, AppMode) {
    struct Case {
        const char* mode;
        bool before;
        bool after;
    };
    // Only the exact "fullscreen" turns fullscreen on, while "normal" and "compact" turn it off.
    // Unknown modes such as "Fullscreen" and "" leave the window as it was.
    for (const auto& c : {Case{"fullscreen", false, true}, Case{"normal", true, false},
                          Case{"compact", true, false}, Case{"compact", false, false},
                          Case{"Fullscreen", false, false}, Case{"", true, true}}) {
        window.fullscreen = c.before;
        send(R"({"command":"set_app_mode","payload":{"mode":")" + std::string(c.mode) + R"("}})");
        EXPECT_EQ(window.fullscreen, c.after) << c.mode;
    }
}

TEST_F(CommandsTest, ChromeReadyOpensTheStartAddressOnce) {
    testing::TempDir settings_dir;
    // The settings file is read from beside the executable, so the executable path points into
    // settings_dir.
    os.executable = settings_dir.path() / "zarvon";
    {
        std::ofstream(settings_dir.path() / "settings.json")
            << R"({"zarvon":{"admin_password":"p\"1"}})";
    }
    state.cli_url = kMarket;
    send(command("chrome_ready"));
    send(command("chrome_ready"));
    // Every chrome_ready sends the admin password, but the start address opens only the first
    // time, after the password, and cli_url is then cleared.
    EXPECT_THAT(chrome().scripts,
                ElementsAre(R"(window.AdminManager && AdminManager.setPassword("p\"1");)",
                            "App.openInNewTab(\"" + kMarket + "\", \"Zarvon\");",
                            R"(window.AdminManager && AdminManager.setPassword("p\"1");)"));
    EXPECT_FALSE(state.cli_url);
    EXPECT_EQ(update_checks.size(), 2u) << "every chrome_ready starts a check";
    EXPECT_THAT(logs.records(),
                Contains(LogRecord{spdlog::level::info, "zarvon::app", "Chrome UI ready"}));

    // Without an event proxy, chrome_ready starts no update check.
    state.event_proxy.reset();
    send(command("chrome_ready"));
    EXPECT_EQ(update_checks.size(), 2u) << "no proxy, no check";
}

TEST_F(CommandsTest, ExitAndRestartPostExit) {
    // Both commands post the same Exit event. restart_for_update also logs that it was asked for.
    send(command("exit_app"));
    send(command("restart_for_update"));
    const auto events = posted();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Exit>(events[0]));
    EXPECT_TRUE(std::holds_alternative<Exit>(events[1]));
    EXPECT_THAT(
        logs.records(),
        Contains(LogRecord{spdlog::level::info, "zarvon::app",
                           "Foydalanuvchi yangilanish uchun qayta ishga tushirishni so'radi"}));
}

TEST_F(CommandsTest, WithoutAProxyNoTabIsMadeAndExitDoesNothing) {
    state.event_proxy.reset();
    send(navigate(1, kMarket, "A"));
    // With no proxy no webview is made, yet active_tab is still set, and an error is logged.
    EXPECT_TRUE(state.tabs.empty());
    EXPECT_EQ(state.active_tab, 1u);
    EXPECT_THAT(logs.records(),
                Contains(LogRecord{spdlog::level::err, "zarvon::app",
                                   "Event proxy not set, cannot create tab webview"}));
    send(command("exit_app"));
    EXPECT_TRUE(posted().empty());
}

TEST_F(CommandsTest, ClearCacheAnswersTheChrome) {
    // Nothing exists to clear in the fixture's folder, so the chrome is told false.
    send(command("clear_cache"));
    EXPECT_THAT(chrome().scripts,
                ElementsAre("window.cacheClearResult && window.cacheClearResult(false);"));
}

TEST_F(CommandsTest, ATabThatCannotBeMadeEndsTheProgram) {
    platform.webview_error = "engine gone";
    // A death test: failing to create a tab webview ends the process with code 2, and the message
    // must appear on standard error.
    EXPECT_EXIT(send(navigate(1, kMarket, "A")), ::testing::ExitedWithCode(2),
                "Failed to create tab webview: engine gone");
}

}  // namespace
}  // namespace zarvon::app
