#include "app/chrome_scripts.h"

#include <gtest/gtest.h>

namespace zarvon::app {
namespace {

struct LiteralCase {
    std::string text;
    std::string literal;
};

// Prints the literal form, since the raw text can hold unprintable or invalid bytes.
void PrintTo(const LiteralCase& c, std::ostream* out) {
    *out << c.literal;
}

class JsonStringLiteralTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(JsonStringLiteralTest, Encodes) {
    EXPECT_EQ(json_string_literal(GetParam().text), GetParam().literal);
}

// The NUL case uses the string constructor that takes a length, because a plain C string would end
// at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringLiteralTest,
    ::testing::Values(
        LiteralCase{"", "\"\""}, LiteralCase{"a\"b\\c\nd\x01", R"("a\"b\\c\nd\u0001")"},
        LiteralCase{"\b\f\n\r\t", R"("\b\f\n\r\t")"}, LiteralCase{"\x1b\x1f", R"("\u001b\u001f")"},
        LiteralCase{std::string("\0x", 2), R"("\u0000x")"},
        // Copied unchanged: slash, DEL, non-ASCII, and the two line separators.
        LiteralCase{"</script>\x7f", "\"</script>\x7f\""}, LiteralCase{"Привет", "\"Привет\""},
        LiteralCase{"O'zbekiston", "\"O'zbekiston\""},
        LiteralCase{"\u2028\u2029", "\"\u2028\u2029\""},
        // Bytes are copied as they are, even when they are not UTF-8.
        LiteralCase{"\xff\xfe", "\"\xff\xfe\""}));

TEST(ChromeScripts, ExactForms) {
    using namespace chrome_script;
    EXPECT_EQ(update_tab_title(3, "A \"t\""),
              R"(window.updateTabTitle && window.updateTabTitle(3, "A \"t\"");)");
    // The largest 32-bit value is written in plain decimal, with no sign or exponent.
    EXPECT_EQ(update_tab_url(4294967295U, "https://zarvon.uz/"),
              R"(window.updateTabUrl && window.updateTabUrl(4294967295, "https://zarvon.uz/");)");
    EXPECT_EQ(set_tab_loading(0, true), "window.setTabLoading && window.setTabLoading(0, true);");
    EXPECT_EQ(set_tab_loading(7, false), "window.setTabLoading && window.setTabLoading(7, false);");
    EXPECT_EQ(page_loaded(12), "window.pageLoaded && window.pageLoaded(12);");
    EXPECT_EQ(show_loading_now("x\ny"),
              R"(window.showLoadingNow && window.showLoadingNow("x\ny");)");
    EXPECT_EQ(kShowHomeUi, "window.showHomeUI && window.showHomeUI();");
    EXPECT_EQ(cache_clear_result(false),
              "window.cacheClearResult && window.cacheClearResult(false);");
    EXPECT_EQ(set_admin_password("12\"3"),
              R"(window.AdminManager && AdminManager.setPassword("12\"3");)");
    // kStartTabTitle is expected to produce the title "Zarvon". Quotes inside the address are
    // escaped like any other text.
    EXPECT_EQ(open_in_new_tab("https://zarvon.uz/a?b=\"c\"", kStartTabTitle),
              R"(App.openInNewTab("https://zarvon.uz/a?b=\"c\"", "Zarvon");)");
    // Each text argument is quoted separately, with its newline and quotes escaped, and the bool
    // is written as a bare literal.
    EXPECT_EQ(
        update_banner_show("26.6.1", "Yangi:\n\"tez\"", true),
        R"(window.UpdateBanner && window.UpdateBanner.show("26.6.1", "Yangi:\n\"tez\"", true);)");
}

}  // namespace
}  // namespace zarvon::app
