// Reading chrome commands and tab page messages: a typical message, a large one, and the
// refusal of deep nesting.
#include <benchmark/benchmark.h>

#include <string>

#include "app/protocol.h"
#include "app/tab_message.h"

namespace {

// Built once at namespace scope, so each iteration times only parse_command on a ready string.
const std::string kNavigate =
    R"({"command":"navigate","payload":{"tab_id":3,"url":"https://bozor.zarvon.uz/katalog?sahifa=2","title":"Bozor"}})";

void BM_ParseNavigate(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarvon::app::parse_command(kNavigate));
    }
}
BENCHMARK(BM_ParseNavigate);

void BM_ParseLargeTitle(benchmark::State& state) {
    // The title is state.range(0) copies of 't', so Arg(1 << 10) gives a 1024-byte title inside an
    // otherwise short navigate message.
    const std::string text = R"({"command":"navigate","payload":{"tab_id":3,"url":"u","title":")" +
                             std::string(static_cast<std::size_t>(state.range(0)), 't') + "\"}}";
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarvon::app::parse_command(text));
    }
    // Counts the whole message per iteration, not just the title, so the report reads as parsing
    // throughput in bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseLargeTitle)->Arg(1 << 10)->Arg(1 << 20);

void BM_RefuseDeepNesting(benchmark::State& state) {
    // A go_back array followed by 2^20 unclosed brackets, which times how quickly the nesting is
    // turned down rather than any successful parse.
    const std::string text = R"(["go_back",)" + std::string(1 << 20, '[');
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarvon::app::parse_command(text));
    }
}
BENCHMARK(BM_RefuseDeepNesting);

void BM_ReadTitleMessage(benchmark::State& state) {
    const std::string text = R"({"command":"title_changed","payload":{"title":"Bosh sahifa"}})";
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarvon::app::read_tab_page_message(text));
    }
}
BENCHMARK(BM_ReadTitleMessage);

}  // namespace
