#pragma once
// The built-in settings of the two deliverables: the only thing in which
// launcher-a and launcher-b differ.

#include "launcher/record.h"

namespace launcher {

constexpr LaunchRecord launcher_a_record() { return make_record("OAK", "ZIZERAZ"); }
constexpr LaunchRecord launcher_b_record() { return make_record("LARKSPUR", "LARKSPUR"); }

}  // namespace launcher
