// Targets: what to look for on a frame, found, waited for and tapped on devices.

#include "cli/Binding.h"

namespace vistrel::cli {

std::vector<Operation> scriptOperations() { return {}; }

}  // namespace vistrel::cli
