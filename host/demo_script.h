// The demo's script (examples/demo.vhs), built into the host.
#pragma once

namespace vorlan::host {

extern const char kDemoScript[];

}  // namespace vorlan::host
