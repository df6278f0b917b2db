// OsServices over POSIX and the XDG base-directory rules. Main thread.
#pragma once

#include "platform/os.h"

namespace zarvon::platform {

// The XDG folder named by `variable`, else `home_relative` below $HOME; none when neither
// gives an absolute path.
std::optional<std::filesystem::path> xdg_folder(const OsServices& os, const std::string& variable,
                                                std::string_view home_relative);

// "Linux" and the kernel release's first three numbers (missing or non-numeric parts are 0).
OsVersion parse_kernel_release(std::string_view system_name, std::string_view release);

class PosixOs final : public OsServices {
  public:
    std::optional<std::filesystem::path> roaming_data_folder() const override;
    std::optional<std::filesystem::path> local_data_folder() const override;
    std::optional<std::filesystem::path> executable_path() const override;
    std::optional<std::string> get_env(const std::string& name) const override;
    tl::expected<void, std::string> set_env(const std::string& name,
                                            const std::string& value) override;
    tl::expected<void, std::string> spawn_detached(const std::filesystem::path& program,
                                                   const std::vector<std::string>& args) override;
    OsVersion os_version() const override;
};

}  // namespace zarvon::platform
