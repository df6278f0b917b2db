// Captures log records for assertions. Test thread only.
#pragma once

#include <spdlog/common.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zarvon::testing {

struct LogRecord {
    spdlog::level::level_enum level;
    std::string target;
    std::string text;
    friend bool operator==(const LogRecord&, const LogRecord&) = default;
};

// While alive, every logger writes into this capture at every level.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    void clear();

    struct Store;

  private:
    std::shared_ptr<Store> store_;
};

}  // namespace zarvon::testing
