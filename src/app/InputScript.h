#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A script of input for the desktop game, one command a line ('#' starts a comment,
// except in the text of `type`):
//   tap NAME                       press and release the visible control named NAME (the
//                                  top popup's first, then the screen's)
//   back                           the back key
//   away SECONDS                   the game loses the focus for that long, then regains it
//   type TEXT                      TEXT (the rest of the line) typed into the focused field
//   state                          one JSON line on standard output: the screen and the run
//   press X Y | press cell K       pointer down at window pixel (X, Y) or on cell K
//   move X Y  | move cell K        pointer moves there (alias: drag)
//   release [X Y | cell K]         pointer up (where it is when no place is given)
//   wait SECONDS | frames N        let that much game run
//   key back|hint|restart|games|share|language   a key press (language: L, the next language)
//   focus lost|gained              the window loses or regains the focus
//   solve                          draws every line of the level on the board, in order
//   screenshot FILE                writes this frame as PNG
//   profile begin|end              frames in between are measured apart (--profile)
//   settle                         waits in real time, the clock standing still, until
//                                  every score-server request has its answer (bounded
//                                  by the request time-outs)
//   sleep MS                       the driver sleeps MS real milliseconds (0..60000), the
//                                  game frozen, so a test can act beside it
//   quit
// tap, back, away, type, state, settle, sleep and screenshot end the frame's commands: the next command
// runs in the next frame and sees their effect.
struct InputCommand {
    enum class Kind {
        Press, Move, Release, Wait, Frames, Key, Focus, Solve, Screenshot, Profile, Quit,
        Tap, Back, Away, Type, State, Settle, Sleep
    };
    Kind kind = Kind::Wait;
    bool onCell = false;  // the place is a cell index, not pixels
    bool hasPlace = false;
    float x = 0.0F;  // window pixels, y down
    float y = 0.0F;
    std::int32_t cell = 0;
    double seconds = 0.0;
    int frames = 0;    // frames, or the milliseconds of sleep
    std::string word;  // key name, focus state, file, profile begin/end, control name, typed text
    int lineNumber = 0;
};

class InputScript {
public:
    // Parses a script; on the first bad line returns none and says which and why in *error.
    [[nodiscard]] static std::optional<std::vector<InputCommand>> Parse(std::string_view text,
                                                                        std::string* error);
};
