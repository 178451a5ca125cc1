/*
 * Runs the launcher on a file-local record that launcher_b_record() builds at compile time.
 */
#include "launcher/deliverables.h"
#include "launcher/launcher.h"

namespace launcher {

static constinit LaunchRecord record = launcher_b_record();

void trigger(runtime::Services& rt) { Launcher(rt, record).run(); }

}  // namespace launcher
