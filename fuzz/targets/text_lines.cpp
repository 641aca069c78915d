// Line operations on files: the file holds the first part; the delimiter, the grep pattern and a
// line to delete are the others. Reads with small chunks, greps plain, case-insensitive and as a
// pattern, reads, appends and deletes lines.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzImages.h"
#include "fuzz/FuzzInput.h"
#include "vistrel/files/FileUtils.h"
#include "vistrel/files/TextFile.h"

namespace fs = std::filesystem;
using namespace vistrel::files;

namespace {

const fs::path& scratch() {
  static const fs::path file = [] {
    const fs::path dir =
        fs::temp_directory_path() / ("vistrel-fuzz-lines-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / "lines.txt";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return -1;
  vistrel::fuzz::quiet();
  const auto p = vistrel::fuzz::parts(data, size, 4);
  const std::string path = scratch().string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << p[0];
  }
  for (const Encoding encoding : {Encoding::utf8, Encoding::ascii}) {
    try {
      TextFileStreamReader reader(path, p[1], encoding, 7);
      for (int i = 0; i < 10000 && reader.nextLine(); ++i) {
      }
      reader.rewind();
      (void)reader.nextLine();
    } catch (const std::exception&) {
      // An unusable delimiter or file: the constructor's documented failures.
    }
  }
  const TextFile file(path);
  (void)file.grep(p[2]);
  (void)file.grep(p[2], false, {true, false});
  (void)file.grep(p[2], true, {false, true});
  (void)FileUtils::readLineEx(path, static_cast<std::int64_t>(p[3].size()));
  (void)FileUtils::appendLineEx(path, p[2]);
  (void)FileUtils::deleteLineEx(path, static_cast<std::int64_t>(p[3].size()) - 1, p[3]);
  return 0;
}
