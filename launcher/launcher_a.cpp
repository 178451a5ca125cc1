/*
 * Starts the launcher on a compile-time record tagged OAK for application ZIZERAZ.
 */
#include "launcher/launcher.h"

namespace launcher {

constinit LaunchRecord record_a = make_record("OAK", "ZIZERAZ");

void trigger(runtime::Services& rt) { Launcher(rt, record_a).run(); }

}  // namespace launcher
