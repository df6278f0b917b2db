/*
 * Installs a capturing spdlog sink for as long as a LogCapture lives. The constructor routes every
 * logger at trace level into a CaptureSink, which appends level, logger name and payload to a
 * Store shared with the capture. records() copies the list under the Store's mutex, and clear()
 * empties it. The destructor calls log::init() to put the default sink back.
 */
#include "fake/log_capture.h"

#include <spdlog/sinks/base_sink.h>

#include "log/log.h"

namespace zarvon::testing {

// Held through shared_ptr by both the LogCapture and its sink, so the records stay valid while
// either side still holds it.
struct LogCapture::Store {
    std::mutex mutex;
    std::vector<LogRecord> records;
};

namespace {

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    explicit CaptureSink(std::shared_ptr<LogCapture::Store> store) : store_(std::move(store)) {}

  protected:
    // The logger name and payload are views into the message, so they are copied into owned
    // strings before the call returns.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::lock_guard lock(store_->mutex);
        store_->records.push_back({msg.level,
                                   std::string(msg.logger_name.begin(), msg.logger_name.end()),
                                   std::string(msg.payload.begin(), msg.payload.end())});
    }
    void flush_() override {}

  private:
    std::shared_ptr<LogCapture::Store> store_;
};

}  // namespace

LogCapture::LogCapture() : store_(std::make_shared<Store>()) {
    log::LogFilter everything;
    everything.default_level = spdlog::level::trace;
    log::set_sink_for_testing(std::make_shared<CaptureSink>(store_), everything);
}

LogCapture::~LogCapture() {
    // Back to the quiet default: errors only, on standard error.
    log::init();
}

// Returns a copy taken under the lock, so callers can compare it while other threads keep logging.
std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard lock(store_->mutex);
    return store_->records;
}

void LogCapture::clear() {
    std::lock_guard lock(store_->mutex);
    store_->records.clear();
}

}  // namespace zarvon::testing
