#include "app/cache.h"

#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "app/chrome_scripts.h"
#include "app/chrome_webview.h"
#include "app/runtime.h"
#include "log/log.h"

namespace zarvon::app {
namespace {

namespace fs = std::filesystem;

// A folder without write or search permission for its owner keeps its entries; the owner may
// lift that, and clearing a cache must not stop at it.
void let_owner_empty(const fs::path& folder, const fs::file_status& status) {
    if ((status.permissions() & fs::perms::owner_all) == fs::perms::owner_all) {
        return;
    }
    std::error_code ignored;  // when this fails, the deletion below reports what stays
    fs::permissions(folder, fs::perms::owner_all,
                    fs::perm_options::add | fs::perm_options::nofollow, ignored);
}

// Deletes the real folder `root` and everything below it. Links are removed as entries,
// never entered. Goes on past failures so that as little as possible stays behind, and
// returns the first failure. Iterative, as a cache tree may be deeper than the stack allows.
std::error_code remove_folder_tree(const fs::path& root, const fs::file_status& root_status) {
    std::error_code first;
    const auto note = [&first](const std::error_code& ec) {
        if (ec && !first) {
            first = ec;
        }
    };
    struct Pending {
        fs::path folder;
        fs::file_status status;
        bool listed = false;
    };
    std::vector<Pending> pending{{root, root_status}};
    while (!pending.empty()) {
        if (pending.back().listed) {
            std::error_code ec;
            fs::remove(pending.back().folder, ec);
            note(ec);
            pending.pop_back();
            continue;
        }
        pending.back().listed = true;
        const fs::path folder = pending.back().folder;
        let_owner_empty(folder, pending.back().status);

        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path& entry = it->path();
            // An entry that cannot be looked at is handed to remove, which reports why.
            std::error_code unused;
            const auto status = fs::symlink_status(entry, unused);
            if (fs::is_directory(status)) {
                pending.push_back({entry, status});
                continue;
            }
            std::error_code remove_ec;
            fs::remove(entry, remove_ec);
            note(remove_ec);
        }
        note(ec);
    }
    return first;
}

enum class Outcome { Absent, Cleared, Failed };

struct Attempt {
    Outcome outcome;
    std::error_code error;
};

// Clears one cache folder. Nothing below the data folder is followed through a link: a link
// on the way is an error, a link in the folder's place is removed like any link inside it.
Attempt clear_one(const fs::path& data_folder, std::string_view relative) {
    const fs::path rel(relative);
    fs::path target = data_folder;
    for (auto part = rel.begin(); part != rel.end(); ++part) {
        target /= *part;
        std::error_code ec;
        const auto status = fs::symlink_status(target, ec);
        if (status.type() == fs::file_type::not_found) {
            return {Outcome::Absent, {}};
        }
        if (ec) {
            return {Outcome::Failed, ec};
        }
        const bool last = std::next(part) == rel.end();
        if (!last) {
            if (fs::is_symlink(status)) {
                return {Outcome::Failed,
                        std::make_error_code(std::errc::too_many_symbolic_link_levels)};
            }
            if (!fs::is_directory(status)) {
                return {Outcome::Absent, {}};
            }
            continue;
        }
        if (fs::is_symlink(status)) {
            fs::remove(target, ec);
            return ec ? Attempt{Outcome::Failed, ec} : Attempt{Outcome::Cleared, {}};
        }
        if (!fs::is_directory(status)) {
            return {Outcome::Failed, std::make_error_code(std::errc::not_a_directory)};
        }
        ec = remove_folder_tree(target, status);
        return ec ? Attempt{Outcome::Failed, ec} : Attempt{Outcome::Cleared, {}};
    }
    return {Outcome::Absent, {}};
}

}  // namespace

bool clear_cache_folders(const fs::path& data_folder) {
    bool cleared = false;
    for (const auto relative : kCacheFolders) {
        const auto attempt = clear_one(data_folder, relative);
        switch (attempt.outcome) {
            case Outcome::Absent:
                break;
            case Outcome::Cleared:
                log::app().info("Cleared: {}", relative);
                cleared = true;
                break;
            case Outcome::Failed:
                log::app().error("Failed to clear {}: {}", relative, attempt.error.message());
                break;
        }
    }
    return cleared;
}

void clear_cache(HostState& state, const platform::OsServices& os) {
    const bool cleared = clear_cache_folders(tab_data_folder(os));
    eval_in_chrome(state, chrome_script::cache_clear_result(cleared));
}

}  // namespace zarvon::app
