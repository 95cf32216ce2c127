// The command-line habits the programs share: CLI11 reads argv[1..]; --help and --version end
// the run with their text on standard output and code 0; a mistake ends it with words on
// standard error and code 2, before anything is touched.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/exit_codes.h"

namespace ketra::cli {

// A run that ends with its command line: help, version or a refusal.
struct Ending {
  int exitCode = kExitOk;
  std::string out;
  std::string err;
};

// What a command line asks for: run with `options`, or print `out` and `err` and exit with
// `exitCode`.
template <class Options>
struct CommandLine {
  CommandLine() = default;
  // So that a parser can `return Refuse(...)` whatever its options.
  CommandLine(Ending ending)  // NOLINT(google-explicit-constructor)
      : exitCode(ending.exitCode), out(std::move(ending.out)), err(std::move(ending.err)) {}

  bool run = false;
  Options options;
  int exitCode = kExitOk;
  std::string out;
  std::string err;
};

// "PROGRAM: PROBLEM" and where to read about the options, with code 2.
Ending Refuse(std::string_view program, std::string_view problem);

// The programs' common look: the footer after the options, their column width.
void Dress(CLI::App& app, const char* footer);

// --version: "PROGRAM VERSION", the program named as the app is.
void AddVersionFlag(CLI::App& app);

// Parses argv[1..]; the ending when --help, --version or a mistake ends the run.
std::optional<Ending> Parse(CLI::App& app, int argc, const char* const* argv);

}  // namespace ketra::cli
