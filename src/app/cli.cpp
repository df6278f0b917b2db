/*
 * Turns the first command-line argument into the start address. The platform's own scheme is
 * mapped to HTTPS and the result is checked against the navigation policy; only log excerpts of
 * the argument or address are written.
 */
#include "app/cli.h"

#include <string_view>

#include "browser/navigation.h"
#include "log/log.h"

namespace zarvon::app {
namespace {

// The platform's own scheme on the command line stands for an HTTPS address.
constexpr std::string_view kPlatformSchemePrefix = "zarvon://";
constexpr std::string_view kHttpsPrefix = "https://";

constexpr std::string_view kAccepted = "Initial URL from CLI: ";
constexpr std::string_view kRefused = "CLI URL ruxsat berilmagan: ";

}  // namespace

std::optional<std::string> read_cli_url(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        return std::nullopt;
    }
    const std::string& argument = args[1];
    std::string address = argument;
    if (std::string_view(argument).starts_with(kPlatformSchemePrefix)) {
        address = std::string(kHttpsPrefix) + argument.substr(kPlatformSchemePrefix.size());
    }
    // A refused address returns none, so no start tab is opened later on ChromeReady.
    if (!browser::navigation::is_url_allowed(address)) {
        log::entry().warn("{}{}", kRefused, browser::navigation::log_excerpt(argument));
        return std::nullopt;
    }
    log::entry().info("{}{}", kAccepted, browser::navigation::log_excerpt(address));
    return address;
}

}  // namespace zarvon::app
