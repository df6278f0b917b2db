#include "app/asset_server.h"

#include <gtest/gtest.h>

#include "app/assets.h"

namespace zarvon::app {
namespace {

// Script is reached through the switch's default branch, so any value added here would also be
// checked against app.js.
enum class Expect { Page, Styles, Script, NotFound };

struct Case {
    const char* address;
    Expect expect;
};

// Shows failing rows by their address instead of a byte dump of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << '"' << c.address << '"';
}

class AssetServerTest : public ::testing::TestWithParam<Case> {};

TEST_P(AssetServerTest, ServesOnlyTheTable) {
    const auto& c = GetParam();
    const auto response = serve_chrome_asset(c.address);
    // A 404 is checked for its exact body and its lack of headers, then returns early so the
    // switch below only sees kinds that are served.
    if (c.expect == Expect::NotFound) {
        EXPECT_EQ(response.status, 404);
        EXPECT_TRUE(response.headers.empty()) << "a 404 carries no headers, no Content-Type";
        EXPECT_EQ(response.body, "Not Found");
        return;
    }
    std::string_view body;
    std::string type;
    switch (c.expect) {
        case Expect::Page:
            body = assets::index_html();
            type = "text/html";
            break;
        case Expect::Styles:
            body = assets::styles_css();
            type = "text/css";
            break;
        default:
            body = assets::app_js();
            type = "application/javascript";
            break;
    }
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, body);
    // The comparison is ordered: Content-Type comes first, then nosniff. decltype keeps the
    // expected value the same container type as the response's headers.
    const decltype(response.headers) expected{{"Content-Type", type},
                                              {"X-Content-Type-Options", "nosniff"}};
    EXPECT_EQ(response.headers, expected);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AssetServerTest,
                         ::testing::Values(
                             // The scheme and host alone, with or without the final slash.
                             Case{"zv://localhost", Expect::Page},
                             Case{"zv://localhost/", Expect::Page},
                             Case{"zv://localhost/index.html", Expect::Page},
                             Case{"zv://localhost/css/styles.css", Expect::Styles},
                             Case{"zv://localhost/js/app.js", Expect::Script},
                             // Empty pieces are dropped.
                             Case{"zv://localhost//css//styles.css", Expect::Styles},
                             Case{"zv://localhost///index.html", Expect::Page},
                             // ".." is dropped, not resolved; "." is kept.
                             Case{"zv://localhost/js/../css/styles.css", Expect::NotFound},
                             Case{"zv://localhost/../index.html", Expect::Page},
                             Case{"zv://localhost/./index.html", Expect::NotFound},
                             // A query is part of the path and never matches.
                             Case{"zv://localhost/index.html?x=1", Expect::NotFound},
                             Case{"zv://localhost/?", Expect::NotFound},
                             // Exact, case-sensitive comparison.
                             Case{"zv://localhost/INDEX.HTML", Expect::NotFound},
                             Case{"zv://LOCALHOST/", Expect::NotFound},
                             // Another host becomes the first piece of the path.
                             Case{"zv://example/index.html", Expect::NotFound},
                             // A host with a port is not "localhost" followed by a path.
                             Case{"zv://localhost:8080/index.html", Expect::NotFound},
                             // Whatever follows "zv://localhost" counts, even without a slash.
                             Case{"zv://localhostindex.html", Expect::Page},
                             Case{"zv://localhostjs/app.js", Expect::Script},
                             Case{"zv://localhost..", Expect::Page},
                             // Not the zv scheme at all: the remainder is "/".
                             Case{"https://localhost/js/app.js", Expect::Page},
                             Case{"", Expect::Page}, Case{"zv:/localhost/index.html", Expect::Page},
                             // Nothing outside the table, whatever the path looks like.
                             Case{"zv://localhost/../../etc/passwd", Expect::NotFound},
                             Case{"zv://localhost/%2e%2e/index.html", Expect::NotFound},
                             Case{"zv://localhost/index.html%00", Expect::NotFound}));

// Overwriting a byte of the first body must not reach the table, so a second call must still
// return the untouched script.
TEST(AssetServer, EachAnswerOwnsItsBytes) {
    auto first = serve_chrome_asset("zv://localhost/js/app.js");
    first.body[0] = '#';
    EXPECT_EQ(serve_chrome_asset("zv://localhost/js/app.js").body, assets::app_js());
}

TEST(AssetServer, PathFormation) {
    EXPECT_EQ(chrome_asset_path("zv://localhost"), "/");
    // Pieces a, ., b, empty, .., empty, c: the empty ones and ".." are dropped, which leaves
    // "/a/./b/c".
    EXPECT_EQ(chrome_asset_path("zv://localhost/a/./b//..//c"), "/a/./b/c");
    // A host other than localhost is not removed and becomes the first piece, giving "/other/x".
    EXPECT_EQ(chrome_asset_path("zv://other/x"), "/other/x");
}

TEST(Assets, EmbeddedFilesArePresent) {
    EXPECT_TRUE(assets::index_html().starts_with("<!DOCTYPE html>"));
    EXPECT_NE(assets::index_html().find("/js/app.js"), std::string_view::npos);
    EXPECT_NE(assets::app_js().find("ZV_CONFIG"), std::string_view::npos);
    EXPECT_FALSE(assets::styles_css().empty());
    EXPECT_NE(assets::page_js().find("__ZV_APP__"), std::string_view::npos);
    // The eight bytes are the standard PNG file signature.
    EXPECT_TRUE(assets::window_icon_png().starts_with("\x89PNG\r\n\x1a\n"));
}

}  // namespace
}  // namespace zarvon::app
