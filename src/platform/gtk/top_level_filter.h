// The engine-side gate that confines a context's top-level documents to its scope: a
// content-blocker filter compiled in the background while start-up goes on. Main thread only.
#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zarvon::platform::gtk {

// The content-blocker rules that confine top-level documents to `scope`.
std::string top_level_filter_rules(const TopLevelScope& scope);

// The compiled filter of one context, once the engine has answered. Views of the context
// load nothing until then, so no top-level request ever leaves without the filter.
class FilterGate {
  public:
    FilterGate() = default;
    ~FilterGate();
    FilterGate(const FilterGate&) = delete;
    FilterGate& operator=(const FilterGate&) = delete;

    bool settled() const { return settled_; }
    // The compiled filter; none before settling or when the engine could not compile it.
    WebKitUserContentFilter* filter() const { return filter_; }

    // Calls `ready` once the gate has settled: at once when it has, otherwise from settle().
    void when_settled(const void* waiter, std::function<void()> ready);
    // Drops the waiter's call, if it is still waiting.
    void forget(const void* waiter);
    // Takes the filter (none when compiling failed) and calls the waiters in their order.
    void settle(WebKitUserContentFilter* filter);

  private:
    struct Waiter {
        const void* key;
        std::function<void()> ready;
    };
    bool settled_ = false;
    WebKitUserContentFilter* filter_ = nullptr;
    std::vector<Waiter> waiters_;
};

// Starts compiling the rules for `scope` into the store below `store_folder` and returns the
// gate that settles when the engine has answered. Cancelling `cancellable` settles it
// without a filter.
std::shared_ptr<FilterGate> compile_top_level_filter(const std::filesystem::path& store_folder,
                                                     const TopLevelScope& scope,
                                                     GCancellable* cancellable);

}  // namespace zarvon::platform::gtk
