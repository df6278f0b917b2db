// The host's own cost per chrome command: parsing, the navigation policy, layout and the
// chrome scripts, against the recording platform (no engine work is included).
#include <benchmark/benchmark.h>

#include "app/commands.h"
#include "app/event_handler.h"
#include "fake/fake_platform.h"
#include "zarvon/build_config.h"

namespace {

using namespace zarvon;

struct Host {
    Host() : loop(platform.loop) {
        state.chrome = std::make_unique<testing::FakeWebView>("chrome", platform.journal);
        state.tab_context = platform.create_context("/nonexistent", std::nullopt);
        state.event_proxy = loop.create_proxy();
    }
    testing::FakePlatform platform;
    testing::FakeOs os;
    app::HostServices services{platform, os, {}};
    testing::FakeWindow window;
    platform::EventLoop<app::HostEvent> loop;
    app::HostState state;
};

// navigate to an existing tab, then the page-finished event that shows it.
void NavigateAndShow(benchmark::State& bench) {
    Host host;
    const std::string url =
        "https://market." + std::string(config::kPlatformDomain) + "/catalog?page=2";
    const std::string message = R"({"command":"navigate","payload":{"tab_id":1,"url":")" + url +
                                R"(","title":"Qurilish materiallari"}})";
    app::handle_chrome_message(host.state, host.services, message, host.window);  // makes tab 1
    for (auto _ : bench) {
        app::handle_chrome_message(host.state, host.services, message, host.window);
        auto flow = platform::ControlFlow::Wait;
        app::handle_event(host.state, host.services, host.window,
                          app::HostLoopEvent(std::in_place_index<1>, app::TabLoading{1, false}),
                          flow);
        host.platform.journal->clear();
        static_cast<testing::FakeWebView&>(*host.state.chrome).scripts.clear();
    }
}
BENCHMARK(NavigateAndShow);

}  // namespace
