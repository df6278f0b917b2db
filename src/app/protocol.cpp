/*
 * Parses and writes the command messages exchanged with the chrome page. parse_command feeds the
 * text through nlohmann::json's SAX reader into a CommandReader, which accepts either an object
 * with command and payload members or an array of name then payload. The reader buffers the
 * payload until the outer value closes, checks it against the command's field shape and builds the
 * IpcCommand. Each refusal becomes one reason text ending in the line and column where reading
 * stopped, tracked by a TrackingIterator. The command table is generated from IpcCommand's
 * alternatives in variant order, and write_command emits the object form.
 */
#include "app/protocol.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/chrome_scripts.h"
#include "util/utf8.h"

namespace zarvon::app {
namespace {

using Json = nlohmann::json;

// A container opened at this level, the outermost value being level 1, is refused. The
// reader itself does not recurse; the limit keeps what the chrome may send reasonable.
constexpr std::size_t kMaxDepth = 128;
// How much of a found text, and of the JSON reader's own message, a reason quotes.
constexpr std::size_t kExcerptBytes = 64;
constexpr std::size_t kReaderMessageBytes = 200;

constexpr std::string_view kCommandKey = "command";
constexpr std::string_view kPayloadKey = "payload";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Matches the range take_field accepts: zero up to the maximum of the 32-bit TabId.
constexpr std::string_view kTabIdExpectation = "a tab number from 0 to 4294967295";

// ---- Payload shapes ---------------------------------------------------------------------

enum class Field : std::uint8_t { TabId, Url, Title, Mode };
constexpr std::size_t kFieldCount = 4;
// Indexed by Field's numeric value, so this order must match the enum's.
constexpr std::array<std::string_view, kFieldCount> kFieldNames{"tab_id", "url", "title", "mode"};

std::string_view field_name(Field field) {
    return kFieldNames[static_cast<std::size_t>(field)];
}

// A name outside the four gives none, and the reader then ignores that member.
std::optional<Field> field_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (kFieldNames[i] == name) {
            return static_cast<Field>(i);
        }
    }
    return std::nullopt;
}

// This order is also the element order of an array payload, so a Navigate payload as an array
// reads tab number, address, title.
constexpr std::array kNavigateFields{Field::TabId, Field::Url, Field::Title};
constexpr std::array kTabFields{Field::TabId};
constexpr std::array kModeFields{Field::Mode};
// Navigate has the most fields, so an array payload never needs to keep more elements than this.
constexpr std::size_t kMaxPayloadFields = kNavigateFields.size();

// A payload record's name and its fields in declared order; no fields for a command
// without payload.
struct PayloadShape {
    std::string_view record;
    std::span<const Field> fields;
};

// The checked field values from which a command is built.
struct FieldValues {
    TabId tab_id = 0;
    std::string url;
    std::string title;
    std::string mode;
};

// Commands not listed get no fields, which makes has_payload false, so the reader accepts them
// without looking at any payload.
template <class Command>
constexpr PayloadShape shape_of() {
    if constexpr (std::is_same_v<Command, ipc::Navigate>) {
        return {"NavigatePayload", kNavigateFields};
    } else if constexpr (std::is_same_v<Command, ipc::SwitchTab>) {
        return {"SwitchTabPayload", kTabFields};
    } else if constexpr (std::is_same_v<Command, ipc::CloseTab>) {
        return {"CloseTabPayload", kTabFields};
    } else if constexpr (std::is_same_v<Command, ipc::SetAppMode>) {
        return {"AppModePayload", kModeFields};
    } else {
        return {};
    }
}

template <class Command>
IpcCommand build(FieldValues&& values) {
    if constexpr (std::is_same_v<Command, ipc::Navigate>) {
        return ipc::Navigate{{values.tab_id, std::move(values.url), std::move(values.title)}};
    } else if constexpr (std::is_same_v<Command, ipc::SwitchTab>) {
        return ipc::SwitchTab{{values.tab_id}};
    } else if constexpr (std::is_same_v<Command, ipc::CloseTab>) {
        return ipc::CloseTab{{values.tab_id}};
    } else if constexpr (std::is_same_v<Command, ipc::SetAppMode>) {
        return ipc::SetAppMode{{std::move(values.mode)}};
    } else {
        return Command{};
    }
}

struct CommandKind {
    std::string_view name;
    PayloadShape shape;
    IpcCommand (*build)(FieldValues&&);

    bool has_payload() const { return !shape.fields.empty(); }
};

constexpr std::size_t kCommandCount = std::variant_size_v<IpcCommand>;

template <std::size_t... I>
constexpr std::array<CommandKind, kCommandCount> make_kinds(std::index_sequence<I...>) {
    return {CommandKind{std::variant_alternative_t<I, IpcCommand>::kName,
                        shape_of<std::variant_alternative_t<I, IpcCommand>>(),
                        &build<std::variant_alternative_t<I, IpcCommand>>}...};
}
constexpr auto kKinds = make_kinds(std::make_index_sequence<kCommandCount>{});

template <std::size_t... I>
constexpr std::array<std::string_view, kCommandCount> make_names(std::index_sequence<I...>) {
    return {std::variant_alternative_t<I, IpcCommand>::kName...};
}
// Same order as the variant, so command_name can index it by the variant's index.
constexpr auto kNames = make_names(std::make_index_sequence<kCommandCount>{});

const CommandKind* find_kind(std::string_view name) {
    const auto* it = std::find_if(kKinds.begin(), kKinds.end(),
                                  [name](const CommandKind& k) { return k.name == name; });
    return it == kKinds.end() ? nullptr : it;
}

// ---- Texts of reasons -------------------------------------------------------------------

// A found text as a reason quotes it: bounded, on one line and valid UTF-8 whatever the
// input held.
std::string excerpt(std::string_view text, std::size_t limit = kExcerptBytes) {
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // The limit is checked before each unit, so the output may pass it by one escape or
        // character before the ellipsis is added.
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) {
            out += "\\u00";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        // The sequence length comes from the lead byte. A stray continuation byte, a cut-off
        // sequence or an invalid one is written as "\x" plus two hex digits for that single byte,
        // and reading resumes at the next byte.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        const std::string_view sequence = text.substr(i, length);
        if (sequence.size() == length && utf8::is_valid(sequence)) {
            out += sequence;
            i += length;
        } else {
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
            ++i;
        }
    }
    return out;
}

// Backquoted names joined by commas in variant order, for the unknown-variant reason.
std::string accepted_names_list() {
    std::string out;
    for (const std::string_view name : kNames) {
        if (!out.empty()) {
            out += ", ";
        }
        out += '`';
        out += name;
        out += '`';
    }
    return out;
}

// The JSON reader's message without its own prefix and position, which the reason gives
// in its own form.
std::string reader_message(std::string_view what) {
    // A leading bracketed tag is dropped, then a "parse error" phrase up to its first ": ",
    // leaving only the description; position_text supplies the position instead.
    if (what.starts_with('[')) {
        if (const auto end = what.find("] "); end != std::string_view::npos) {
            what.remove_prefix(end + 2);
        }
    }
    if (what.starts_with("parse error")) {
        if (const auto colon = what.find(": "); colon != std::string_view::npos) {
            what.remove_prefix(colon + 2);
        }
    }
    return excerpt(what, kReaderMessageBytes);
}

std::string position_text(std::string_view text, std::size_t offset) {
    const std::string_view read = text.substr(0, std::min(offset, text.size()));
    const auto line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
    const auto last_break = read.rfind('\n');
    const std::size_t column =
        last_break == std::string_view::npos ? read.size() : read.size() - last_break - 1;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// ---- Values as the reader saw them ------------------------------------------------------

enum class Kind : std::uint8_t { Null, Boolean, Negative, Unsigned, Float, String, Object, Array };

// Only the members matching kind carry meaning; the rest keep their defaults.
struct Value {
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t negative = 0;
    std::uint64_t unsigned_value = 0;
    // A string's content, or a floating point number as written.
    std::string text{};
    // Where reading stopped: after the value, or after the opening bracket of a container.
    std::size_t offset = 0;
};

// The reader hands numbers too large for 64 bits over as floating point, with their text.
bool written_as_integer(std::string_view number) {
    return number.find_first_of(".eE") == std::string_view::npos;
}

std::string describe(const Value& value) {
    switch (value.kind) {
        case Kind::Null:
            return "null";
        case Kind::Boolean:
            return value.boolean ? "boolean `true`" : "boolean `false`";
        case Kind::Negative:
            return "integer `" + std::to_string(value.negative) + "`";
        case Kind::Unsigned:
            return "integer `" + std::to_string(value.unsigned_value) + "`";
        case Kind::Float:
            // A number the reader handed over as floating point but written without a point or
            // exponent is still described as an integer.
            return (written_as_integer(value.text) ? "integer `" : "floating point `") +
                   excerpt(value.text) + "`";
        case Kind::String:
            return "string `" + excerpt(value.text) + "`";
        case Kind::Object:
            return "object";
        case Kind::Array:
            return "array";
    }
    return "value";
}

// ---- The reader -------------------------------------------------------------------------

// How far the JSON reader has read, so that every reason can say where reading stopped.
struct ReadMark {
    // Bytes handed to the reader so far, counting the one being read; reasons use it as their
    // offset.
    std::size_t consumed = 0;
    // The reader has asked for a byte past the end of the text.
    bool at_end = false;
};

// Hands the text to the JSON reader byte by byte and keeps the ReadMark up to date. The
// reader compares with the end iterator before each read, which is how `at_end` is seen.
class TrackingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackingIterator(const char* begin, const char* position, ReadMark* mark)
        : begin_(begin), position_(position), mark_(mark) {}

    // Each read records the offset just past the byte handed out, so reading the first byte sets
    // consumed to 1.
    reference operator*() const {
        mark_->consumed = static_cast<std::size_t>(position_ - begin_) + 1;
        return *position_;
    }
    TrackingIterator& operator++() {
        ++position_;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator before = *this;
        ++position_;
        return before;
    }
    // Equality is the reader's end check, so any comparison of equal positions marks the end as
    // reached; read and number_end rely on this.
    friend bool operator==(const TrackingIterator& a, const TrackingIterator& b) {
        const bool same = a.position_ == b.position_;
        if (same) {
            a.mark_->at_end = true;
        }
        return same;
    }

  private:
    const char* begin_;
    const char* position_;
    ReadMark* mark_;
};

// What the payload looked like, kept until the outer value has been read to its end.
struct PayloadRead {
    Value self;
    // Members of an object payload that name a field, in order; at most two per field, as a
    // second one is already a fault.
    struct Entry {
        Field field;
        Value value;
        std::size_t key_offset;
    };
    std::vector<Entry> entries;
    std::array<std::uint8_t, kFieldCount> entries_per_field{};
    // The first elements of an array payload, and how many it has.
    std::vector<Value> elements;
    std::size_t element_count = 0;
    std::size_t end_offset = 0;
};

// A SAX handler that checks a chrome message as it is read. Each callback returns false at
// the first fault, which ends the reading; `reason_` then holds the fault.
class CommandReader {
  public:
    explicit CommandReader(std::string_view text) : text_(text) {}

    tl::expected<IpcCommand, std::string> read() {
        // A byte order mark is refused outright, with offset 1.
        if (text_.starts_with(kByteOrderMark)) {
            fail("byte order mark before the value", 1);
        } else {
            const char* begin = text_.data();
            const TrackingIterator first(begin, begin, &mark_);
            const TrackingIterator last(begin, begin + text_.size(), &mark_);
            // The JSON reader takes a NUL byte for the end of the text; what follows one
            // after the value has not been read.
            if (Json::sax_parse(first, last, this) && !mark_.at_end) {
                fail("trailing characters", mark_.consumed);
            }
        }
        if (!reason_.empty()) {
            return tl::unexpected(std::move(reason_));
        }
        if (command_) {
            return std::move(*command_);
        }
        // Every path through the reader ends in a command or a reason; this keeps it so.
        return tl::unexpected("EOF while parsing a value" + position_text(text_, mark_.consumed));
    }

    // The JSON reader's SAX interface.
    bool null() { return on_value(Value{.kind = Kind::Null, .offset = mark_.consumed}); }
    bool boolean(bool b) {
        return on_value(Value{.kind = Kind::Boolean, .boolean = b, .offset = mark_.consumed});
    }
    bool number_integer(Json::number_integer_t n) {
        // Non-negative integers come through number_unsigned; "-0" is the exception.
        if (n >= 0) {
            return number_unsigned(static_cast<Json::number_unsigned_t>(n));
        }
        // A number's offset comes from number_end, because by now the reader has usually read one
        // byte past the number.
        return on_value(Value{.kind = Kind::Negative, .negative = n, .offset = number_end()});
    }
    bool number_unsigned(Json::number_unsigned_t n) {
        return on_value(Value{.kind = Kind::Unsigned, .unsigned_value = n, .offset = number_end()});
    }
    bool number_float(Json::number_float_t /*n*/, const Json::string_t& written) {
        return on_value(Value{.kind = Kind::Float, .text = written, .offset = number_end()});
    }
    bool string(Json::string_t& s) {
        return on_value(
            Value{.kind = Kind::String, .text = std::move(s), .offset = mark_.consumed});
    }
    // Binary values carry nothing a command uses and are accepted unseen.
    bool binary(Json::binary_t& /*b*/) { return true; }
    bool start_object(std::size_t /*size*/) { return open(Kind::Object); }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*size*/) { return open(Kind::Array); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name) {
        // Keys of the outer object set a member's role. Keys directly inside an object payload, at
        // depth 2, name the field the next value fills. Deeper keys are ignored.
        if (depth_ == 1 && form_ == Form::Object) {
            return on_outer_key(name);
        }
        if (depth_ == 2 && item_role_ == Role::Payload) {
            pending_field_ = field_from_name(name);
            // Kept so a duplicate field can be reported at its key rather than at its value.
            pending_key_offset_ = mark_.consumed;
        }
        return true;
    }
    bool parse_error(std::size_t position, const std::string& /*last_token*/,
                     const Json::exception& error) {
        // Once the outer value is complete, any error the reader finds lies in what follows it.
        if (outer_done_) {
            return fail("trailing characters", position);
        }
        // Empty or whitespace-only text gets the same reason as read's final fallback.
        if (form_ == Form::None && mark_.at_end &&
            text_.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            return fail("EOF while parsing a value", position);
        }
        return fail(reader_message(error.what()), position);
    }

  private:
    enum class Form : std::uint8_t { None, Object, Array };
    // What a member of the outer value stands for.
    enum class Role : std::uint8_t { Ignored, Command, Payload };

    bool fail(std::string_view what, std::size_t offset) {
        // Only the first fault is kept; later calls still return false, so reading stops.
        if (reason_.empty()) {
            reason_ = std::string(what) + position_text(text_, offset);
        }
        return false;
    }

    // A number is known to have ended only when the next byte was read, or the end reached.
    std::size_t number_end() const { return mark_.at_end ? mark_.consumed : mark_.consumed - 1; }

    bool open(Kind kind) {
        // The container is first reported as a value at the depth where it appears, before depth
        // rises, so a payload object is seen as an outer item before its members arrive at depth
        // 2.
        if (!on_value(Value{.kind = kind, .offset = mark_.consumed})) {
            return false;
        }
        if (++depth_ >= kMaxDepth) {
            return fail("recursion limit exceeded", mark_.consumed);
        }
        return true;
    }

    bool close() {
        --depth_;
        // Closing the payload container brings depth back to 1 and records its end for
        // missing-field and length reasons; closing the outer value brings it to 0 and runs
        // finish.
        if (depth_ == 1 && item_role_ == Role::Payload) {
            payload_.end_offset = mark_.consumed;
        }
        if (depth_ == 0) {
            return finish(mark_.consumed);
        }
        return true;
    }

    bool on_value(Value&& value) {
        // Depth 0 is the outer value itself, 1 its members or elements, and 2 the payload's
        // members or elements; anything deeper is accepted unseen.
        switch (depth_) {
            case 0:
                return on_root(value);
            case 1:
                return on_outer_item(std::move(value));
            case 2:
                if (item_role_ == Role::Payload) {
                    on_payload_item(std::move(value));
                }
                return true;
            default:
                return true;
        }
    }

    bool on_root(const Value& value) {
        if (value.kind == Kind::Object) {
            form_ = Form::Object;
            return true;
        }
        if (value.kind == Kind::Array) {
            form_ = Form::Array;
            return true;
        }
        // Any outer value other than an object or an array is refused at its own offset.
        return fail("invalid type: " + describe(value) + ", expected a command object",
                    value.offset);
    }

    bool on_outer_key(std::string_view name) {
        if (name == kCommandKey) {
            // A second command key fails at once. A second payload key is only counted and its
            // offset kept, because whether it matters depends on the command, which may come
            // later. Only the first payload member is used.
            if (command_members_++ > 0) {
                return fail("duplicate field `command`", mark_.consumed);
            }
            key_role_ = Role::Command;
        } else if (name == kPayloadKey) {
            if (++payload_members_ == 2) {
                second_payload_offset_ = mark_.consumed;
            }
            key_role_ = payload_members_ == 1 ? Role::Payload : Role::Ignored;
        } else {
            key_role_ = Role::Ignored;
        }
        return true;
    }

    bool on_outer_item(Value&& value) {
        if (form_ == Form::Object) {
            item_role_ = key_role_;
        } else {
            // Element 0 is always the command name. If it was refused, reading has stopped, so
            // kind_ is set for any later element. Commands without payload ignore all further
            // elements; a payload command takes element 1 and fails at a third.
            const std::size_t index = outer_elements_++;
            if (index == 0) {
                item_role_ = Role::Command;
            } else if (!kind_->has_payload()) {
                item_role_ = Role::Ignored;
            } else if (index == 1) {
                item_role_ = Role::Payload;
            } else {
                return fail("invalid length, expected 2 elements: `" + std::string(kind_->name) +
                                "` and its payload",
                            value.offset);
            }
        }
        switch (item_role_) {
            case Role::Command:
                return on_command_name(value);
            case Role::Payload:
                // The end of a scalar payload; for a container, close overwrites this with the
                // position after its closing bracket.
                payload_.end_offset = value.offset;
                payload_.self = std::move(value);
                return true;
            case Role::Ignored:
                return true;
        }
        return true;
    }

    bool on_command_name(const Value& value) {
        if (value.kind != Kind::String) {
            return fail("invalid type: " + describe(value) + ", expected a command name string",
                        value.offset);
        }
        // An unknown name fails with the full list of accepted names.
        kind_ = find_kind(value.text);
        if (kind_ == nullptr) {
            return fail("unknown variant `" + excerpt(value.text) + "`, expected one of " +
                            accepted_names_list(),
                        value.offset);
        }
        return true;
    }

    void on_payload_item(Value&& value) {
        // Elements of an array payload past kMaxPayloadFields are only counted, so the length
        // reason can give the real count.
        if (payload_.self.kind == Kind::Array) {
            if (payload_.elements.size() < kMaxPayloadFields) {
                payload_.elements.push_back(std::move(value));
            }
            ++payload_.element_count;
            return;
        }
        // In an object payload, values of unknown member names are dropped, and a third occurrence
        // of a field is not stored because the second one already fails.
        if (!pending_field_) {
            return;
        }
        auto& count = payload_.entries_per_field[static_cast<std::size_t>(*pending_field_)];
        if (count < 2) {
            ++count;
            payload_.entries.push_back({*pending_field_, std::move(value), pending_key_offset_});
        }
        // Each key names exactly one value, so the next member needs its own key.
        pending_field_.reset();
    }

    // The outer value has been read to its end: the payload is checked now.
    bool finish(std::size_t end) {
        // Payload checks wait until here because, in the object form, the command member may
        // follow the payload. kind_ is still null only when no command was seen: an object without
        // a command member, or an empty array.
        if (kind_ == nullptr) {
            return fail(form_ == Form::Object
                            ? "missing field `command`"
                            : "invalid length 0, expected an array with the command name first",
                        end);
        }
        FieldValues values;
        if (kind_->has_payload()) {
            // Presence and uniqueness of the payload matter only for commands that have one; for
            // the others a missing or repeated payload is accepted.
            if (form_ == Form::Object && payload_members_ == 0) {
                return fail("missing field `payload`", end);
            }
            if (form_ == Form::Object && payload_members_ > 1) {
                return fail("duplicate field `payload`", second_payload_offset_);
            }
            if (form_ == Form::Array && outer_elements_ < 2) {
                return fail("invalid length 1, expected 2 elements: `" + std::string(kind_->name) +
                                "` and its payload",
                            end);
            }
            if (!check_payload(kind_->shape, values)) {
                return false;
            }
        }
        // For a command without payload, values is still all defaults and build ignores it.
        command_ = kind_->build(std::move(values));
        // From here on, any error the reader reports is treated as trailing characters.
        outer_done_ = true;
        return true;
    }

    bool check_payload(const PayloadShape& shape, FieldValues& values) {
        const auto belongs = [&shape](Field f) {
            return std::find(shape.fields.begin(), shape.fields.end(), f) != shape.fields.end();
        };
        switch (payload_.self.kind) {
            // Fields are taken in the order they appear, skipping names outside the shape, so the
            // first bad or duplicate field in the text is the one reported. Missing fields are
            // then reported in shape order at the payload's end.
            case Kind::Object: {
                std::array<bool, kFieldCount> seen{};
                for (auto& entry : payload_.entries) {
                    if (!belongs(entry.field)) {
                        continue;
                    }
                    auto& was_seen = seen[static_cast<std::size_t>(entry.field)];
                    if (was_seen) {
                        return fail(
                            "duplicate field `" + std::string(field_name(entry.field)) + "`",
                            entry.key_offset);
                    }
                    was_seen = true;
                    if (!take_field(entry.field, entry.value, values)) {
                        return false;
                    }
                }
                for (const Field f : shape.fields) {
                    if (!seen[static_cast<std::size_t>(f)]) {
                        return fail("missing field `" + std::string(field_name(f)) + "`",
                                    payload_.end_offset);
                    }
                }
                return true;
            }
            case Kind::Array: {
                const std::size_t wanted = shape.fields.size();
                const std::size_t present = std::min(wanted, payload_.elements.size());
                // Elements are checked in shape order before the length, so a wrong-typed element
                // is reported ahead of a wrong count.
                for (std::size_t i = 0; i < present; ++i) {
                    if (!take_field(shape.fields[i], payload_.elements[i], values)) {
                        return false;
                    }
                }
                // Example: a Navigate payload of two valid elements fails here with "invalid
                // length 2", expecting an array of 3 elements.
                if (payload_.element_count != wanted) {
                    return fail("invalid length " + std::to_string(payload_.element_count) +
                                    ", expected `" + std::string(shape.record) +
                                    "` as an array of " + std::to_string(wanted) + " elements",
                                payload_.end_offset);
                }
                return true;
            }
            default:
                // A scalar or null payload is refused at its own offset.
                return fail("invalid type: " + describe(payload_.self) + ", expected `" +
                                std::string(shape.record) + "` object",
                            payload_.self.offset);
        }
    }

    bool take_field(Field field, Value& value, FieldValues& values) {
        const std::string in_field = " (field `" + std::string(field_name(field)) + "`)";
        // Only an unsigned integer up to the TabId maximum is accepted. Integers outside that
        // range, whether negative or too large for 64 bits, get "invalid value", and anything else
        // gets "invalid type". Example: -1 gives "invalid value: integer `-1`", and 1.5 gives
        // "invalid type: floating point `1.5`".
        if (field == Field::TabId) {
            const bool integer = value.kind == Kind::Unsigned || value.kind == Kind::Negative ||
                                 (value.kind == Kind::Float && written_as_integer(value.text));
            if (value.kind == Kind::Unsigned &&
                value.unsigned_value <= std::numeric_limits<TabId>::max()) {
                values.tab_id = static_cast<TabId>(value.unsigned_value);
                return true;
            }
            return fail(std::string(integer ? "invalid value: " : "invalid type: ") +
                            describe(value) + ", expected " + std::string(kTabIdExpectation) +
                            in_field,
                        value.offset);
        }
        // Every other field must be a string; its text is moved into values.
        if (value.kind != Kind::String) {
            return fail("invalid type: " + describe(value) + ", expected a string" + in_field,
                        value.offset);
        }
        switch (field) {
            case Field::Url:
                values.url = std::move(value.text);
                break;
            case Field::Title:
                values.title = std::move(value.text);
                break;
            case Field::Mode:
                values.mode = std::move(value.text);
                break;
            case Field::TabId:
                break;
        }
        return true;
    }

    std::string_view text_;
    ReadMark mark_;
    std::string reason_;
    std::optional<IpcCommand> command_;

    // The number of containers open; 0 before the outer value starts and again after it closes.
    std::size_t depth_ = 0;
    Form form_ = Form::None;
    bool outer_done_ = false;

    // The outer value's members (object form) or elements (array form).
    std::size_t command_members_ = 0;
    std::size_t payload_members_ = 0;
    std::size_t second_payload_offset_ = 0;
    std::size_t outer_elements_ = 0;
    Role key_role_ = Role::Ignored;
    // key_role_ is set by an outer key and copied here when its value arrives; it then stays while
    // that value's contents are read.
    Role item_role_ = Role::Ignored;
    const CommandKind* kind_ = nullptr;

    PayloadRead payload_;
    std::optional<Field> pending_field_;
    std::size_t pending_key_offset_ = 0;
};

// ---- Writing ----------------------------------------------------------------------------

std::string tab_id_member(TabId tab) {
    // Tab numbers are written as bare digits and the other fields as JSON string literals.
    return '"' + std::string(field_name(Field::TabId)) + "\":" + std::to_string(tab);
}

std::string text_member(Field field, std::string_view text) {
    return '"' + std::string(field_name(field)) + "\":" + json_string_literal(text);
}

std::string payload_members(const NavigatePayload& p) {
    return tab_id_member(p.tab_id) + ',' + text_member(Field::Url, p.url) + ',' +
           text_member(Field::Title, p.title);
}
std::string payload_members(const SwitchTabPayload& p) {
    return tab_id_member(p.tab_id);
}
std::string payload_members(const CloseTabPayload& p) {
    return tab_id_member(p.tab_id);
}
std::string payload_members(const AppModePayload& p) {
    return text_member(Field::Mode, p.mode);
}

}  // namespace

std::span<const std::string_view> command_names() {
    return kNames;
}

std::string_view command_name(const IpcCommand& command) {
    return kNames[command.index()];
}

tl::expected<IpcCommand, std::string> parse_command(std::string_view text) {
    return CommandReader(text).read();
}

std::string write_command(const IpcCommand& command) {
    // Writes the object form, command first and then, for a command with a payload, the payload as
    // an object in field order, with no whitespace.
    return std::visit(
        [](const auto& c) {
            using Command = std::decay_t<decltype(c)>;
            std::string out =
                "{\"" + std::string(kCommandKey) + "\":" + json_string_literal(Command::kName);
            if constexpr (requires { c.payload; }) {
                out += ",\"" + std::string(kPayloadKey) + "\":{" + payload_members(c.payload) + '}';
            }
            out += '}';
            return out;
        },
        command);
}

}  // namespace zarvon::app
