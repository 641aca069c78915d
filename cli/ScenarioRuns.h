#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace vistrel::cli {

/// How `vistrel run FILE... --parallel N` runs its scenarios.
struct ScenarioOptions {
  int parallel = 1;       // engines at a time
  std::string reportDir;  // one report for all (a folder per scenario inside), or none
  std::map<std::string, std::string> kept;  // texts kept under names before the first request
};

/// Runs each scenario file in an engine of its own (a `vistrel run` process: the engine's stores
/// are per process, and a scenario that brings its engine down takes no other with it), at most
/// `parallel` at a time. Standard output carries every scenario's response lines, scenario after
/// scenario in the order given, each as soon as it and the ones before it have ended; standard
/// error carries their notices, each line headed by its file. The exit status: 1 when any
/// scenario had an error (or its engine did not end normally), 0 otherwise.
int runScenarios(const std::vector<std::string>& files, const ScenarioOptions& options,
                 std::ostream& out, std::ostream& err);

}  // namespace vistrel::cli
