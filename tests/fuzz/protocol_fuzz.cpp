// The chrome command reader, the tab page message reader and the string literal writer on
// arbitrary bytes: nothing may crash, every accepted command reads back unchanged once
// written as the chrome writes it, and every valid UTF-8 text survives quoting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/chrome_scripts.h"
#include "app/protocol.h"
#include "app/tab_message.h"
#include "util/utf8.h"

namespace {

using zarvon::app::IpcCommand;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void require_round_trip(const IpcCommand& command) {
    const auto again = zarvon::app::parse_command(zarvon::app::write_command(command));
    require(again.has_value() && *again == command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto parsed = zarvon::app::parse_command(text);
    if (parsed) {
        require_round_trip(*parsed);
    } else {
        require(!parsed.error().empty() && zarvon::utf8::is_valid(parsed.error()));
    }

    (void)zarvon::app::read_tab_page_message(text);

    if (zarvon::utf8::is_valid(text)) {
        const auto back = nlohmann::json::parse(zarvon::app::json_string_literal(text), nullptr,
                                                /*allow_exceptions=*/false);
        require(back.is_string() && back.get_ref<const std::string&>() == text);

        // The same text carried by commands with payload, whichever bytes it holds.
        const auto tab = static_cast<zarvon::app::TabId>(size * 2654435761U);
        require_round_trip(zarvon::app::ipc::Navigate{{tab, std::string(text), std::string(text)}});
        require_round_trip(zarvon::app::ipc::SetAppMode{{std::string(text)}});
    }
    return 0;
}
