/*
 * Parses one flat JSON object strictly by driving nlohmann's SAX parser with an ObjectReader. The
 * reader tracks the nesting depth and the listed member whose value comes next. It also records
 * which listed members and which top-level keys have been seen. Values at depth 1 are stored
 * straight into the caller's string or bool targets. The first error text is kept and halts the
 * parse by returning false. finish then checks the required members.
 */
#include "updater/json_object_reader.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace zarvon::updater {
namespace {

using Json = nlohmann::json;

// Only the top level is kept; nested values are counted through without being stored, so
// deep or large ignored members cost no memory beyond the parser's own bit stack.
class ObjectReader final : public nlohmann::json_sax<Json> {
  public:
    // seen_ is indexed like members_.
    explicit ObjectReader(std::span<const JsonMember> members)
        : members_(members), seen_(members.size(), false) {}

    std::string error;

    // Called only after a successful parse; the first required member not seen produces the error.
    tl::expected<void, std::string> finish() {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (members_[i].required && !seen_[i]) {
                return tl::unexpected("missing member \"" + std::string(members_[i].name) + "\"");
            }
        }
        return {};
    }

    bool null() override { return scalar("null"); }
    bool boolean(bool value) override {
        // Stores the value only for a listed boolean member at the top level; every other case
        // goes to scalar.
        if (depth_ == 1 && current_ != nullptr && current_->flag != nullptr) {
            *current_->flag = value;
            return true;
        }
        return scalar("boolean");
    }
    bool number_integer(number_integer_t) override { return scalar("number"); }
    bool number_unsigned(number_unsigned_t) override { return scalar("number"); }
    bool number_float(number_float_t, const string_t&) override { return scalar("number"); }
    // Moves the parsed string into the caller's target instead of copying it.
    bool string(string_t& value) override {
        if (depth_ == 1 && current_ != nullptr && current_->text != nullptr) {
            *current_->text = std::move(value);
            return true;
        }
        return scalar("string");
    }
    bool binary(binary_t&) override { return scalar("binary"); }

    bool start_object(std::size_t) override { return open("object"); }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override { return open("array"); }
    bool end_array() override {
        --depth_;
        return true;
    }

    // Keys inside nested values are ignored; only top-level names are checked and matched.
    bool key(string_t& name) override {
        if (depth_ != 1) {
            return true;
        }
        // Every top-level name is remembered, listed or not, so a repeated unlisted name is an
        // error too.
        if (!keys_.insert(name).second) {
            return fail("duplicate member \"" + name + "\"");
        }
        // An unlisted key leaves current_ null, so its value is skipped whatever its type.
        current_ = nullptr;
        // If a name appears twice in the list, both entries are marked seen and the later one
        // receives the value.
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (members_[i].name == name) {
                current_ = &members_[i];
                seen_[i] = true;
            }
        }
        return true;
    }

    // Malformed text, including anything after the object other than white space, ends up here
    // with the parser's own message.
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        return fail(ex.what());
    }

  private:
    bool fail(std::string text) {
        error = std::move(text);
        return false;
    }

    // A value that is not what a listed member wants (or not an object at the top).
    bool scalar(const char* kind) {
        if (depth_ == 0) {
            return fail(std::string("invalid type: ") + kind + ", expected an object");
        }
        if (depth_ == 1 && current_ != nullptr) {
            return wrong_type(kind);
        }
        return true;
    }

    // Containers under unlisted keys raise the depth and are walked without storing anything; a
    // top-level array, or a container given to a listed member, fails.
    bool open(const char* kind) {
        if (depth_ == 0 && std::string_view(kind) != "object") {
            return fail(std::string("invalid type: ") + kind + ", expected an object");
        }
        if (depth_ == 1 && current_ != nullptr) {
            return wrong_type(kind);
        }
        ++depth_;
        return true;
    }

    bool wrong_type(const char* kind) {
        // The expected type is derived from which target pointer the member has set.
        const char* wanted = current_->text != nullptr ? "a string" : "a boolean";
        return fail(std::string("invalid type: ") + kind + ", expected " + wanted +
                    " for member \"" + std::string(current_->name) + "\"");
    }

    std::span<const JsonMember> members_;
    std::vector<bool> seen_;
    std::set<std::string> keys_;
    const JsonMember* current_ = nullptr;
    // 0 outside the top object, 1 while reading its members, and higher inside nested values.
    std::uint64_t depth_ = 0;
};

}  // namespace

tl::expected<void, std::string> read_json_object(std::string_view json,
                                                 std::span<const JsonMember> members) {
    ObjectReader reader(members);
    // sax_parse returns false as soon as a handler returns false, and error then holds that
    // handler's text.
    if (!Json::sax_parse(json.begin(), json.end(), &reader)) {
        return tl::unexpected(reader.error);
    }
    return reader.finish();
}

}  // namespace zarvon::updater
