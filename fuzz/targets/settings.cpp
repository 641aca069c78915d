// The settings file loader and the configuration resource decoder: the input is the settings
// file, then (a second part) the resource file.

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzImages.h"
#include "fuzz/FuzzInput.h"
#include "vistrel/files/FileUtil.h"
#include "vistrel/platform/Directories.h"
#include "vistrel/platform/SettingsStore.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Everything the library keeps goes to a folder of this run.
  const fs::path home =
      fs::temp_directory_path() / ("vistrel-fuzz-settings-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("VISTREL_HOME", home.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return -1;
  vistrel::fuzz::quiet();
  const auto p = vistrel::fuzz::parts(data, size, 2);
  const fs::path settings = vistrel::platform::Directories::base() / "fuzz-settings.json";
  {
    std::ofstream out(settings, std::ios::binary | std::ios::trunc);
    out << p[0];
  }
  vistrel::platform::SettingsStore store(settings);
  (void)store.value("blue_kite_user_a");
  (void)store.text("a");
  store.set("a", nlohmann::json::array({1, "two"}));
  (void)store.value("a");
  store.remove("a");
  fs::create_directories(vistrel::platform::Directories::resources());
  {
    std::ofstream out(vistrel::platform::Directories::resources() / "system_config.json",
                      std::ios::binary | std::ios::trunc);
    out << p[1];
  }
  (void)vistrel::files::FileUtil::getMainColorFromSystemJson();
  (void)vistrel::files::FileUtil::getAgentPort();
  (void)vistrel::files::FileUtil::getValueFromSystemJson(p[0].substr(0, 16));
  return 0;
}
