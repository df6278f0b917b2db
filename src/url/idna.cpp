#include "url/idna.h"

#include <unicode/uidna.h>

#include <climits>

namespace zarvon::url {
namespace {

// Errors that the URL Standard's flags do not count: hyphen placement (CheckHyphens off)
// and label or name lengths (VerifyDnsLength off).
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// ICU's UTS #46 object is immutable once opened and safe to share between threads.
class Uts46 {
  public:
    Uts46() {
        UErrorCode status = U_ZERO_ERROR;
        idna_ =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        if (U_FAILURE(status)) {
            idna_ = nullptr;
        }
    }
    ~Uts46() {
        if (idna_ != nullptr) {
            uidna_close(idna_);
        }
    }
    Uts46(const Uts46&) = delete;
    Uts46& operator=(const Uts46&) = delete;

    const UIDNA* get() const { return idna_; }

  private:
    UIDNA* idna_ = nullptr;
};

const UIDNA* uts46() {
    static const Uts46 instance;
    return instance.get();
}

// One ICU call into `out`, sized to `capacity`; the status tells whether it was big enough.
int32_t to_ascii(const UIDNA* idna, std::string_view domain, std::string& out, UIDNAInfo& info,
                 UErrorCode& status) {
    return uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                  out.data(), static_cast<int32_t>(out.size()), &info, &status);
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
    const UIDNA* idna = uts46();
    if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
        return std::nullopt;
    }
    std::string out(domain.size() + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = to_ascii(idna, domain, out, info, status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length), '\0');
        info = UIDNA_INFO_INITIALIZER;
        status = U_ZERO_ERROR;
        length = to_ascii(idna, domain, out, info, status);
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace zarvon::url
