// board-sim LEVEL_FILE [--mode classic|tournament] [--hints N] [--seed N]
// Plays one level headless from commands on standard input; see BoardSim.h.
#include <iostream>
#include <string>
#include <vector>

#include "BoardSim.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string message;
    int status = 2;
    auto options = boardsim::ParseArguments(args, &message, &status);
    if (!options) {
        (status == 0 ? std::cout : std::cerr) << message;
        return status;
    }
    return boardsim::Run(*options, std::cin, std::cout, std::cerr);
}
