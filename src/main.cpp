// Entry of the Zarvon shell.
#include <string>
#include <vector>

#include "app/startup.h"
#include "log/log.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/posix_os.h"

int main(int argc, char** argv) {
    zarvon::log::init();
    const std::vector<std::string> args(argv, argv + argc);
    zarvon::platform::PosixOs os;
    auto platform = zarvon::platform::gtk::make_platform();
    return zarvon::app::run(*platform, os, args);
}
