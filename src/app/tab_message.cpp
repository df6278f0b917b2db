#include "app/tab_message.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace zarvon::app {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kCommandKey = "command";
constexpr std::string_view kPayloadKey = "payload";
constexpr std::string_view kTitleKey = "title";
constexpr std::string_view kEnabledKey = "enabled";
constexpr std::string_view kTitleChanged = "title_changed";
constexpr std::string_view kFullscreenChanged = "fullscreen_changed";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A SAX handler that keeps only the members a page message is read for, each with the last
// value given. Reading stops (returns false) as soon as the value turns out not to be an
// object; the rest of the text still has to be well-formed JSON for the message to count.
class PageMessageReader {
  public:
    std::optional<TabPageAction> read(std::string_view text) {
        // The JSON reader would skip a byte order mark and stop at a NUL byte as if the text
        // ended there; neither belongs in a well-formed message.
        if (text.starts_with(kByteOrderMark) || text.find('\0') != std::string_view::npos ||
            !Json::sax_parse(text, this)) {
            return std::nullopt;
        }
        if (!command_) {
            return std::nullopt;
        }
        const std::string_view command = *command_;
        if (command == kTitleChanged) {
            if (!has_payload_) {
                return std::nullopt;
            }
            return TabTitleReport{title_.value_or(std::string())};
        }
        if (command == kFullscreenChanged) {
            return TabFullscreenReport{enabled_.value_or(false)};
        }
        if (command == ipc::GoBack::kName) {
            return IpcCommand(ipc::GoBack{});
        }
        if (command == ipc::Refresh::kName) {
            return IpcCommand(ipc::Refresh{});
        }
        if (command == ipc::HardRefresh::kName) {
            return IpcCommand(ipc::HardRefresh{});
        }
        return std::nullopt;
    }

    // The JSON reader's SAX interface.
    bool null() { return on_scalar(nullptr, nullptr); }
    bool boolean(bool b) { return on_scalar(&b, nullptr); }
    bool number_integer(Json::number_integer_t /*n*/) { return on_scalar(nullptr, nullptr); }
    bool number_unsigned(Json::number_unsigned_t /*n*/) { return on_scalar(nullptr, nullptr); }
    bool number_float(Json::number_float_t /*n*/, const Json::string_t& /*written*/) {
        return on_scalar(nullptr, nullptr);
    }
    bool string(Json::string_t& s) { return on_scalar(nullptr, &s); }
    bool binary(Json::binary_t& /*b*/) { return on_scalar(nullptr, nullptr); }
    bool start_object(std::size_t /*size*/) { return open(true); }
    bool start_array(std::size_t /*size*/) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name) {
        if (depth_ == 1) {
            key_role_ = name == kCommandKey   ? Role::Command
                        : name == kPayloadKey ? Role::Payload
                                              : Role::Ignored;
        } else if (depth_ == 2 && item_role_ == Role::Payload) {
            payload_key_ = name == kTitleKey     ? PayloadKey::Title
                           : name == kEnabledKey ? PayloadKey::Enabled
                                                 : PayloadKey::Ignored;
        }
        return true;
    }
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const Json::exception& /*error*/) {
        return false;
    }

  private:
    enum class Role : std::uint8_t { Ignored, Command, Payload };
    enum class PayloadKey : std::uint8_t { Ignored, Title, Enabled };

    // A value begins at the current depth: `flag` is set for a boolean, `text` for a string;
    // containers pass neither.
    bool on_value(const bool* flag, Json::string_t* text, bool is_object) {
        if (depth_ == 0) {
            return is_object;
        }
        if (depth_ == 1) {
            item_role_ = key_role_;
            if (item_role_ == Role::Command) {
                command_ = text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
            } else if (item_role_ == Role::Payload) {
                has_payload_ = true;
                title_.reset();
                enabled_.reset();
                payload_key_ = PayloadKey::Ignored;
            }
        } else if (depth_ == 2 && item_role_ == Role::Payload) {
            if (payload_key_ == PayloadKey::Title) {
                title_ = text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
            } else if (payload_key_ == PayloadKey::Enabled) {
                enabled_ = flag ? std::optional<bool>(*flag) : std::nullopt;
            }
            payload_key_ = PayloadKey::Ignored;
        }
        return true;
    }

    bool on_scalar(const bool* flag, Json::string_t* text) { return on_value(flag, text, false); }

    bool open(bool is_object) {
        if (!on_value(nullptr, nullptr, is_object)) {
            return false;
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    std::size_t depth_ = 0;
    Role key_role_ = Role::Ignored;
    Role item_role_ = Role::Ignored;
    PayloadKey payload_key_ = PayloadKey::Ignored;

    std::optional<std::string> command_;
    bool has_payload_ = false;
    std::optional<std::string> title_;
    std::optional<bool> enabled_;
};

}  // namespace

std::optional<TabPageAction> read_tab_page_message(std::string_view text) {
    return PageMessageReader().read(text);
}

}  // namespace zarvon::app
