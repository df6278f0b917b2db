// Downloading and verifying a large installer: throughput and peak memory growth.
// Needs a server with the file; bench/updater_download.sh sets that up and passes
//   ZARVON_BENCH_URL     https address of the installer
//   ZARVON_BENCH_CA      PEM file of the CA that signed the server's certificate
//   ZARVON_BENCH_SHA256  lower-case hex digest of the file
//   ZARVON_BENCH_DIR     scratch folder for the updates folder (on the same disk as /tmp)
// Without them the benchmark reports an error and measures nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "updater/pending.h"

namespace {

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::optional<std::string>(v) : std::nullopt;
}

// A value from /proc/self/status, in KiB.
long status_kib(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stol(line.substr(key.size() + 1));
        }
    }
    return -1;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
void reset_peak_rss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_DownloadAndVerify(benchmark::State& state) {
    const auto url = env("ZARVON_BENCH_URL");
    const auto ca = env("ZARVON_BENCH_CA");
    const auto digest = env("ZARVON_BENCH_SHA256");
    const auto dir = env("ZARVON_BENCH_DIR");
    if (!url || !ca || !digest || !dir) {
        state.SkipWithError("run through bench/updater_download.sh");
        return;
    }
    zarvon::updater::UpdaterOptions options;
    options.ca_file = *ca;
    const std::filesystem::path folder = std::filesystem::path(*dir) / "updates";
    const zarvon::updater::VersionManifest manifest{"99.0", *url, *digest, "", false};

    long growth_kib = 0;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zarvon::updater::clear_pending_update(folder);
        reset_peak_rss();
        const long before = status_kib("VmRSS");
        state.ResumeTiming();

        auto r = zarvon::updater::download_update(folder, manifest, options);

        state.PauseTiming();
        if (!r) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        growth_kib = std::max(growth_kib, status_kib("VmHWM") - before);
        bytes += std::filesystem::file_size(folder / zarvon::updater::kInstallerFile);
        state.ResumeTiming();
    }
    zarvon::updater::clear_pending_update(folder);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(growth_kib) / 1024.0;
}

BENCHMARK(BM_DownloadAndVerify)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
