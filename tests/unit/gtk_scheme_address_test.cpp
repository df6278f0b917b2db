/*
 * Checks scheme_address_from_uri, which rebuilds the address the asset server sees from the
 * engine's request URI, and whether the rebuilt forms reach the chrome assets. The cases show the
 * fragment and any user info being dropped. The scheme, host case, port, an empty query, doubled
 * slashes and percent-escapes are kept as written.
 */
#include <gtest/gtest.h>

#include "app/asset_server.h"
#include "platform/gtk/scheme_address.h"

namespace zarvon::platform::gtk {
namespace {

// What the engine hands the scheme handler (its request URI, after it has resolved "." and
// ".." itself) and the address the asset server then sees.
TEST(SchemeAddress, RebuiltFromTheEngineRequest) {
    struct Case {
        const char* engine_uri;
        const char* address;
    };
    // Everything up to the last '@' counts as user info, so a@b@localhost keeps only localhost; a
    // URI without an authority loses just its fragment.
    const Case cases[] = {
        {"zv://localhost", "zv://localhost"},
        {"zv://localhost/", "zv://localhost/"},
        {"zv://localhost//css//styles.css", "zv://localhost//css//styles.css"},
        {"zv://localhost/index.html?x=1", "zv://localhost/index.html?x=1"},
        {"zv://localhost/index.html?", "zv://localhost/index.html?"},
        {"zv://LOCALHOST/", "zv://LOCALHOST/"},
        {"zv://localhost/a/c#frag", "zv://localhost/a/c"},
        {"zv://localhost/js/app.js#", "zv://localhost/js/app.js"},
        {"zv://localhost:8080/index.html", "zv://localhost:8080/index.html"},
        {"zv://user:pw@localhost/index.html", "zv://localhost/index.html"},
        {"zv://localhost/%2e%2e/index.html", "zv://localhost/%2e%2e/index.html"},
        {"zv://localhost/caf%C3%A9", "zv://localhost/caf%C3%A9"},
        {"zv://localhost?q#f", "zv://localhost?q"},
        {"zv://a@b@localhost/x", "zv://localhost/x"},
        {"zv:no-authority#f", "zv:no-authority"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scheme_address_from_uri(c.engine_uri), c.address) << c.engine_uri;
    }
}

TEST(SchemeAddress, EngineFormsReachTheRightFiles) {
    EXPECT_EQ(app::serve_chrome_asset(scheme_address_from_uri("zv://localhost")).status, 200);
    EXPECT_EQ(
        app::serve_chrome_asset(scheme_address_from_uri("zv://localhost/js/app.js#top")).status,
        200);
    // Host case and the query are kept, so these two forms match no served file and get 404.
    EXPECT_EQ(app::serve_chrome_asset(scheme_address_from_uri("zv://LOCALHOST/")).status, 404);
    EXPECT_EQ(
        app::serve_chrome_asset(scheme_address_from_uri("zv://localhost/index.html?a")).status,
        404);
}

}  // namespace
}  // namespace zarvon::platform::gtk
