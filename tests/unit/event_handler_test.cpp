/*
 * Drives handle_event through a fixture holding fake webviews that share one journal, a fake
 * window, and a state with tabs 1 and 2. Each test then checks the journal of view calls, the
 * scripts the chrome view was asked to run, and the captured log records. Each handle overload
 * wraps its event into the HostLoopEvent variant and returns the ControlFlow the handler left
 * behind. Tests change state fields directly between calls, so each case sets every field its
 * expectation depends on and clears the journal first.
 */
#include "app/event_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "fake/log_capture.h"

namespace zarvon::app {
namespace {

using ::testing::ElementsAre;
using testing::FakeWebView;
using testing::FakeWindow;
using ::testing::IsEmpty;
using testing::Journal;
using testing::LogCapture;
using testing::LogRecord;

// Expected bounds for a logical window 1280 wide and 800 high: the chrome takes either the whole
// window or a 40-pixel band at the top, and the tab fills the remaining 800 - 40 = 760 below it.
constexpr auto kFull = "bounds 0,0 1280x800";
constexpr auto kBand = "bounds 0,0 1280x40";
constexpr auto kTab = "bounds 0,40 1280x760";

// The host with a chrome webview and tabs 1 and 2, tab 1 active, laid out in the band layout.
class EventHandlerTest : public ::testing::Test {
  protected:
    EventHandlerTest() {
        // Every view writes into the same journal, prefixed with its name, so one sequence shows
        // the order of calls across the chrome and the tabs.
        state.chrome = std::make_unique<FakeWebView>("chrome", journal);
        state.tabs[1] = std::make_unique<FakeWebView>("tab1", journal);
        state.tabs[2] = std::make_unique<FakeWebView>("tab2", journal);
        state.active_tab = 1;
        state.chrome_expanded = false;
    }

    platform::ControlFlow handle(HostLoopEvent event) {
        // Starting from Exit catches a handler that never writes the flow: the resize test expects
        // Wait, which only passes if the handler set it.
        auto flow = platform::ControlFlow::Exit;  // the handler must reset it
        handle_event(state, services, window, std::move(event), flow);
        return flow;
    }
    platform::ControlFlow handle(HostEvent event) {
        // Host events sit at index 1 of the variant and window events at index 0.
        return handle(HostLoopEvent(std::in_place_index<1>, std::move(event)));
    }
    platform::ControlFlow handle(platform::WindowEvent event) {
        return handle(HostLoopEvent(std::in_place_index<0>, event));
    }
    // Only valid while state.chrome is set.
    FakeWebView& chrome() { return static_cast<FakeWebView&>(*state.chrome); }

    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    testing::FakePlatform platform;
    testing::FakeOs os;
    HostServices services{platform, os, {}};
    FakeWindow window;
    HostState state;
    LogCapture logs;
};

TEST_F(EventHandlerTest, ResizeFollowsTheLayout) {
    struct Case {
        bool expanded;
        bool fullscreen;
        std::optional<TabId> active;
        std::vector<std::string> journal;
    };
    // Expanded chrome takes the full window and the tab is not moved. Fullscreen gives the active
    // tab the full window and leaves the chrome alone. With both set, fullscreen decides, and only
    // the tab is laid out.
    const std::vector<Case> cases{
        {false, false, 1, {std::string("chrome ") + kBand, std::string("tab1 ") + kTab}},
        {true, false, 1, {std::string("chrome ") + kFull}},
        {false, true, 1, {std::string("tab1 ") + kFull}},
        {true, true, 2, {std::string("tab2 ") + kFull}},
        // An active tab without a webview is skipped without a message.
        {false, false, 9, {std::string("chrome ") + kBand}},
        {false, true, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        journal->clear();
        state.chrome_expanded = c.expanded;
        state.tab_fullscreen = c.fullscreen;
        state.active_tab = c.active;
        EXPECT_EQ(handle(platform::WindowEvent::Resized), platform::ControlFlow::Wait);
        EXPECT_EQ(*journal, c.journal)
            << "expanded " << c.expanded << " fullscreen " << c.fullscreen;
    }
    // No case, including the active tab without a webview, may produce a log record.
    EXPECT_THAT(logs.records(), IsEmpty());
}

TEST_F(EventHandlerTest, ResizeUsesLogicalPixels) {
    // 1920 / 1.5 = 1280 and 1200 / 1.5 = 800, the logical size the layout constants assume.
    window.size = {1920, 1200};
    window.scale = 1.5;
    handle(platform::WindowEvent::Resized);
    EXPECT_THAT(*journal, ElementsAre("chrome bounds 0,0 1280x40", "tab1 bounds 0,40 1280x760"));

    // A minimised window: whatever the sizes, they are handed over as they are.
    journal->clear();
    window.size = {0, 0};
    handle(platform::WindowEvent::Resized);
    // The band stays 40 high, so the tab's height comes out as 0 - 40 = -40.
    EXPECT_THAT(*journal, ElementsAre("chrome bounds 0,0 0x40", "tab1 bounds 0,40 0x-40"));
}

TEST_F(EventHandlerTest, CloseRequestAndExitEndTheLoop) {
    EXPECT_EQ(handle(platform::WindowEvent::CloseRequested), platform::ControlFlow::Exit);
    EXPECT_EQ(handle(HostEvent(Exit{})), platform::ControlFlow::Exit);
    EXPECT_THAT(*journal, IsEmpty());
}

TEST_F(EventHandlerTest, UrlAndTitleReachTheChromeUnlessExpanded) {
    // Quotes must come out escaped inside the JavaScript string literal, and each call first
    // checks that the page function exists.
    handle(HostEvent(TabUrlChanged{"https://zarvon.uz/a\"b", 2}));
    handle(HostEvent(TabTitleChanged{"Sahifa \"1\"", 2}));
    EXPECT_THAT(
        chrome().scripts,
        ElementsAre(R"(window.updateTabUrl && window.updateTabUrl(2, "https://zarvon.uz/a\"b");)",
                    R"(window.updateTabTitle && window.updateTabTitle(2, "Sahifa \"1\"");)"));
    // Only the active tab's title is stored, and tab 2 is in the background.
    EXPECT_EQ(state.active_title, "") << "a background tab's title leaves active_title alone";

    handle(HostEvent(TabTitleChanged{"Bozor", 1}));
    EXPECT_EQ(state.active_title, "Bozor");

    // While the home page is shown both are lost.
    chrome().scripts.clear();
    state.chrome_expanded = true;
    handle(HostEvent(TabUrlChanged{"https://zarvon.uz/", 1}));
    handle(HostEvent(TabTitleChanged{"Other", 1}));
    EXPECT_THAT(chrome().scripts, IsEmpty());
    // The title is still the one set before expansion, so the expanded branch also skips the
    // active_title update.
    EXPECT_EQ(state.active_title, "Bozor");
}

TEST_F(EventHandlerTest, PageFinishedBringsTheActiveTabIntoView) {
    state.tabs[1]->set_visible(false);
    journal->clear();
    handle(HostEvent(TabLoading{1, false}));
    // The order is checked: indicator first, then the tab is shown and laid out, then the chrome
    // band, and only after that is pageLoaded announced.
    EXPECT_THAT(
        *journal,
        ElementsAre("chrome eval window.setTabLoading && window.setTabLoading(1, false);",
                    "tab1 show", std::string("tab1 ") + kTab, std::string("chrome ") + kBand,
                    "chrome eval window.pageLoaded && window.pageLoaded(1);"));
}

TEST_F(EventHandlerTest, LoadingEventsThatOnlyUpdateTheIndicator) {
    struct Case {
        const char* name;
        TabLoading event;
        bool expanded;
        std::string script;
    };
    // Each case lacks one condition for bringing the tab into view: the load is still running, the
    // tab is not active, or the chrome is expanded. So only the indicator script runs.
    const std::vector<Case> cases{
        {"started", {1, true}, false, "window.setTabLoading && window.setTabLoading(1, true);"},
        {"background tab finished",
         {2, false},
         false,
         "window.setTabLoading && window.setTabLoading(2, false);"},
        {"active tab finished while home is shown",
         {1, false},
         true,
         "window.setTabLoading && window.setTabLoading(1, false);"},
    };
    for (const auto& c : cases) {
        journal->clear();
        state.chrome_expanded = c.expanded;
        handle(HostEvent(c.event));
        EXPECT_THAT(*journal, ElementsAre("chrome eval " + c.script)) << c.name;
    }
}

TEST_F(EventHandlerTest, PageFinishedDuringFullscreenKeepsTheChromeHidden) {
    state.tab_fullscreen = true;
    // The finished load must leave the fullscreen flag set and must not show the chrome, while the
    // tab still receives the band layout's bounds.
    handle(HostEvent(TabLoading{1, false}));
    EXPECT_TRUE(state.tab_fullscreen);
    EXPECT_EQ(static_cast<FakeWebView&>(*state.tabs[1]).bounds, (platform::Rect{0, 40, 1280, 760}));
    EXPECT_THAT(*journal, ::testing::Not(::testing::Contains("chrome show")));
}

TEST_F(EventHandlerTest, FullscreenTogglesTheLayout) {
    handle(HostEvent(FullscreenChanged{true}));
    EXPECT_THAT(*journal, ElementsAre("chrome hide", std::string("tab1 ") + kFull));
    EXPECT_TRUE(state.tab_fullscreen);

    journal->clear();
    handle(HostEvent(FullscreenChanged{true}));
    EXPECT_THAT(*journal, IsEmpty()) << "the same value twice does nothing";

    handle(HostEvent(FullscreenChanged{false}));
    // Leaving fullscreen shows the chrome before both views are laid out in the band layout.
    EXPECT_THAT(*journal, ElementsAre("chrome show", std::string("chrome ") + kBand,
                                      std::string("tab1 ") + kTab));
    EXPECT_FALSE(state.tab_fullscreen);

    // chrome_expanded is not looked at.
    journal->clear();
    state.chrome_expanded = true;
    handle(HostEvent(FullscreenChanged{true}));
    EXPECT_THAT(*journal, ElementsAre("chrome hide", std::string("tab1 ") + kFull));
}

TEST_F(EventHandlerTest, UpdateStatuses) {
    // The up-to-date and failure statuses only log, at info and warn level; only the available
    // update reaches the chrome.
    handle(HostEvent(Update{UpToDate{}}));
    handle(HostEvent(Update{Failed{"tarmoq yo'q"}}));
    handle(HostEvent(Update{Available{"26.6.1", "Yangi \"versiya\"\nТест", true}}));
    EXPECT_THAT(
        logs.records(),
        ElementsAre(LogRecord{spdlog::level::info, "zarvon::app", "App eng yangi versiyada"},
                    LogRecord{spdlog::level::warn, "zarvon::app", "Update xatosi: tarmoq yo'q"}));
    // Quotes and the newline become backslash sequences, non-ASCII text passes through as it is,
    // and the boolean is written as a bare literal.
    EXPECT_THAT(chrome().scripts,
                ElementsAre("window.UpdateBanner && window.UpdateBanner.show(\"26.6.1\", "
                            "\"Yangi \\\"versiya\\\"\\nТест\", true);"));
}

TEST_F(EventHandlerTest, ChromeScriptFailuresAreLoggedAndNothingHappensWithoutAChrome) {
    // The fake fails every evaluation with this message, which is logged at error level after a
    // fixed prefix.
    chrome().script_error = "view is gone";
    handle(HostEvent(TabLoading{2, true}));
    EXPECT_THAT(logs.records(),
                ElementsAre(LogRecord{spdlog::level::err, "zarvon::app",
                                      "Chrome script evaluation failed: view is gone"}));

    logs.clear();
    // Without a chrome, its steps are skipped silently while the tab steps still run: the finished
    // load shows and lays out tab 1, and fullscreen gives it the full window.
    state.chrome.reset();
    journal->clear();
    handle(HostEvent(TabLoading{1, false}));
    handle(HostEvent(FullscreenChanged{true}));
    EXPECT_THAT(*journal, ElementsAre("tab1 show", std::string("tab1 ") + kTab,
                                      std::string("tab1 ") + kFull));
    EXPECT_THAT(logs.records(), IsEmpty());
}

}  // namespace
}  // namespace zarvon::app
