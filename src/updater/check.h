// The update check: manifest, comparison, download into the pending store.
#pragma once

#include <functional>

#include "app/host_event.h"
#include "platform/os.h"
#include "updater/options.h"
#include "updater/pending.h"

namespace zarvon::updater {

// One whole check, blocking on the network and the disk; returns its single result and logs
// every step under zarvon::updater. The updates folder is locked for the whole check: a
// second check, here or in another instance, waits for the first to end and then runs on
// what the first left (typically answering from the stored update without downloading).
// Any thread but the main one.
app::UpdateStatus check_for_updates(const UpdatesFolder& folder, const UpdaterOptions& options);

// Starts check_for_updates on a detached thread of its own; `report` is called exactly once,
// on that thread, with the result. The updates folder is resolved here, on the calling
// (main) thread. If no thread can be started, `report` is called at once with a failure.
void start_update_check(const platform::OsServices& os,
                        std::function<void(app::UpdateStatus)> report, UpdaterOptions options = {});

}  // namespace zarvon::updater
