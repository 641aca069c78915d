#pragma once

// The device classes as handles: one naming for the devices' own operations and the script
// layer's.

#include "cli/Binding.h"
#include "vistrel/screens/DesktopDevice.h"
#include "vistrel/screens/WebDriverDevice.h"

namespace vistrel::cli {

template <>
struct HandleClass<screens::WebDriverDevice> {
  static constexpr const char* name = "WebDriverDevice";
};
template <>
struct HandleClass<screens::DesktopDevice> {
  static constexpr const char* name = "DesktopDevice";
};

}  // namespace vistrel::cli
