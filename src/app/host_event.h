// The event loop's user events. Values; posted from any thread, handled on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace zarvon::app {

// A tab number, chosen by the chrome.
using TabId = std::uint32_t;

struct UpToDate {
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
};
struct Available {
    std::string version;
    std::string release_notes;
    bool mandatory = false;
    friend bool operator==(const Available&, const Available&) = default;
};
struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
};
using UpdateStatus = std::variant<UpToDate, Available, Failed>;

struct ChromeMessage {
    std::string text;
};
struct TabUrlChanged {
    std::string url;
    TabId tab = 0;
};
struct TabTitleChanged {
    std::string title;
    TabId tab = 0;
};
struct TabLoading {
    TabId tab = 0;
    bool loading = false;
};
struct FullscreenChanged {
    bool enabled = false;
};
struct Exit {};
struct Update {
    UpdateStatus status;
};

using HostEvent = std::variant<ChromeMessage, TabUrlChanged, TabTitleChanged, TabLoading,
                               FullscreenChanged, Exit, Update>;

}  // namespace zarvon::app
