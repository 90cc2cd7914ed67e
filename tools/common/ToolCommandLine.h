#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

// The command-line conventions of the level tools: CLI11 parses; `--help` prints the
// help on standard output (exit status 0); a bad number, an unknown option or a
// missing argument prints "<tool>: <problem>" and the usage on standard error
// (exit status 2).
namespace ToolCommandLine {

inline constexpr int kUsageError = 2;

// A check for integer options: decimal digits (with an optional leading minus when
// allowed), leading zeros dropped. CLI11 alone reads "010" as octal and "0x10" as hex,
// and takes "-1" for an unsigned option as its largest value.
[[nodiscard]] CLI::Validator Decimal(bool allowMinus = true);

// Parses argv. Returns none when the tool should go on, else the exit status to end
// with (the help or the error has been printed).
[[nodiscard]] std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv);

// The same over arguments without the program name, for tools that run in-process in
// tests: the help or the error text goes to *message instead of being printed.
[[nodiscard]] std::optional<int> Parse(CLI::App& app, std::vector<std::string> args, std::string* message);

}  // namespace ToolCommandLine
