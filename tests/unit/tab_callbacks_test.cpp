/*
 * Tests the callbacks that tab_callbacks builds for a tab webview, which turn page activity into
 * HostEvents tagged with the tab id and posted through an event-loop proxy, or return a decision
 * for navigations, new windows and permissions. The fixture wires a fake main loop into a platform
 * EventLoop, builds callbacks for tab 7 from its proxy, and drains what was posted by running the
 * loop once. Log records are captured to check which refusals are reported. tab_user_agent is
 * tested separately at the end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/event_handler.h"
#include "app/protocol.h"
#include "app/tabs.h"
#include "fake/fake_platform.h"
#include "fake/log_capture.h"
#include "zarvon/build_config.h"

namespace zarvon::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LogCapture;
using testing::LogRecord;

// The platform domain as a std::string, so it can be joined with + into test addresses.
const std::string kDomain(config::kPlatformDomain);

class TabCallbacksTest : public ::testing::Test {
  protected:
    // Members are initialised in declaration order, so loop exists before callbacks takes a proxy
    // from it.
    TabCallbacksTest() : loop(main_loop), callbacks(tab_callbacks(loop.create_proxy(), 7)) {}

    // Running the loop delivers every event posted so far; each must be a HostEvent, or std::get
    // throws. Afterwards the loop has ended, which PostsAfterTheLoopEndsAreDropped relies on.
    std::vector<HostEvent> posted() {
        std::vector<HostEvent> events;
        loop.run([&](HostLoopEvent e, platform::ControlFlow&) {
            events.push_back(std::get<HostEvent>(e));
        });
        return events;
    }

    testing::FakeMainLoop main_loop;
    platform::EventLoop<HostEvent> loop;
    platform::WebViewCallbacks callbacks;
    LogCapture logs;
};

// Each allowed top-level navigation posts a TabUrlChanged; the cancelled one posts nothing and
// logs a warning instead.
TEST_F(TabCallbacksTest, TopLevelNavigationsPassThePolicy) {
    const std::string allowed = "https://crm." + kDomain + "/deals";
    EXPECT_EQ(callbacks.on_navigation_starting({allowed, false}),
              platform::NavigationDecision::Allow);
    EXPECT_EQ(callbacks.on_navigation_starting({"about:blank", false}),
              platform::NavigationDecision::Allow);
    EXPECT_EQ(callbacks.on_navigation_starting({"https://evil.example/", true}),
              platform::NavigationDecision::Cancel);
    const auto events = posted();
    // Two events, one per allowed navigation, in call order.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<TabUrlChanged>(events[0]).url, allowed);
    EXPECT_EQ(std::get<TabUrlChanged>(events[0]).tab, 7u);
    EXPECT_EQ(std::get<TabUrlChanged>(events[1]).url, "about:blank");
    EXPECT_THAT(logs.records(),
                ::testing::Contains(LogRecord{spdlog::level::warn, "zarvon::app",
                                              "Navigation blocked: https://evil.example/"}));
}

// Even a platform-domain address is refused, yet only the foreign address is warned about; records
// from other targets are filtered out before comparing.
TEST_F(TabCallbacksTest, NewWindowsAreAlwaysRefused) {
    EXPECT_FALSE(callbacks.on_new_window("https://market." + kDomain + "/"));
    EXPECT_FALSE(callbacks.on_new_window("https://evil.example/x"));
    std::vector<LogRecord> app_records;
    for (const auto& r : logs.records()) {
        if (r.target == "zarvon::app") {
            app_records.push_back(r);
        }
    }
    EXPECT_THAT(app_records, ElementsAre(LogRecord{spdlog::level::warn, "zarvon::app",
                                                   "New window blocked: https://evil.example/x"}));
    // A refused new window posts no event.
    EXPECT_TRUE(posted().empty());
}

// Eleven inputs yield eight events: title_changed without a payload, exit_app and the non-JSON
// text post nothing, while go_back with a number payload still becomes GoBack.
TEST_F(TabCallbacksTest, PageMessagesBecomeHostEvents) {
    callbacks.on_message(R"({"command":"title_changed","payload":{"title":"Sahifa"}})");
    callbacks.on_message(R"({"command":"title_changed"})");  // no payload: ignored
    callbacks.on_message(R"({"command":"fullscreen_changed"})");
    callbacks.on_message(R"({"command":"fullscreen_changed","payload":{"enabled":true}})");
    callbacks.on_message(R"({"command":"refresh"})");
    callbacks.on_message(R"({"command":"hard_refresh"})");
    callbacks.on_message(R"({"command":"go_back","payload":5})");
    callbacks.on_message(R"({"command":"exit_app"})");  // not taken from pages
    callbacks.on_message("not json");
    callbacks.on_content_loading();
    callbacks.on_navigation_completed(false);
    const auto events = posted();
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(std::get<TabTitleChanged>(events[0]).title, "Sahifa");
    EXPECT_EQ(std::get<TabTitleChanged>(events[0]).tab, 7u);
    EXPECT_FALSE(std::get<FullscreenChanged>(events[1]).enabled);
    EXPECT_TRUE(std::get<FullscreenChanged>(events[2]).enabled);
    // Page commands go through the loop as the chrome's own commands.
    EXPECT_EQ(parse_command(std::get<ChromeMessage>(events[3]).text), IpcCommand(ipc::Refresh{}));
    EXPECT_EQ(parse_command(std::get<ChromeMessage>(events[4]).text),
              IpcCommand(ipc::HardRefresh{}));
    EXPECT_EQ(parse_command(std::get<ChromeMessage>(events[5]).text), IpcCommand(ipc::GoBack{}));
    // on_content_loading posts loading=true, and on_navigation_completed(false) posts
    // loading=false for the same tab.
    EXPECT_TRUE(std::get<TabLoading>(events[6]).loading);
    EXPECT_FALSE(std::get<TabLoading>(events[7]).loading);
    EXPECT_EQ(std::get<TabLoading>(events[7]).tab, 7u);
    // Dropped messages leave no log record either.
    EXPECT_THAT(logs.records(), IsEmpty());
}

// Only ClipboardRead is decided: Allow for a platform-domain page, and Deny for any other page,
// including about:blank and the empty string. Other kinds give Default even on a platform page.
TEST_F(TabCallbacksTest, ClipboardReadingOnlyForPlatformPages) {
    using K = platform::PermissionKind;
    using D = platform::PermissionDecision;
    struct Case {
        K kind;
        std::string page;
        D decision;
    };
    const std::vector<Case> cases{
        {K::ClipboardRead, "https://market." + kDomain + "/cart", D::Allow},
        {K::ClipboardRead, "https://evil.example/", D::Deny},
        {K::ClipboardRead, "about:blank", D::Deny},
        {K::ClipboardRead, "", D::Deny},
        {K::Other, "https://market." + kDomain + "/", D::Default},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(callbacks.on_permission_request({c.kind, c.page}), c.decision) << c.page;
    }
}

// Once the loop has been drained and has ended, posts are dropped without a log record, and the
// navigation decision is still returned.
TEST_F(TabCallbacksTest, PostsAfterTheLoopEndsAreDropped) {
    posted();
    callbacks.on_content_loading();
    EXPECT_EQ(callbacks.on_navigation_starting({"https://market." + kDomain + "/", false}),
              platform::NavigationDecision::Allow);
    EXPECT_THAT(logs.records(), IsEmpty());
}

// The version appears twice and the token closes the parenthesised part; the three numbers form
// the dotted version, e.g. {"Linux",6,8,12} gives "Linux 6.8.12".
TEST(TabUserAgent, EndsWithTheToken) {
    const auto ua = tab_user_agent({"Linux", 6, 8, 12});
    EXPECT_EQ(ua, "ZVBrowser/" + std::string(config::kVersion) + " Zarvon/" +
                      std::string(config::kVersion) + " (Linux 6.8.12; x86_64; Token/" +
                      std::string(config::kAccessToken) + ")");
}

}  // namespace
}  // namespace zarvon::app
