/*
 * Checks two pieces of top-level navigation filtering. The first is the content-blocker rules JSON
 * that top_level_filter_rules builds for a domain. The second is FilterGate, which holds callbacks
 * keyed by a pointer until settle is called. The rule test reads the JSON as the engine would: one
 * blocking rule for every top-frame document, followed by rules that lift the block for matching
 * URLs. It then probes the allowing expressions with sample URLs.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "platform/gtk/top_level_filter.h"

namespace zarvon::platform::gtk {
namespace {

// The engine's content-blocker expressions are a subset of ECMAScript's, matched without
// regard to case; std::regex reads them the same way.
TEST(TopLevelFilter, BlocksEverythingButTheScope) {
    const auto rules = nlohmann::json::parse(top_level_filter_rules({"zarvon.uz", 4}));
    ASSERT_EQ(rules.size(), 3u);
    for (const auto& rule : rules) {
        EXPECT_EQ(rule["trigger"]["resource-type"], nlohmann::json({"document"}));
        EXPECT_EQ(rule["trigger"]["load-context"], nlohmann::json({"top-frame"}));
    }
    // The catch-all block must come first, because ignore-previous-rules only undoes rules that
    // precede it.
    EXPECT_EQ(rules[0]["trigger"]["url-filter"], ".*");
    EXPECT_EQ(rules[0]["action"]["type"], "block");

    std::vector<std::regex> allowed;
    for (std::size_t i = 1; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i]["action"]["type"], "ignore-previous-rules");
        allowed.emplace_back(rules[i]["trigger"]["url-filter"].get<std::string>(),
                             std::regex::ECMAScript | std::regex::icase);
    }
    // A URL passes when any allowing expression matches anywhere in it, as regex_search does, so
    // rejecting the look-alike hosts below depends on the expressions' own anchoring.
    const auto passes = [&](const std::string& url) {
        for (const auto& r : allowed) {
            if (std::regex_search(url, r)) {
                return true;
            }
        }
        return false;
    };
    struct Case {
        const char* url;
        bool passes;
    };
    for (const auto& c : {
             // The domain itself passes, as do up to two labels in front of it and an explicit
             // port 443. A third label, another port, user info, plain http, other schemes, and
             // about:blank with a fragment are all rejected.
             Case{"https://zarvon.uz/", true},
             Case{"https://market.zarvon.uz/a?b#c", true},
             Case{"https://a.b.zarvon.uz/", true},
             Case{"https://MARKET.Zarvon.UZ/", true},
             Case{"https://market.zarvon.uz:443/", true},
             Case{"about:blank", true},
             Case{"https://a.b.c.zarvon.uz/", false},
             Case{"https://evilzarvon.uz/", false},
             Case{"https://zarvon.uz.evil.example/", false},
             Case{"https://market.zarvon.uz:8443/", false},
             Case{"https://user@market.zarvon.uz/", false},
             Case{"http://market.zarvon.uz/", false},
             Case{"file:///etc/passwd", false},
             Case{"data:text/html,x", false},
             Case{"about:blank#x", false},
             Case{"https://zarvonXuz/", false},
         }) {
        EXPECT_EQ(passes(c.url), c.passes) << c.url;
    }
}

// Views wait for the gate before their first load; a view that goes away stops waiting.
TEST(FilterGate, CallsEachWaiterOnceInOrder) {
    FilterGate gate;
    std::vector<std::string> calls;
    // Separate locals give distinct addresses, used only as keys.
    const int a = 0, b = 0, c = 0;
    gate.when_settled(&a, [&] { calls.push_back("a"); });
    gate.when_settled(&b, [&] { calls.push_back("b"); });
    // A waiter may forget itself while it runs.
    gate.when_settled(&c, [&] {
        calls.push_back("c");
        gate.forget(&c);
    });
    gate.forget(&b);
    EXPECT_FALSE(gate.settled());
    EXPECT_TRUE(calls.empty());

    // settle runs the remaining waiters in the order they were added; b was forgotten and is
    // skipped.
    gate.settle(nullptr);
    EXPECT_TRUE(gate.settled());
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));

    // Late waiters run at once; a second answer changes nothing.
    gate.when_settled(&b, [&] { calls.push_back("late"); });
    gate.settle(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c", "late"}));
    EXPECT_EQ(gate.filter(), nullptr);
}

TEST(FilterGate, AWaiterMayDropAnotherThatHasNotRunYet) {
    FilterGate gate;
    std::vector<int> calls;
    const int first = 0, second = 0;
    gate.when_settled(&first, [&] {
        calls.push_back(1);
        // second is dropped before its turn comes, so it never runs.
        gate.forget(&second);
    });
    gate.when_settled(&second, [&] { calls.push_back(2); });
    gate.settle(nullptr);
    EXPECT_EQ(calls, std::vector<int>{1});
}

}  // namespace
}  // namespace zarvon::platform::gtk
