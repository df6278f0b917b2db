/*
 * Table tests for read_tab_page_message, which reads one JSON text sent by a page and gives a
 * title report, a fullscreen report, a chrome IpcCommand, or nothing. Each case pairs an input
 * with the expected optional action, and SCOPED_TRACE prints the input when a case fails. A second
 * test feeds very deep and very large inputs to show that the reader accepts them.
 */
#include "app/tab_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zarvon::app {
namespace {

// expected is nullopt where the message must be ignored.
struct Case {
    std::string text;
    std::optional<TabPageAction> expected;
};

TEST(ReadTabPageMessage, TurnsEachMessageIntoWhatTheHostDoes) {
    // Besides the grouped cases: fullscreen_changed reports false for any enabled that is not the
    // boolean true; a later payload that is not an object resets the title to empty; command names
    // are case-sensitive; navigate and exit_app are not taken from pages; surrounding whitespace
    // is accepted, but trailing text, an embedded NUL, a trailing comma and bytes that are not
    // valid UTF-8 make the message ignored.
    const std::vector<Case> cases = {
        {R"({"command":"title_changed","payload":{"title":"Bosh sahifa"}})",
         TabTitleReport{"Bosh sahifa"}},
        {R"({"payload":{"title":"O‘zbek \"tili\""},"command":"title_changed"})",
         TabTitleReport{"O‘zbek \"tili\""}},
        // A payload without a string title gives the empty title.
        {R"({"command":"title_changed","payload":{"title":5}})", TabTitleReport{""}},
        {R"({"command":"title_changed","payload":{}})", TabTitleReport{""}},
        {R"({"command":"title_changed","payload":"x"})", TabTitleReport{""}},
        {R"({"command":"title_changed","payload":["t"]})", TabTitleReport{""}},
        // Only the payload's own member counts, not one nested deeper.
        {R"({"command":"title_changed","payload":{"x":{"title":"deep"},"title":"top"}})",
         TabTitleReport{"top"}},
        {R"({"command":"title_changed","payload":{"title":"top","x":{"title":"deep"}}})",
         TabTitleReport{"top"}},
        // Without a payload the title is not reported at all.
        {R"({"command":"title_changed","title":"t"})", std::nullopt},
        {R"({"command":"fullscreen_changed","payload":{"enabled":true}})",
         TabFullscreenReport{true}},
        {R"({"command":"fullscreen_changed","payload":{"enabled":false}})",
         TabFullscreenReport{false}},
        {R"({"command":"fullscreen_changed"})", TabFullscreenReport{false}},
        {R"({"command":"fullscreen_changed","payload":{"enabled":"yes"}})",
         TabFullscreenReport{false}},
        {R"({"command":"fullscreen_changed","payload":{"enabled":1}})", TabFullscreenReport{false}},
        // Navigation requests become the chrome's commands; other members are ignored.
        {R"({"command":"go_back"})", IpcCommand(ipc::GoBack{})},
        {R"({"command":"refresh","payload":{"tab_id":"x"},"extra":[1]})",
         IpcCommand(ipc::Refresh{})},
        {" \n{\"command\":\"hard_refresh\"}\t\r\n", IpcCommand(ipc::HardRefresh{})},
        // A member given twice counts with its later value.
        {R"({"command":"go_back","command":"refresh"})", IpcCommand(ipc::Refresh{})},
        {R"({"command":"refresh","command":5})", std::nullopt},
        {R"({"command":5,"command":"go_back"})", IpcCommand(ipc::GoBack{})},
        {R"({"command":"title_changed","payload":{"title":"a","title":"b"}})", TabTitleReport{"b"}},
        {R"({"command":"title_changed","payload":{"title":"a","title":null}})", TabTitleReport{""}},
        {R"({"command":"title_changed","payload":{"title":"a"},"payload":{}})", TabTitleReport{""}},
        {R"({"command":"title_changed","payload":{"title":"a"},"payload":["b"]})",
         TabTitleReport{""}},
        {R"({"command":"fullscreen_changed","payload":{"enabled":true},"payload":3})",
         TabFullscreenReport{false}},
        // Ignored: not JSON, not an object, no string command, an unknown command.
        {"", std::nullopt},
        {"refresh", std::nullopt},
        {R"("refresh")", std::nullopt},
        {R"(["refresh"])", std::nullopt},
        {"{}", std::nullopt},
        {R"({"command":null})", std::nullopt},
        {R"({"command":{"x":"refresh"}})", std::nullopt},
        {R"({"payload":{"command":"refresh"}})", std::nullopt},
        {R"({"command":"Refresh"})", std::nullopt},
        {R"({"command":"navigate","payload":{"tab_id":1,"url":"u","title":"t"}})", std::nullopt},
        {R"({"command":"exit_app"})", std::nullopt},
        {R"({"command":"refresh"}x)", std::nullopt},
        {R"({"command":"refresh"})" + std::string("\0", 1), std::nullopt},
        {R"({"command":"refresh",})", std::nullopt},
        {"{\"command\":\"title_changed\",\"payload\":{\"title\":\"\xff\"}}", std::nullopt},
        {"\xEF\xBB\xBF{\"command\":\"refresh\"}", std::nullopt},
    };
    // EXPECT_EQ does not stop the loop, so every case is checked even after a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_tab_page_message(c.text), c.expected);
    }
}

TEST(ReadTabPageMessage, ReadsDeepAndLargeMessages) {
    // Pages are not held to a nesting limit, and nothing is read recursively.
    const std::size_t levels = 1 << 20;
    const std::string deep =
        R"({"command":"refresh","x":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
    EXPECT_EQ(read_tab_page_message(deep), TabPageAction(IpcCommand(ipc::Refresh{})));
    // The same number of unclosed brackets with no object around them is simply ignored.
    EXPECT_EQ(read_tab_page_message(std::string(levels, '[')), std::nullopt);

    // 4 << 20 gives a title of 4,194,304 bytes, which must come back whole.
    const std::string title(4 << 20, 't');
    EXPECT_EQ(read_tab_page_message(R"({"command":"title_changed","payload":{"title":")" + title +
                                    "\"}}"),
              TabPageAction(TabTitleReport{title}));
}

}  // namespace
}  // namespace zarvon::app
