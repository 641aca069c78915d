#pragma once

#include <ostream>
#include <string>

namespace vistrel::cli {

/// Runs the bundled scenario `demo.jsonl` of `examplesDir` (one request a line, with a "say"
/// member telling what it asks and an "answer" hint telling how to read its result) and prints
/// what each step asked, found and how long it took; then, when Chromium and its WebDriver
/// server are installed, the live scenario `live.jsonl` on a page of `examplesDir`; then a
/// summary. With `reportDir`, writes the run as an HTML report there. Answers the exit status.
int runDemo(const std::string& examplesDir, std::ostream& out, const std::string& reportDir = {});

}  // namespace vistrel::cli
