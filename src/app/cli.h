// The start address from the command line. Main thread, during start-up.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarvon::app {

// The first argument after the program (`args[0]`), with a leading "zarvon://" standing for
// "https://", when the navigation policy allows it; none otherwise. Later arguments are
// ignored. Logs the outcome under the target "zarvon".
std::optional<std::string> read_cli_url(const std::vector<std::string>& args);

}  // namespace zarvon::app
