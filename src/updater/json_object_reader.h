// A strict reader for the updater's small flat JSON objects. Pure; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

namespace zarvon::updater {

// One member the caller cares about. Exactly one of `text` and `flag` is set; the member's
// JSON type must be string or boolean accordingly (null is a wrong type, not absence).
struct JsonMember {
    std::string_view name;
    bool required = false;
    std::string* text = nullptr;
    bool* flag = nullptr;
};

// Reads `json` as one object followed only by white space. Members not listed are skipped
// whatever they hold; a member name given twice, a listed member of the wrong type and a
// missing required member are errors. The error text is the reader's own.
tl::expected<void, std::string> read_json_object(std::string_view json,
                                                 std::span<const JsonMember> members);

}  // namespace zarvon::updater
