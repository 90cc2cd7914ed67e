// board-sim LEVEL_FILE [--mode classic|tournament] [--hints N] [--seed N]
// Plays one level headless from commands on standard input; see BoardSim.h.
#include <iostream>
#include <string>
#include <vector>

#include "BoardSim.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = boardsim::ParseArguments(args, &error);
    if (!options) {
        std::cerr << "board-sim: " << error << '\n';
        return 2;
    }
    return boardsim::Run(*options, std::cin, std::cout, std::cerr);
}
