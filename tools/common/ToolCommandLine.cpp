/*
 * Turns CLI11's exceptions into an exit status, or none when parsing succeeds. The argv overload
 * drops the program name, calls the vector overload, which prints nothing itself, and prints the
 * message that comes back.
 */
#include "ToolCommandLine.h"

#include <algorithm>
#include <cstdio>

namespace ToolCommandLine {

namespace {

std::string ErrorText(const CLI::App& app, const CLI::ParseError& error) {
    return app.get_name() + ": " + error.what() + "\n" + app.help();
}

}  // namespace

CLI::Validator Decimal(bool allowMinus) {
    return CLI::Validator(
        [allowMinus](std::string& text) -> std::string {
            // With a lone "-" start equals the size, so it is rejected like empty text; the
            // subtraction further down thus has a digit to work on.
            const std::size_t start = allowMinus && !text.empty() && text[0] == '-' ? 1 : 0;
            if (text.size() == start || text.find_first_not_of("0123456789", start) != std::string::npos) {
                return "\"" + text + "\" is not a whole decimal number";
            }
            // For "-000" the search finds nothing and min falls back to the last digit, giving
            // "-0"; "-007" becomes "-7".
            const std::size_t firstDigit = std::min(text.find_first_not_of('0', start), text.size() - 1);
            text = text.substr(0, start) + text.substr(firstDigit);
            if (text == "-0") {
                text = "0";
            }
            return {};
        },
        // No description: the option's type name already says INT or UINT.
        "");
}

std::optional<int> Parse(CLI::App& app, std::vector<std::string> args, std::string* message) {
    // CLI11 takes a vector with the last argument first.
    std::reverse(args.begin(), args.end());
    // CallForHelp is itself a ParseError, so its handler must stay first, or --help would end with
    // kUsageError.
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        *message = app.help();
        return 0;
    } catch (const CLI::ParseError& error) {
        *message = ErrorText(app, error);
        return kUsageError;
    }
    return std::nullopt;
}

std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv) {
    // With argc 0 the min gives an empty range instead of one that starts past its end.
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    std::string message;
    auto status = Parse(app, std::move(args), &message);
    if (status) {
        std::fputs(message.c_str(), *status == 0 ? stdout : stderr);
    }
    return status;
}

}  // namespace ToolCommandLine
