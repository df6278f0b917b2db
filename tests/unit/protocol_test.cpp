#include "app/protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands.h"
#include "app/host_state.h"
#include "fake/fake_platform.h"
#include "fake/log_capture.h"
#include "util/utf8.h"

namespace zarvon::app {
namespace {

using ::testing::HasSubstr;

std::string close_tab_with(const std::string& tab_id) {
    return R"({"command":"close_tab","payload":{"tab_id":)" + tab_id + "}}";
}

// `levels` nested arrays inside a go_back message, whose outer object is level 1.
std::string go_back_nested(std::size_t levels) {
    return R"({"command":"go_back","x":)" + std::string(levels, '[') + std::string(levels, ']') +
           "}";
}

struct Accepted {
    std::string text;
    IpcCommand expected;
};

TEST(ParseCommand, AcceptsWellFormedMessages) {
    const std::vector<Accepted> cases = {
        {R"({"command":"navigate","payload":{"tab_id":1,"url":"https://bozor.zarvon.uz/","title":"Bozor"}})",
         ipc::Navigate{{1, "https://bozor.zarvon.uz/", "Bozor"}}},
        // Member order does not matter, inside or outside the payload.
        {R"({"payload":{"title":"t","url":"u","tab_id":7},"command":"navigate"})",
         ipc::Navigate{{7, "u", "t"}}},
        // Escapes are decoded; non-ASCII text passes through.
        {R"({"command":"navigate","payload":{"tab_id":2,"url":"\u00e9\ud83d\ude00","title":"\"\\\n\u0001 Кириллица o‘zbek"}})",
         ipc::Navigate{{2, "é😀", "\"\\\n\x01 Кириллица o‘zbek"}}},
        // Payload members that are not fields of the record are ignored, a field of another
        // record among them.
        {R"({"command":"navigate","payload":{"tab_id":3,"extra":{"a":[1]},"url":"u","title":"t","mode":5}})",
         ipc::Navigate{{3, "u", "t"}}},
        // Outer members other than "command" and "payload" are ignored.
        {R"({"command":"switch_tab","payload":{"tab_id":2},"extra":[1,{"a":null}]})",
         ipc::SwitchTab{{2}}},
        {close_tab_with("0"), ipc::CloseTab{{0}}},
        {close_tab_with("4294967295"), ipc::CloseTab{{4294967295U}}},
        // Minus zero is the integer zero, written without fraction or exponent.
        {close_tab_with("-0"), ipc::CloseTab{{0}}},
        {R"({"command":"set_app_mode","payload":{"mode":"kiosk"}})", ipc::SetAppMode{{"kiosk"}}},
        {R"({"command":"set_app_mode","payload":{"mode":""}})", ipc::SetAppMode{{""}}},
        // Commands without payload ignore whatever else the object holds.
        {R"({"command":"refresh","payload":{"tab_id":"x"}})", ipc::Refresh{}},
        {R"({"payload":5,"command":"go_home"})", ipc::GoHome{}},
        {R"({"command":"go_back","payload":1,"payload":2})", ipc::GoBack{}},
        // White space around the value.
        {" \t\r\n{\"command\":\"refresh\"}  \n\n \t\r", ipc::Refresh{}},
        {"{\n  \"command\" : \"exit_app\"\n}\n", ipc::ExitApp{}},
        // The array forms.
        {R"(["close_tab",{"tab_id":5}])", ipc::CloseTab{{5}}},
        {R"(["go_back",1,2])", ipc::GoBack{}},
        {R"(["refresh"])", ipc::Refresh{}},
        {R"(["navigate",[4,"u","t"]])", ipc::Navigate{{4, "u", "t"}}},
        {R"({"command":"switch_tab","payload":[9]})", ipc::SwitchTab{{9}}},
        {R"(["set_app_mode",{"mode":"m","mode2":1}])", ipc::SetAppMode{{"m"}}},
        // 127 levels: the outer object and 126 arrays.
        {go_back_nested(126), ipc::GoBack{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_command(c.text);
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_EQ(*parsed, c.expected);
    }
}

TEST(ParseCommand, NamesTheSixteenCommandsInDeclaredOrder) {
    const std::vector<std::string_view> expected = {
        "navigate",   "switch_tab",   "close_tab",   "set_app_mode",
        "go_back",    "go_forward",   "go_home",     "show_settings",
        "refresh",    "hard_refresh", "clear_cache", "menu_open",
        "menu_close", "chrome_ready", "exit_app",    "restart_for_update"};
    const auto names = command_names();
    EXPECT_EQ(std::vector<std::string_view>(names.begin(), names.end()), expected);
    // Each payload-less name reads as its own alternative.
    for (std::size_t i = 4; i < expected.size(); ++i) {
        const auto parsed = parse_command(R"({"command":")" + std::string(expected[i]) + "\"}");
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_EQ(parsed->index(), i);
        EXPECT_EQ(command_name(*parsed), expected[i]);
    }
}

struct Refused {
    std::string text;
    // A part of the reason that names the fault, with the position where it applies.
    std::string reason;
};

TEST(ParseCommand, RefusesMessagesThatBreakARule) {
    const std::vector<Refused> cases = {
        // Not one JSON object.
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"null", "invalid type: null, expected a command object at line 1 column 4"},
        {"5", "invalid type: integer `5`, expected a command object at line 1 column 1"},
        {R"("refresh")", "invalid type: string `refresh`, expected a command object"},
        {"true", "invalid type: boolean `true`, expected a command object"},
        // Trailing characters are refused; white space is not (see above).
        {R"({"command":"refresh"}x)", "trailing characters at line 1 column 22"},
        {R"({"command":"refresh"} {})", "trailing characters at line 1 column 23"},
        {"{\"command\":\"refresh\"}\n\n;", "trailing characters at line 3 column 1"},
        // The command member.
        {"{}", "missing field `command` at line 1 column 2"},
        {R"({"payload":{"tab_id":1}})", "missing field `command`"},
        {R"({"command":"refresh","command":"refresh"})",
         "duplicate field `command` at line 1 column 30"},
        {"{\n  \"command\": \"refresh\",\n  \"command\": \"go_back\"\n}",
         "duplicate field `command` at line 3 column 11"},
        {R"({"command":"Refresh"})",
         "unknown variant `Refresh`, expected one of `navigate`, "
         "`switch_tab`, `close_tab`, `set_app_mode`, `go_back`, "
         "`go_forward`, `go_home`, `show_settings`, `refresh`, "
         "`hard_refresh`, `clear_cache`, `menu_open`, `menu_close`, "
         "`chrome_ready`, `exit_app`, `restart_for_update` at line "
         "1 column 20"},
        {R"({"command":"refresh "})", "unknown variant `refresh `"},
        {R"({"command":5})", "invalid type: integer `5`, expected a command name string"},
        {R"({"command":null})", "invalid type: null, expected a command name string"},
        {R"({"command":["refresh"]})", "invalid type: array, expected a command name string"},
        // The payload member.
        {R"({"command":"navigate"})", "missing field `payload` at line 1 column 22"},
        {R"({"command":"switch_tab","payload":{"tab_id":1},"payload":{"tab_id":2}})",
         "duplicate field `payload` at line 1 column 56"},
        {R"({"command":"navigate","payload":5})",
         "invalid type: integer `5`, expected `NavigatePayload` object at line 1 column 33"},
        {R"({"command":"set_app_mode","payload":null})",
         "invalid type: null, expected `AppModePayload` object"},
        // Payload fields.
        {R"({"command":"navigate","payload":{"tab_id":1,"url":"u"}})",
         "missing field `title` at line 1 column 54"},
        {R"({"command":"close_tab","payload":{}})", "missing field `tab_id`"},
        {R"({"command":"close_tab","payload":{"tab_id":1,"tab_id":1}})",
         "duplicate field `tab_id` at line 1 column 53"},
        {close_tab_with("3.0"),
         "invalid type: floating point `3.0`, expected a tab number from 0 to 4294967295 (field "
         "`tab_id`) at line 1 column 46"},
        {close_tab_with("1e3"), "invalid type: floating point `1e3`"},
        {close_tab_with("1E+0"), "invalid type: floating point `1E+0`"},
        {close_tab_with("-1"), "invalid value: integer `-1`, expected a tab number"},
        {close_tab_with("4294967296"), "invalid value: integer `4294967296`"},
        {close_tab_with("18446744073709551616"), "invalid value: integer `18446744073709551616`"},
        {close_tab_with("-9223372036854775809"), "invalid value: integer `-9223372036854775809`"},
        {close_tab_with(R"("1")"), "invalid type: string `1`, expected a tab number"},
        {close_tab_with("true"), "invalid type: boolean `true`"},
        {close_tab_with("null"), "invalid type: null, expected a tab number"},
        {close_tab_with("[1]"), "invalid type: array, expected a tab number"},
        {R"({"command":"navigate","payload":{"tab_id":1,"url":null,"title":"t"}})",
         "invalid type: null, expected a string (field `url`)"},
        {R"({"command":"set_app_mode","payload":{"mode":1}})",
         "invalid type: integer `1`, expected a string (field `mode`)"},
        // Faults of the outer object come before faults of the payload, which come before
        // trailing characters.
        {R"({"command":"navigate","payload":{},"command":"go_back"})", "duplicate field `command`"},
        {R"({"payload":{"tab_id":"x"},"command":"Navigate"})", "unknown variant `Navigate`"},
        {R"({"command":"close_tab","payload":{}}x)", "missing field `tab_id`"},
        {R"({"command":"close_tab","payload":{"tab_id":"x","tab_id":1}})",
         "invalid type: string `x`"},
        // Array forms.
        {"[]", "invalid length 0, expected an array with the command name first"},
        {"[5]", "invalid type: integer `5`, expected a command name string"},
        {R"(["Refresh"])", "unknown variant `Refresh`"},
        {R"(["navigate"])", "invalid length 1, expected 2 elements"},
        {R"(["close_tab",{"tab_id":5},{}])", "invalid length, expected 2 elements"},
        {R"(["navigate",[1,"u"]])",
         "invalid length 2, expected `NavigatePayload` as an array "
         "of 3 elements"},
        {R"(["navigate",[1,"u","t","x"]])", "invalid length 4"},
        {R"(["navigate",["1","u","t"]])", "invalid type: string `1`, expected a tab number"},
        {R"(["switch_tab",[]])", "invalid length 0"},
        // Nesting: 128 levels are refused wherever they are.
        {go_back_nested(127), "recursion limit exceeded"},
        {R"(["go_back",)" + std::string(200000, '['),
         "recursion limit exceeded at line 1 column 138"},
        // Not well-formed JSON.
        {R"({"command":"refresh")", "syntax error"},
        {R"({'command':'refresh'})", "syntax error"},
        {R"({"command":"refresh",})", "syntax error"},
        {R"({"command":"refresh"/**/})", "syntax error"},
        {"{\"command\":\"refr\xff\"}", "syntax error"},
        {"{\"command\":\"re\nfresh\"}", "syntax error"},
        {R"({"command":"go_back","x":NaN})", "syntax error"},
        {R"({"command":"go_back","x":01})", "syntax error"},
        {R"({"command":"go_back","x":"\ud800"})", "syntax error"},
        {R"({"command":"go_back","x":1e400})", "number overflow"},
        {"\xEF\xBB\xBF{\"command\":\"refresh\"}", "byte order mark"},
        {std::string("{\"command\":\"refresh\"}\0", 22), "trailing characters at line 1 column 22"},
        {std::string("{\"command\":\"refresh\"} \0{", 24),
         "trailing characters at line 1 column 23"},
        {std::string("{\"command\":\"refresh\"\0}", 22), "syntax error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        const auto parsed = parse_command(c.text);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_THAT(parsed.error(), HasSubstr(c.reason));
        EXPECT_THAT(parsed.error(), HasSubstr(" at line "));
    }
}

TEST(ParseCommand, ReasonsStayShortValidAndOnOneLine) {
    const std::vector<std::string> texts = {
        R"({"command":")" + std::string(1 << 20, 'a') + "\"}",
        "{\"command\":\"\xff\xfe" + std::string(5000, 'x'),
        "{\"command\":\"a\\nb\\u0000c\"}",
        close_tab_with(std::string(300, '9')),
        "\xc3\x28\x00\x01",
    };
    for (const auto& text : texts) {
        const auto parsed = parse_command(text);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_LT(parsed.error().size(), 1024U) << parsed.error();
        EXPECT_TRUE(utf8::is_valid(parsed.error())) << parsed.error();
        EXPECT_EQ(parsed.error().find('\n'), std::string::npos) << parsed.error();
    }
}

TEST(ParseCommand, ReadsMegabytesOfText) {
    const std::string title(4 << 20, 't');
    const auto parsed = parse_command(
        R"({"command":"navigate","payload":{"tab_id":1,"url":"u","title":")" + title + "\"}}");
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(std::get<ipc::Navigate>(*parsed).payload.title, title);

    std::string many_members = R"({"command":"refresh")";
    for (int i = 0; i < 100000; ++i) {
        many_members += R"(,"payload":{"a":[1,2,{"b":null}]})";
    }
    EXPECT_EQ(parse_command(many_members + "}"), IpcCommand(ipc::Refresh{}));
}

TEST(WriteCommand, WritesAsTheChromeDoes) {
    EXPECT_EQ(
        write_command(ipc::Navigate{{7, "https://a.zarvon.uz/?q=\"x\"", "Yangi\n"}}),
        R"({"command":"navigate","payload":{"tab_id":7,"url":"https://a.zarvon.uz/?q=\"x\"","title":"Yangi\n"}})");
    EXPECT_EQ(write_command(ipc::SwitchTab{{4294967295U}}),
              R"({"command":"switch_tab","payload":{"tab_id":4294967295}})");
    EXPECT_EQ(write_command(ipc::CloseTab{{0}}),
              R"({"command":"close_tab","payload":{"tab_id":0}})");
    EXPECT_EQ(write_command(ipc::SetAppMode{{"kiosk"}}),
              R"({"command":"set_app_mode","payload":{"mode":"kiosk"}})");
    EXPECT_EQ(write_command(ipc::RestartForUpdate{}), R"({"command":"restart_for_update"})");
}

TEST(WriteCommand, EveryCommandReadsBackUnchanged) {
    const std::string awkward =
        std::string("\"\\/\b\f\n\r\t\x01\x1f\x7f") + "\0" + "Кириллица o‘zbek \u2028\u2029 😀";
    const std::vector<IpcCommand> commands = {
        ipc::Navigate{{12, awkward, awkward}},
        ipc::SwitchTab{{1}},
        ipc::CloseTab{{4294967295U}},
        ipc::SetAppMode{{awkward}},
        ipc::GoBack{},
        ipc::GoForward{},
        ipc::GoHome{},
        ipc::ShowSettings{},
        ipc::Refresh{},
        ipc::HardRefresh{},
        ipc::ClearCache{},
        ipc::MenuOpen{},
        ipc::MenuClose{},
        ipc::ChromeReady{},
        ipc::ExitApp{},
        ipc::RestartForUpdate{},
    };
    for (const auto& command : commands) {
        const std::string text = write_command(command);
        SCOPED_TRACE(text);
        const auto parsed = parse_command(text);
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_EQ(*parsed, command);
    }
}

TEST(HandleChromeMessage, LogsAParseErrorAndDoesNothingElse) {
    testing::LogCapture capture;
    HostState state;
    testing::FakeWindow window;
    testing::FakePlatform platform;
    testing::FakeOs os;
    HostServices services{platform, os, {}};
    handle_chrome_message(state, services, R"({"command":"Refresh"})", window);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].level, spdlog::level::err);
    EXPECT_EQ(records[0].target, "zarvon::app");
    EXPECT_THAT(records[0].text,
                ::testing::StartsWith("IPC parse error: unknown variant `Refresh`"));
    EXPECT_THAT(records[0].text, ::testing::EndsWith(" at line 1 column 20"));
    EXPECT_TRUE(state.tabs.empty());
    EXPECT_FALSE(window.fullscreen);
}

}  // namespace
}  // namespace zarvon::app
