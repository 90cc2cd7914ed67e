/*
 * Works off a queue of commands, some in each frame, by posting SDL events or calling hooks. Step
 * takes commands from the front and gives them to Run until one ends the frame, starts a wait or
 * fails. Solve and a tap still waiting for its control put commands back at the front, so they
 * finish before the rest of the script. A failure empties the queue and leaves its message in
 * error_, after which Step does nothing.
 */
#include "app/ScriptPlayer.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "board/Board.h"
#include "engine/Log.h"
#include "player/GameData.h"

namespace {

// The line number stays 0, which marks a command made here rather than read from a script; next()
// passes over those.
InputCommand Make(InputCommand::Kind kind) {
    InputCommand c;
    c.kind = kind;
    return c;
}

InputCommand OnCell(InputCommand::Kind kind, std::int32_t cell) {
    InputCommand c = Make(kind);
    c.onCell = true;
    // Without this, Place would ignore the cell and use the last pointer position.
    c.hasPlace = true;
    c.cell = cell;
    return c;
}

InputCommand Frames(int n) {
    InputCommand c = Make(InputCommand::Kind::Frames);
    c.frames = n;
    return c;
}

InputCommand Wait(double s) {
    InputCommand c = Make(InputCommand::Kind::Wait);
    c.seconds = s;
    return c;
}

InputCommand Mark(const char* word) {
    InputCommand c = Make(InputCommand::Kind::Profile);
    c.word = word;
    return c;
}

}  // namespace

ScriptPlayer::ScriptPlayer(std::vector<InputCommand> commands, bool autoplay, bool markCollapses, Hooks hooks)
    : queue_(commands.begin(), commands.end()),
      autoplay_(autoplay),
      markCollapses_(markCollapses),
      hooks_(std::move(hooks)) {}

void ScriptPlayer::Step() {
    if (failed()) return;
    if (awayPending_) {
        // Back from being away: the time passed first, then the focus returns.
        awayPending_ = false;
        if (hooks_.away) hooks_.away(awaySeconds_);
        Focus(true);
        // Ends the frame here, so the next command runs one frame after the focus event was
        // posted.
        return;
    }
    if (waitFrames_ > 0) {
        --waitFrames_;
        return;
    }
    if (queue_.empty() && autoplay_) {
        // A new board: let its intro settle, then draw every line.
        const Board* board = hooks_.board ? hooks_.board() : nullptr;
        // lastBoard_ is only compared, never read through, so it may outlast its board. An inert
        // or finished board is not remembered and is looked at again in later frames.
        if (board != nullptr && board != lastBoard_ && !board->IsInert() &&
            !GameData::Instance()->IsGameFinished) {
            lastBoard_ = board;
            // 1.6 s is 96 frames. Solve stays queued behind the wait, so it reads the lines of
            // whichever board is there once the wait is over.
            queue_.push_back(Wait(1.6));
            queue_.push_back(Make(InputCommand::Kind::Solve));
        }
    }
    while (!queue_.empty() && waitFrames_ == 0 && !failed()) {
        // A copy, because pop_front destroys the original and Run may add to the queue or clear
        // it.
        const InputCommand c = queue_.front();
        queue_.pop_front();
        if (!Run(c)) break;
    }
    // The frame that starts a wait counts as its first. With "frames 3" the counter leaves this
    // frame at 2, the next two frames use it up, and the following command runs three frames after
    // the wait began.
    if (waitFrames_ > 0) --waitFrames_;
}

std::optional<engine::Vec2> ScriptPlayer::Place(const InputCommand& c) {
    // A release without a place happens where the last pointer event was sent.
    if (!c.hasPlace) return pointer_;
    if (!c.onCell) return engine::Vec2{c.x, c.y};
    auto place = hooks_.cellToWindow ? hooks_.cellToWindow(c.cell) : std::nullopt;
    // A missing cell costs just this one event: the script goes on, unlike after a tap that fails.
    if (!place)
        engine::LogWarning("input script line {}: there is no cell {} on the screen", c.lineNumber, c.cell);
    return place;
}

std::string ScriptPlayer::next() const {
    // Commands made by a solve carry no line, so during one this names the script line that
    // follows it.
    for (const InputCommand& c : queue_) {
        if (c.lineNumber > 0) return "line " + std::to_string(c.lineNumber) + " is next";
    }
    return waitFrames_ > 0 ? "a wait was running" : "its last command had run";
}

void ScriptPlayer::Fail(const InputCommand& c, const std::string& message) {
    // A text that is not empty is what makes failed() true, and with it done(); the prefix ensures
    // that even for an empty message.
    error_ = "input script line " + std::to_string(c.lineNumber) + ": " + message;
    engine::LogError("{}", error_);
    queue_.clear();
    autoplay_ = false;
    waitFrames_ = 0;
}

void ScriptPlayer::Tap(const InputCommand& c) {
    // Stands when no hook is set, in which case the tap fails at once instead of waiting.
    std::string why = "no way to find controls";
    const auto place = hooks_.controlToWindow ? hooks_.controlToWindow(c.word, &why) : std::nullopt;
    if (!place) {
        // 10 s at 60 frames a second gives 600 retries; the attempt after those fails.
        const int limit = static_cast<int>(std::lround(kTapWaitSeconds / kFrameSeconds));
        if (hooks_.controlToWindow && tapWaitedFrames_ < limit) {
            // Not yet: the same tap comes first again next frame.
            ++tapWaitedFrames_;
            // Run returns false after a tap, which ends the frame. Otherwise Step would use up all
            // the retries at once, with no frame in between to change anything.
            queue_.push_front(c);
            return;
        }
        tapWaitedFrames_ = 0;
        Fail(c, "cannot tap " + c.word + ": " + why + " (waited " + fmt::format("{:g}", kTapWaitSeconds) +
                    " s of game time for it to become tappable)");
        return;
    }
    // Reset on success as on failure, so that the next tap starts with its full waiting time.
    tapWaitedFrames_ = 0;
    Pointer(SDL_MOUSEBUTTONDOWN, *place);
    Pointer(SDL_MOUSEBUTTONUP, *place);
}

// A wait returns true as well: it is waitFrames_ that stops the loop in Step, so a wait of zero
// frames lets the next command run in the same frame.
bool ScriptPlayer::Run(const InputCommand& c) {
    using Kind = InputCommand::Kind;
    switch (c.kind) {
        case Kind::Tap:
            Tap(c);
            return false;
        case Kind::Back:
            // The same key as "key back", but that one lets further commands run in this frame.
            Key(SDLK_ESCAPE);
            return false;
        case Kind::Away:
            Focus(false);
            // The next Step passes the time and posts the regained focus before it looks at the
            // queue.
            awayPending_ = true;
            awaySeconds_ = c.seconds;
            return false;
        case Kind::Type: {
            std::string why = "there is no text input";
            if (!hooks_.typeText || !hooks_.typeText(c.word, &why)) Fail(c, "cannot type \"" + c.word + "\": " + why);
            return false;
        }
        case Kind::State:
            if (hooks_.state) hooks_.state();
            return false;
        case Kind::Settle:
            if (hooks_.settle) hooks_.settle();
            return false;
        case Kind::Sleep:
            // Real time with the game frozen, so whatever runs beside the game can act.
            std::this_thread::sleep_for(std::chrono::milliseconds(c.frames));
            return false;
        case Kind::Press:
            if (auto p = Place(c)) Pointer(SDL_MOUSEBUTTONDOWN, *p);
            break;
        case Kind::Move:
            if (auto p = Place(c)) Pointer(SDL_MOUSEMOTION, *p);
            break;
        case Kind::Release:
            if (auto p = Place(c)) Pointer(SDL_MOUSEBUTTONUP, *p);
            break;
        case Kind::Wait:
            // Rounded to whole frames: 0.3 s is 18, while 0.005 s is 0 and does not wait at all.
            waitFrames_ = static_cast<int>(std::lround(c.seconds / kFrameSeconds));
            break;
        case Kind::Frames:
            waitFrames_ = c.frames;
            break;
        case Kind::Key:
            // "restart" has no test of its own: it is what remains, so a new key word needs a
            // branch here or it would send R.
            Key(c.word == "back"    ? SDLK_ESCAPE
                : c.word == "hint"  ? SDLK_h
                : c.word == "games" ? SDLK_g
                : c.word == "share" ? SDLK_s
                : c.word == "language" ? SDLK_l
                                    : SDLK_r);
            break;
        case Kind::Focus:
            Focus(c.word == "gained");
            break;
        case Kind::Solve:
            ExpandSolve();
            break;
        case Kind::Screenshot:
            // A screenshot shows this frame as the commands before it left it.
            if (hooks_.screenshot) hooks_.screenshot(c.word);
            return false;
        case Kind::Profile:
            if (hooks_.mark) hooks_.mark(c.word == "begin");
            break;
        case Kind::Quit:
            if (hooks_.quit) hooks_.quit();
            // With the queue empty and autoplay off, done() is true from here on.
            queue_.clear();
            autoplay_ = false;
            return false;
    }
    return true;
}

// Replaces the solve with single pointer steps. A line of three cells gives a press, two moves and
// a release, with a frame after the press and after each move, then a wait. The steps hold cell
// numbers, and Place turns them into pixels as each one runs.
void ScriptPlayer::ExpandSolve() {
    const Board* board = hooks_.board ? hooks_.board() : nullptr;
    if (board == nullptr) {
        engine::LogWarning("input script: solve with no board on the screen");
        return;
    }
    std::deque<InputCommand> steps;
    for (const Line& line : board->stage().lines) {
        // A single cell leaves nothing to drag to.
        if (line.line.size() < 2) continue;
        steps.push_back(OnCell(InputCommand::Kind::Press, line.line.front()));
        steps.push_back(Frames(1));
        for (std::size_t i = 1; i < line.line.size(); ++i) {
            steps.push_back(OnCell(InputCommand::Kind::Move, line.line[i]));
            steps.push_back(Frames(1));
        }
        steps.push_back(OnCell(InputCommand::Kind::Release, line.line.back()));
        // The marks enclose the wait after the release, so the measured frames are those that
        // follow a finished line. The wait is 60 frames then, 18 otherwise.
        if (markCollapses_) steps.push_back(Mark("begin"));
        steps.push_back(Wait(markCollapses_ ? 1.0 : 0.3));
        if (markCollapses_) steps.push_back(Mark("end"));
    }
    // One insert at the front keeps the steps in order and ahead of the remaining script; pushing
    // them to the front singly would reverse them.
    queue_.insert(queue_.begin(), steps.begin(), steps.end());
}

void ScriptPlayer::Pointer(Uint32 type, engine::Vec2 window) {
    // Stored before rounding, for a later release that names no place.
    pointer_ = window;
    SDL_Event e{};
    e.type = type;
    const int x = static_cast<int>(std::lround(window.x));
    const int y = static_cast<int>(std::lround(window.y));
    // SDL_Event is a union, so just the member that belongs to the type may be filled in.
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = hooks_.windowId;
        e.motion.which = 0;
        e.motion.state = SDL_BUTTON_LMASK;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.windowID = hooks_.windowId;
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// Posts the key down alone, with no key up after it.
void ScriptPlayer::Key(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = hooks_.windowId;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

void ScriptPlayer::Focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = hooks_.windowId;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.data1 = kScriptedFocus;
    SDL_PushEvent(&e);
}
