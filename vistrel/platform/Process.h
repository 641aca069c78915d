#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vistrel::platform {

/// Runs a program found on PATH with the arguments as a list (no shell ever reads them), feeding
/// `input` to its standard input; its standard output, or absent when it cannot be started or
/// exits with a failure.
std::optional<std::string> runProgram(const std::vector<std::string>& argv,
                                      const std::string& input = {});

/// Runs a program as runProgram does, its standard output discarded (for programs that stay on
/// in the background, such as a clipboard owner); whether it exited with success.
bool runProgramQuietly(const std::vector<std::string>& argv, const std::string& input = {});

/// Whether a program of that name is on PATH.
bool onPath(const std::string& program);

/// Starts a program in the background (argument list, no shell; its output discarded) in a
/// process group of its own: its process id, or absent when it cannot be started.
std::optional<int> startProgram(const std::vector<std::string>& argv);
/// Starts a program (argument list, no shell) with nothing on its standard input and its standard
/// output and standard error written to the files (made or truncated): its process id, or absent
/// when it cannot be started.
std::optional<int> startProgramWithOutput(const std::vector<std::string>& argv,
                                          const std::string& outputFile,
                                          const std::string& errorFile);
/// Whether a program started with startProgramWithOutput has ended: its exit status (128 plus the
/// signal's number when a signal ended it), or absent while it runs. Waits for the end when
/// `wait` is true.
std::optional<int> programEnded(int processId, bool wait);
/// The path of the running program's own executable.
std::string ownExecutable();

/// Stops a program started so and everything it started: asks them to end, then ends them, and
/// waits for the program.
void stopProgram(int processId);

}  // namespace vistrel::platform
