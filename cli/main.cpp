// The vistrel command: the host of the library on this platform.
//   vistrel serve | run FILE... [--parallel N] | call OP [ARG ...] | demo | --help | OP --help

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/Demo.h"
#include "cli/HelpTopics.h"
#include "cli/Host.h"
#include "cli/Operations.h"
#include "cli/ScenarioRuns.h"
#include "vistrel/platform/BackgroundTasks.h"
#include "vistrel/platform/Console.h"
#include "vistrel/platform/Memory.h"
#include "vistrel/platform/Process.h"

#ifndef VISTREL_EXAMPLES_DIR
#define VISTREL_EXAMPLES_DIR "examples"
#endif

namespace {

using namespace vistrel::cli;

void printOperation(const Operation& op, std::ostream& out) {
  out << "  " << op.name << '(';
  for (std::size_t i = 0; i < op.params.size(); ++i) {
    out << (i ? ", " : "") << op.params[i].name << ": " << kindName(op.params[i].kind);
  }
  out << ")\n      " << op.summary << '\n';
}

void printOperations(std::ostream& out) {
  out << "\nOperations (request {\"op\": NAME, \"args\": [...]}; vistrel OP --help for one):\n";
  for (const auto& [name, op] : operations()) printOperation(op, out);
  out << "\nMore: vistrel --help orders | selectors | targets\n";
}

// Library notices go to standard error so that standard output carries only responses.
void quietStandardOutput() {
  vistrel::platform::setOutSink([](std::string_view line) {
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cerr << '\n';
  });
}

}  // namespace

namespace {

int runCommand(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--help" && !helpTopic(argv[2]).empty()) {
    std::cout << helpTopic(argv[2]);
    return 0;
  }
  if (argc == 3 && std::string_view(argv[2]) == "--help") {
    const auto [first, last] = operations().equal_range(std::string_view(argv[1]));
    if (first != last) {
      for (auto it = first; it != last; ++it) printOperation(it->second, std::cout);
      if (const auto topic = topicOf(argv[1]); !topic.empty()) {
        std::cout << '\n' << helpTopic(topic);
      }
      return 0;
    }
  }

  CLI::App app{"vistrel: screen-automation engine host"};
  app.require_subcommand(1);
  app.footer([] {
    std::ostringstream out;
    printOperations(out);
    return out.str();
  });

  auto* serve = app.add_subcommand("serve", "answer JSON request lines from standard input");
  std::vector<std::string> runFiles;
  auto* run = app.add_subcommand(
      "run",
      "answer the JSON request lines of FILE (- for stdin); several files: each in an "
      "engine of its own");
  run->add_option("FILE", runFiles)->required();
  int parallel = 0;
  run->add_option("--parallel", parallel, "run up to N files at a time, each in its own engine")
      ->check(CLI::Range(1, 256));
  std::vector<std::string> sets;
  run->add_option("--set", sets,
                  "NAME=VALUE: keep VALUE under NAME for ${NAME} before the first "
                  "request (repeatable)");
  std::string callOp;
  std::vector<std::string> callArgs;
  auto* call = app.add_subcommand("call", "one request: OP and its arguments (@PATH for a file)");
  call->add_option("OP", callOp)->required();
  call->add_option("ARG", callArgs);
  call->allow_extras(false);
  call->prefix_command(false);
  // The examples: $VISTREL_EXAMPLES, else those installed beside the command
  // (PREFIX/share/vistrel/examples), else those of the source tree it was built from.
  std::string examples = VISTREL_EXAMPLES_DIR;
  if (const char* env = std::getenv("VISTREL_EXAMPLES")) {
    examples = env;
  } else {
    const auto installed = std::filesystem::path(vistrel::platform::ownExecutable()).parent_path() /
                           ".." / "share" / "vistrel" / "examples";
    std::error_code error;
    if (std::filesystem::is_directory(installed, error))
      examples = installed.lexically_normal().string();
  }
  std::string reportDir;
  run->add_option("--report", reportDir, "write the run as an HTML report into DIR");
  auto* demo = app.add_subcommand("demo", "run the bundled scenario in examples/");
  demo->add_option("--examples", examples, "the examples directory");
  demo->add_option("--report", reportDir, "write the run as an HTML report into DIR");

  CLI11_PARSE(app, argc, argv);

  if (serve->parsed()) {
    quietStandardOutput();
    Host().serve(std::cin, std::cout);
    return 0;
  }
  if (run->parsed()) {
    quietStandardOutput();
    ScenarioOptions options{.parallel = std::max(parallel, 1), .reportDir = reportDir, .kept = {}};
    for (const auto& set : sets) {
      const auto equals = set.find('=');
      if (equals == std::string::npos || equals == 0) {
        std::cerr << "vistrel run: --set " << set << " is no NAME=VALUE\n";
        return 2;
      }
      options.kept[set.substr(0, equals)] = set.substr(equals + 1);
    }
    if (runFiles.size() > 1 || parallel > 0) {
      if (std::find(runFiles.begin(), runFiles.end(), "-") != runFiles.end()) {
        std::cerr << "vistrel run: standard input (-) is read by one engine alone\n";
        return 2;
      }
      return runScenarios(runFiles, options, std::cout, std::cerr);
    }
    const std::string& runFile = runFiles.front();
    std::unique_ptr<vistrel::script::Report> report;
    Host host;
    for (const auto& [name, value] : options.kept) host.keep(name, value);
    if (!reportDir.empty()) {
      report = std::make_unique<vistrel::script::Report>(reportDir, "vistrel run " + runFile);
      host.setReport(report.get());
    }
    if (runFile == "-") {
      host.serve(std::cin, std::cout);
    } else {
      std::ifstream in(runFile);
      if (!in) {
        std::cerr << "vistrel run: cannot read " << runFile << '\n';
        return 1;
      }
      host.serve(in, std::cout);
    }
    if (report) {
      if (!report->write()) {
        std::cerr << "vistrel run: cannot write the report into " << reportDir << '\n';
        return 1;
      }
      std::cerr << "vistrel run: report written to " << report->page().string() << '\n';
    }
    return host.errors() ? 1 : 0;
  }
  if (call->parsed()) {
    const Operation* found = findOperation(callOp, callArgs.size());
    if (!found) {
      std::cout << dumpLine({{"error", "unknown operation: " + callOp}}) << '\n';
      return 1;
    }
    quietStandardOutput();
    Host host;
    const auto response = host.handleRequest(callRequest(*found, callArgs));
    std::cout << dumpLine(response) << '\n';
    return response.contains("error") ? 1 : 0;
  }
  if (demo->parsed()) {
    quietStandardOutput();
    return runDemo(examples, std::cout, reportDir);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vistrel::platform::keepFreedImageMemory();
  const int status = runCommand(argc, argv);
  // Work the requests started (album saves, URL opening) ends before the process does.
  vistrel::platform::BackgroundTasks::waitAll();
  return status;
}
