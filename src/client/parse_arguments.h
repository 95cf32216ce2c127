// The command-line habits the programs share: CLI11 reads argv[1..]; --help and --version end
// the run with their text on standard output and code 0; a mistake ends it through the
// program's own `refuse` (its words and code 2).
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ketra::client {

// The finished outcome when parsing ends the run; nothing when the options are ready to check.
// `CommandLine` has `out`; `refuse(problem)` makes the refusal.
template <class CommandLine, class Refuse>
std::optional<CommandLine> ParseArguments(CLI::App& app, int argc, const char* const* argv, Refuse refuse) {
  std::vector<std::string> args;
  for (int i = argc - 1; i > 0; --i) args.emplace_back(argv[i]);  // CLI11 wants them reversed
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    CommandLine c;
    c.out = app.help();
    return c;
  } catch (const CLI::CallForVersion& e) {
    CommandLine c;
    c.out = std::string(e.what()) + "\n";
    return c;
  } catch (const CLI::ParseError& e) {
    return refuse(e.what());
  }
  return std::nullopt;
}

}  // namespace ketra::client
