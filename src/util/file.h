// Whole-file reading without exceptions. Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <tl/expected.hpp>

namespace zarvon::util {

// The file's bytes; the system's error text when it cannot be opened or read
// (a folder, a missing file, no permission).
tl::expected<std::string, std::string> read_file(const std::filesystem::path& path);

}  // namespace zarvon::util
