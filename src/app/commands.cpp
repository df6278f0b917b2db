/*
 * Carries out the commands the chrome page sends. handle_chrome_message parses the text with
 * parse_command and visits the resulting variant with a CommandRunner. Its overloads move and show
 * the chrome and tab webviews, load addresses, evaluate navigation scripts and post Exit through
 * the stored proxy. All of them read and change the shared HostState, chiefly active_tab and
 * chrome_expanded, which the resize and loading handlers in event_handler.cpp also use to choose
 * the layout.
 */
#include "app/commands.h"

#include <variant>

#include "app/cache.h"
#include "app/chrome_scripts.h"
#include "app/chrome_webview.h"
#include "app/layout.h"
#include "app/protocol.h"
#include "app/runtime.h"
#include "app/tabs.h"
#include "browser/navigation.h"
#include "log/log.h"
#include "util/overloaded.h"

namespace zarvon::app {
namespace {

// Callers pass a view already looked up, which is null when no tab is active or the active number
// has no webview; a refusal is logged with the given prefix.
void run_in_tab(platform::WebView* view, std::string_view script, const char* failure) {
    if (!view) {
        return;
    }
    if (auto done = view->evaluate_script(std::string(script)); !done) {
        log::app().error("{}{}", failure, done.error());
    }
}

// Hides the active tab when another one takes its place.
void hide_other_active(HostState& state, TabId tab) {
    if (state.active_tab && *state.active_tab != tab) {
        set_shown(tab_webview(state, state.active_tab), false);
    }
}

// Holds references only and is built afresh for each message, so all lasting state lives in
// HostState.
class CommandRunner {
  public:
    CommandRunner(HostState& state, HostServices& services, platform::Window& window)
        : state_(state), services_(services), window_(window) {}

    void operator()(const ipc::Navigate& c) {
        const auto& p = c.payload;
        if (!browser::navigation::is_url_allowed(p.url)) {
            log::app().warn("URL not allowed: {}", browser::navigation::log_excerpt(p.url));
            return;
        }
        // The chrome covers the whole window with a loading view while the tab stays hidden;
        // on_tab_loading restores the band and shows the tab once the active tab reports loading
        // has ended.
        state_.chrome_expanded = false;
        const auto m = read_metrics(window_);
        hide_other_active(state_, p.tab_id);
        place(state_.chrome.get(), full_rect(m));
        eval_in_chrome(state_, chrome_script::show_loading_now(p.title));
        // Tab webviews are created lazily, on the first Navigate that names their number.
        if (!state_.tabs.contains(p.tab_id)) {
            create_tab_webview(state_, services_, window_, p.tab_id);
        }
        if (auto* view = tab_webview(state_, p.tab_id)) {
            set_shown(view, false);
            place(view, tab_rect(m));
            if (auto loaded = view->load_url(p.url); !loaded) {
                log::app().error("Failed to load URL: {}", loaded.error());
            }
        }
        // Set even when no webview could be created, so later lookups just find none.
        state_.active_tab = p.tab_id;
    }

    void operator()(const ipc::SwitchTab& c) {
        const TabId tab = c.payload.tab_id;
        hide_other_active(state_, tab);
        // active_tab changes even for an unknown number, but the layout changes only when that tab
        // has a webview; otherwise the chrome keeps its current rectangle and expansion.
        state_.active_tab = tab;
        if (auto* view = tab_webview(state_, tab)) {
            state_.chrome_expanded = false;
            const auto m = read_metrics(window_);
            set_shown(view, true);
            place(view, tab_rect(m));
            place(state_.chrome.get(), band_rect(m));
        }
    }

    void operator()(const ipc::CloseTab& c) {
        const TabId tab = c.payload.tab_id;
        // An unknown number is ignored; for a known one, the map entry is removed first and then
        // the extracted webview is destroyed.
        if (auto node = state_.tabs.extract(tab)) {
            log::app().info("Closed tab webview: {}", tab);
            node.mapped().reset();
        }
        // Cleared only when the closed tab was the active one; closing another tab leaves the
        // shown tab as it is.
        if (state_.active_tab == tab) {
            state_.active_tab.reset();
        }
    }

    void operator()(const ipc::SetAppMode& c) {
        const auto& mode = c.payload.mode;
        // Only "fullscreen" enters fullscreen; "normal" and "compact" leave it when it is on, and
        // any other mode text does nothing.
        if (mode == "fullscreen") {
            window_.set_fullscreen(true);
        } else if ((mode == "normal" || mode == "compact") && window_.is_fullscreen()) {
            window_.set_fullscreen(false);
        }
    }

    void operator()(const ipc::GoBack&) {
        // Navigation scripts act only on the active tab and do nothing without one.
        run_in_tab(tab_webview(state_, state_.active_tab), tab_script::kBack,
                   "Failed to go back: ");
    }

    void operator()(const ipc::GoForward&) {
        run_in_tab(tab_webview(state_, state_.active_tab), tab_script::kForward,
                   "Failed to go forward: ");
    }

    void operator()(const ipc::GoHome&) {
        // While expanded, resize keeps the chrome full-window, reload and the menu commands do
        // nothing, and tab URL, title and loading updates leave the layout alone, until a Navigate
        // or a SwitchTab to an existing tab clears the flag.
        state_.chrome_expanded = true;
        // active_title is the title reload shows in its loading view; TabTitleChanged refills it
        // for the active tab.
        state_.active_title.clear();
        set_shown(tab_webview(state_, state_.active_tab), false);
        if (state_.chrome) {
            place(state_.chrome.get(), full_rect(read_metrics(window_)));
            // The one chrome call whose refusal is not worth a record.
            (void)state_.chrome->evaluate_script(std::string(chrome_script::kShowHomeUi));
        }
    }

    void operator()(const ipc::ShowSettings&) {
        state_.chrome_expanded = true;
        set_shown(tab_webview(state_, state_.active_tab), false);
        place(state_.chrome.get(), full_rect(read_metrics(window_)));
    }

    void operator()(const ipc::Refresh&) { reload(tab_script::kReload, "Failed to refresh: "); }

    void operator()(const ipc::HardRefresh&) {
        reload(tab_script::kHardReload, "Failed to hard refresh: ");
    }

    void operator()(const ipc::ClearCache&) { clear_cache(state_, services_.os); }

    void operator()(const ipc::MenuOpen&) {
        // With the chrome in its band, opening a menu gives it the whole window and raises it
        // above the tab, and MenuClose shrinks it back; both are skipped while the chrome is
        // already expanded.
        if (state_.chrome_expanded || !state_.chrome) {
            return;
        }
        place(state_.chrome.get(), full_rect(read_metrics(window_)));
        (void)state_.chrome->raise();
    }

    void operator()(const ipc::MenuClose&) {
        if (state_.chrome_expanded || !state_.chrome) {
            return;
        }
        place(state_.chrome.get(), band_rect(read_metrics(window_)));
    }

    void operator()(const ipc::ChromeReady&) {
        log::app().info("Chrome UI ready");
        // The admin password is sent to the page first, then the command-line address is opened in
        // a new tab; std::exchange empties cli_url, so a later ChromeReady does not open it again.
        eval_in_chrome(state_,
                       chrome_script::set_admin_password(load_admin_password(services_.os)));
        if (state_.cli_url) {
            const std::string url = std::exchange(state_.cli_url, std::nullopt).value();
            eval_in_chrome(state_,
                           chrome_script::open_in_new_tab(url, chrome_script::kStartTabTitle));
        }
        // Starts the check only when both a proxy and a check function exist; each ChromeReady
        // starts one.
        if (state_.event_proxy && services_.start_update_check) {
            services_.start_update_check(*state_.event_proxy);
        }
    }

    void operator()(const ipc::ExitApp&) { post_exit(); }

    // Same effect as ExitApp apart from the log line.
    void operator()(const ipc::RestartForUpdate&) {
        log::app().info("Foydalanuvchi yangilanish uchun qayta ishga tushirishni so'radi");
        post_exit();
    }

  private:
    // Skipped while the chrome is expanded; otherwise, as with Navigate, the chrome shows a
    // loading view titled with active_title over the hidden tab until on_tab_loading sees loading
    // end.
    void reload(std::string_view script, const char* failure) {
        if (state_.chrome_expanded) {
            return;
        }
        place(state_.chrome.get(), full_rect(read_metrics(window_)));
        eval_in_chrome(state_, chrome_script::show_loading_now(state_.active_title));
        if (auto* view = tab_webview(state_, state_.active_tab)) {
            set_shown(view, false);
            run_in_tab(view, script, failure);
        }
    }

    // Exit is posted rather than acted on, so the loop ends when on_host_event handles it; without
    // a proxy nothing happens.
    void post_exit() {
        if (state_.event_proxy) {
            (void)state_.event_proxy->post(Exit{});
        }
    }

    HostState& state_;
    HostServices& services_;
    platform::Window& window_;
};

}  // namespace

void handle_chrome_message(HostState& state, HostServices& services, std::string_view text,
                           platform::Window& window) {
    // A parse failure drops the message after logging the reader's reason, which carries the line
    // and column where reading stopped.
    auto command = parse_command(text);
    if (!command) {
        log::app().error("IPC parse error: {}", command.error());
        return;
    }
    std::visit(CommandRunner(state, services, window), *command);
}

}  // namespace zarvon::app
