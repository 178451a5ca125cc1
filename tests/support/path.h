#pragma once
// PATH values that name directories of a folder made by the test.

#include <string>

namespace testing_support {

// `pattern` with each "@" replaced by `folder`, e.g. "@/bin:/usr/bin".
std::string path_with_folder(const std::string& pattern, const std::string& folder);

}  // namespace testing_support
