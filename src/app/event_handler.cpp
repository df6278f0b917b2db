/*
 * Dispatches each event-loop event. A window resize lays the webviews out again from fresh
 * metrics, and a close request ends the loop. Each HostEvent alternative goes to its handler:
 * chrome messages to handle_chrome_message, tab URL, title and loading changes mirrored into the
 * chrome page by script, fullscreen changes swapping the layout, and update results shown as a
 * banner or logged. Layout choices read tab_fullscreen and chrome_expanded in HostState, which
 * commands.cpp also changes.
 */
#include "app/event_handler.h"

#include <type_traits>

#include "app/chrome_scripts.h"
#include "app/chrome_webview.h"
#include "app/commands.h"
#include "app/layout.h"
#include "log/log.h"
#include "util/overloaded.h"

namespace zarvon::app {
namespace {

using util::Overloaded;

platform::WebView* active_webview(HostState& state) {
    return tab_webview(state, state.active_tab);
}

// Three layouts in priority order: a fullscreen tab takes the whole window, else an expanded
// chrome does, else the band sits on top with the active tab below.
void on_resize(HostState& state, const platform::Window& window) {
    const auto m = read_metrics(window);
    if (state.tab_fullscreen) {
        place(active_webview(state), full_rect(m));
    } else if (state.chrome_expanded) {
        place(state.chrome.get(), full_rect(m));
    } else {
        place(state.chrome.get(), band_rect(m));
        place(active_webview(state), tab_rect(m));
    }
}

void on_tab_loading(HostState& state, const platform::Window& window, const TabLoading& e) {
    // The chrome's tab strip learns of every loading change for every tab, before the early
    // return.
    eval_in_chrome(state, chrome_script::set_tab_loading(e.tab, e.loading));
    // Only the end of loading in the active tab, with the chrome not expanded, shows the tab and
    // shrinks the chrome to its band, undoing the full-window loading view set by Navigate or
    // reload.
    if (state.active_tab != e.tab || e.loading || state.chrome_expanded) {
        return;
    }
    const auto m = read_metrics(window);
    if (auto* view = active_webview(state)) {
        set_shown(view, true);
        place(view, tab_rect(m));
    }
    place(state.chrome.get(), band_rect(m));
    eval_in_chrome(state, chrome_script::page_loaded(e.tab));
}

void on_fullscreen(HostState& state, const platform::Window& window, bool enabled) {
    // A repeated report of the current state is ignored, so the layout is not reapplied.
    if (enabled == state.tab_fullscreen) {
        return;
    }
    state.tab_fullscreen = enabled;
    const auto m = read_metrics(window);
    // Entering hides the chrome and gives the active tab the window; leaving shows the chrome and
    // restores the band and tab rectangles.
    if (enabled) {
        set_shown(state.chrome.get(), false);
        place(active_webview(state), full_rect(m));
    } else {
        set_shown(state.chrome.get(), true);
        place(state.chrome.get(), band_rect(m));
        place(active_webview(state), tab_rect(m));
    }
}

void on_update(HostState& state, const UpdateStatus& status) {
    // Only an available update reaches the chrome, as a banner; up-to-date and failed results are
    // just logged.
    std::visit(Overloaded{
                   [](const UpToDate&) { log::app().info("App eng yangi versiyada"); },
                   [&state](const Available& a) {
                       eval_in_chrome(state, chrome_script::update_banner_show(
                                                 a.version, a.release_notes, a.mandatory));
                   },
                   [](const Failed& f) { log::app().warn("Update xatosi: {}", f.message); },
               },
               status);
}

void on_host_event(HostState& state, HostServices& services, platform::Window& window,
                   HostEvent& event, platform::ControlFlow& flow) {
    std::visit(Overloaded{
                   [&](ChromeMessage& e) {
                       const std::string text = std::move(e.text);
                       handle_chrome_message(state, services, text, window);
                   },
                   [&](const TabUrlChanged& e) {
                       // URL and title updates are dropped while the chrome is expanded; for the
                       // active tab the title is also kept for reload's loading view.
                       if (!state.chrome_expanded) {
                           eval_in_chrome(state, chrome_script::update_tab_url(e.tab, e.url));
                       }
                   },
                   [&](const TabTitleChanged& e) {
                       if (state.chrome_expanded) {
                           return;
                       }
                       if (state.active_tab == e.tab) {
                           state.active_title = e.title;
                       }
                       eval_in_chrome(state, chrome_script::update_tab_title(e.tab, e.title));
                   },
                   [&](const TabLoading& e) { on_tab_loading(state, window, e); },
                   [&](const FullscreenChanged& e) { on_fullscreen(state, window, e.enabled); },
                   [&](const Exit&) { flow = platform::ControlFlow::Exit; },
                   [&](const Update& e) { on_update(state, e.status); },
               },
               event);
}

}  // namespace

void handle_event(HostState& state, HostServices& services, platform::Window& window,
                  HostLoopEvent event, platform::ControlFlow& flow) {
    // Wait is set first for every event, so only a close request and the Exit user event end the
    // loop.
    flow = platform::ControlFlow::Wait;
    // Window events are handled here and return; the rest of the handler sees only HostEvent
    // values.
    if (auto* window_event = std::get_if<platform::WindowEvent>(&event)) {
        switch (*window_event) {
            case platform::WindowEvent::Resized:
                on_resize(state, window);
                break;
            case platform::WindowEvent::CloseRequested:
                flow = platform::ControlFlow::Exit;
                break;
        }
        return;
    }
    on_host_event(state, services, window, std::get<HostEvent>(event), flow);
}

}  // namespace zarvon::app
