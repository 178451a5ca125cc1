/*
 * Fits text to a width with one resize: at 2, "A" becomes "A " and "ABC" becomes "AB".
 */
#include "tests/support/fields.h"

namespace testing_support {

std::string pad(const std::string& text, size_t width) {
    std::string out = text;
    out.resize(width, ' ');
    return out;
}

}  // namespace testing_support
