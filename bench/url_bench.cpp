// The navigation policy per decision, and the URL parser's throughput on the
// web-platform-tests inputs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "browser/navigation.h"
#include "url/url.h"
#include "zarvon/build_config.h"

namespace {

// Built at run time because the platform domain comes from the build configuration; the list holds
// 19 entries, 7 in the allowed group and 12 in the refused group.
std::vector<std::string> policy_corpus() {
    const std::string d(zarvon::config::kPlatformDomain);
    std::vector<std::string> corpus = {
        // Allowed.
        "https://" + d + "/",
        "https://market." + d + "/catalog/items?page=2&sort=price#top",
        "https://test-3d." + d + "/test/test/",
        "https://user:pw@crm." + d + ":443/deals/42",
        "  https://Admin." + d + "/panel\n",
        "about:blank",
        "zv://localhost/index.html",
        // Refused.
        "http://" + d + "/",
        "https://" + d + ":8443/",
        "https://a.b.c." + d + "/",
        "https://evil.example/" + d,
        "https://127.0.0.1/",
        "javascript:alert(document.cookie)",
        "data:text/html,<script>alert(1)</script>",
        "zv://other/index.html",
        "not a url",
        "file:///etc/passwd",
        "https://xn--80ak6aa92e." + d + "/",
        "https://\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80." + d + "/",
    };
    return corpus;
}

void BM_IsUrlAllowed(benchmark::State& state) {
    const auto corpus = policy_corpus();
    std::size_t i = 0;
    std::size_t allowed = 0;
    for (auto _ : state) {
        // Results are summed and handed to DoNotOptimize after the loop, so the calls cannot be
        // discarded.
        allowed += zarvon::browser::navigation::is_url_allowed(corpus[i]) ? 1 : 0;
        // Steps through the corpus in turn and wraps to 0 after the last entry, so every 19
        // iterations cover each address once.
        i = i + 1 == corpus.size() ? 0 : i + 1;
    }
    benchmark::DoNotOptimize(allowed);
    // One policy decision per iteration.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_IsUrlAllowed);

struct Input {
    std::string text;
    // Already parsed, so the timed loop parses only the input against it.
    std::optional<zarvon::url::Url> base;
};

std::vector<Input> conformance_inputs() {
    // Located relative to this source file through __FILE__, so the data is found only while the
    // source tree stays at the path it was built from.
    const auto path = std::filesystem::path(__FILE__).parent_path() / ".." / "tests" / "data" /
                      "wpt-url" / "urltestdata.json";
    std::ifstream in(path);
    // An unreadable file yields an empty list, which the benchmark reports as missing.
    if (!in) {
        return {};
    }
    std::vector<Input> inputs;
    for (const auto& entry : nlohmann::json::parse(in)) {
        if (!entry.is_object()) {
            continue;
        }
        Input input{entry.at("input").get<std::string>(), std::nullopt};
        if (!entry.at("base").is_null()) {
            auto base = zarvon::url::parse(entry.at("base").get<std::string>());
            // A case whose base itself fails to parse is dropped rather than timed without a base.
            if (!base) {
                continue;
            }
            input.base = std::move(*base);
        }
        inputs.push_back(std::move(input));
    }
    return inputs;
}

void BM_ParseConformanceInputs(benchmark::State& state) {
    const auto inputs = conformance_inputs();
    if (inputs.empty()) {
        state.SkipWithError("tests/data/wpt-url/urltestdata.json not found");
        return;
    }
    // Summed once, outside the timed loop.
    std::size_t bytes = 0;
    for (const auto& input : inputs) {
        bytes += input.text.size();
    }
    for (auto _ : state) {
        for (const auto& input : inputs) {
            // Inputs without a base pass nullptr.
            auto url = zarvon::url::parse(input.text, input.base ? &*input.base : nullptr);
            benchmark::DoNotOptimize(url);
        }
    }
    // Each iteration parses every input, so items and bytes are multiplied by the list's totals.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParseConformanceInputs);

void BM_ParseAndSerialise(benchmark::State& state) {
    const std::string address = "https://market." + std::string(zarvon::config::kPlatformDomain) +
                                "/catalog/items?page=2&sort=price#top";
    for (auto _ : state) {
        // Times parsing plus serialising back through href() for one address.
        auto url = zarvon::url::parse(address);
        benchmark::DoNotOptimize(url->href());
    }
}
BENCHMARK(BM_ParseAndSerialise);

}  // namespace
