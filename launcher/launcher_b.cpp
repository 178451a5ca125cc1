#include "launcher/launcher.h"

namespace launcher {

constinit LaunchRecord record_b = make_record("LARKSPUR", "LARKSPUR");

void trigger(runtime::Services& rt) { Launcher(rt, record_b).run(); }

}  // namespace launcher
