// Entry of the Zarvon shell.
#include <cstdio>
#include <cstdlib>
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
    const int status = zarvon::app::run(*platform, os, args);
    platform.reset();
    // An update check may still be running on its own thread; the process ends without
    // waiting for it, and without the static destructors that thread could still be using.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
