/*
 * Expands the pattern in a single pass, so an '@' within the folder's own name is not expanded
 * again.
 */
#include "tests/support/path.h"

namespace testing_support {

std::string path_with_folder(const std::string& pattern, const std::string& folder) {
    std::string path;
    for (const char c : pattern) {
        if (c == '@') {
            path += folder;
        } else {
            path += c;
        }
    }
    return path;
}

}  // namespace testing_support
