/*
 * Plays one level without a window, driven by text commands, and reports what happens as JSON
 * lines. ParseArguments turns the command line into Options; Run loads the level, builds a Session
 * and feeds it one input line at a time. The Session owns the world and its services, puts the
 * level into the shared GameData, and creates the board from its prefab. Commands call the board's
 * touch methods or advance virtual time, while listeners and the audio object print events and
 * sounds to the same stream. Their lines therefore appear in the order in which things happen.
 */
#include "BoardSim.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "ToolCommandLine.h"
#include "board/Board.h"
#include "board/StageFile.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/Audio.h"
#include "platform/Random.h"
#include "platform/box2d/Box2dPhysicsWorld.h"
#include "platform/files/DataPaths.h"
#include "platform/files/FileResourceStore.h"
#include "platform/headless/MemoryPreferenceStore.h"
#include "player/GameData.h"
#include "app/CoreComponents.h"
#include "shell/PrefabPool.h"

namespace boardsim {

namespace {

constexpr std::string_view kEffectPrefix = "Sounds/SFX/";
// Longest wait one command may ask for: an hour of virtual time.
constexpr double kLongestWait = 3600.0;

// An unindented dump escapes line breaks inside strings, so an object always fills exactly one
// line, which a reader may parse by itself.
void WriteLine(std::ostream& out, const nlohmann::ordered_json& object) { out << object.dump() << '\n'; }

void WriteError(std::ostream& out, const std::string& message) { WriteLine(out, {{"error", message}}); }

// Prints every effect as it starts; music is silent.
class PrintingAudio final : public platform::Audio {
public:
    explicit PrintingAudio(std::ostream& out) : out_(out) {}
    void PlayMusic(std::string_view /*clip*/) override {}
    void PauseMusic() override {}
    void ResumeMusic() override {}
    void SetMusicVolume(float /*volume*/) override {}
    // Shortens a clip such as "Sounds/SFX/pop" to "pop"; a clip without the prefix is printed
    // whole.
    void PlayEffect(std::string_view clip) override {
        if (clip.starts_with(kEffectPrefix)) {
            clip.remove_prefix(kEffectPrefix.size());
        }
        WriteLine(out_, {{"sound", std::string(clip)}});
    }
    void SetEffectsVolume(float /*volume*/) override {}

private:
    std::ostream& out_;
};

// Accepts the text only if the number uses all of it: "12" passes, while "12x", an empty text and
// a value too large for T fail. After "12x" the target may already hold 12, so callers must not
// use it on failure.
template <class T>
bool ParseNumber(std::string_view text, T* value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end;
}

bool ParseSeconds(const std::string& text, double* seconds) {
    // from_chars for double is not everywhere yet; a stream in the classic locale is.
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    // Reading "1.5" runs into the end of the text and sets eof, whereas "1.5s" stops at the s and
    // is refused. The target is written only on success.
    if (!(in >> value) || !in.eof()) {
        return false;
    }
    *seconds = value;
    return true;
}

// Holds one game from board creation to the end of input. The world gets plain pointers to the
// service members and the listeners capture this, so a Session must stay at one address; copying
// is deleted for that reason.
class Session {
public:
    Session(const Options& options, Stage stage, std::ostream& out)
        : out_(out), audio_(out), random_(options.seed), resources_(AssetsRoot()) {
        RegisterCoreComponents();
        engine::World::SetCurrent(&world_);
        world_.prefs = &prefs_;
        world_.resources = &resources_;
        world_.audio = &audio_;
        world_.physics = &physics_;
        world_.random = &random_;

        // GameData is a shared instance, so mode, stage and the finished flag are set here rather
        // than taken from earlier use. A hint count is written only when one was given.
        GameData* data = GameData::Instance();
        if (options.hints) {
            data->SetHintCount(*options.hints);
        }
        data->currentGameMode = options.mode == Mode::Tournament ? GameData::Screen::TournamentGame
                                                                 : GameData::Screen::ClassicGame;
        data->currentStageData = std::move(stage);
        data->IsGameFinished = false;
        Listen();

        // The board comes last, once the services, the level and the listeners are in place, so
        // events from its own start are printed too. A handle is kept instead of a pointer because
        // the node can vanish during play; if creation fails, the handle stays empty.
        if (engine::Node* node = PrefabPool::Create(PrefabPool::Instance()->GAME_BOARD, nullptr)) {
            boardNode_ = node->handle();
        }
        // Gives the new board a short stretch of virtual time before the first command reaches it.
        world_.RunFor(0.05);
    }

    ~Session() {
        // The nodes are torn down while this world is still the current one and its services still
        // exist; only then is the current world cleared.
        world_.Reset();
        engine::World::SetCurrent(nullptr);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Splits a line into a command and at most one argument. Words that are absent stay empty, so
    // "press 4" passes, "press 4 5" is refused for its third word, and a bare "press" is refused
    // later when its number is parsed. A bad line yields an error object and the session goes on.
    void Execute(const std::string& rawLine) {
        std::string line = rawLine;
        // getline removes only the newline, so a line ending in CR LF still carries the CR.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream words(line);
        std::string command;
        std::string argument;
        std::string extra;
        words >> command >> argument >> extra;
        if (command.empty()) {
            return;  // blank lines are allowed
        }
        if (!extra.empty()) {
            WriteError(out_, "too many arguments: " + line);
            return;
        }
        if (command == "press" || command == "drag") {
            Pointer(command, argument);
        } else if (command == "end" || command == "release" || command == "hint" || command == "state") {
            if (!argument.empty()) {
                WriteError(out_, command + " takes no argument");
                return;
            }
            Simple(command);
        } else if (command == "wait") {
            Wait(argument);
        } else {
            WriteError(out_, "unknown command: " + command);
        }
    }

private:
    static std::string AssetsRoot() {
        auto root = platform::FindAssetsRoot();
        return root ? root->string() : std::string("assets/Resources");
    }

    void Listen() {
        auto print = [this](const char* name) {
            // Copies the name pointer, which stays valid because each caller passes a string
            // literal.
            return [this, name] { WriteLine(out_, {{"event", name}}); };
        };
        Board::OnTournamentRoundCleared.Add(print("OnTournamentRoundCleared"));
        Board::OnLineLinked.Add(print("OnLineLinked"));
        Board::OnGameFailed.Add(print("OnGameFailed"));
        Board::OnGameFinished.Add(print("OnGameFinished"));
        Board::OnLinkCountChanged.Add(print("OnLinkCountChanged"));
        Board::OnHintUsed.Add(print("OnHintUsed"));
        // As the game screen does: a clear stops all further touches.
        auto finish = [] { GameData::Instance()->IsGameFinished = true; };
        Board::OnGameFinished.Add(finish);
        Board::OnTournamentRoundCleared.Add(finish);
    }

    // The board while its node exists, else none.
    [[nodiscard]] Board* LiveBoard() const {
        // Looked up afresh for each command, since time run by an earlier command may have
        // destroyed the node.
        engine::Node* node = boardNode_.Get();
        return node == nullptr ? nullptr : node->GetComponent<Board>();
    }

    // Turns a cell index into the cell and position that a touch would have. The number is checked
    // before the board, so malformed text is reported even after the board has gone, while a valid
    // number is then silently ignored.
    void Pointer(const std::string& command, const std::string& argument) {
        std::int32_t k = 0;
        if (!ParseNumber(argument, &k)) {
            WriteError(out_, command + " needs a cell index, got \"" + argument + "\"");
            return;
        }
        Board* board = LiveBoard();
        if (board == nullptr) {
            return;  // the board is gone; touches land on nothing
        }
        Cell* cell = nullptr;
        engine::Vec2 position{};
        // The index -1 means a touch on no cell: the cell stays null and the position zero. Other
        // negatives are errors, and on a board of 100 cells the last valid index is 99.
        if (k != -1) {
            if (k < 0 || static_cast<std::size_t>(k) >= board->cells.size()) {
                WriteError(out_, "no cell " + argument + " on this board");
                return;
            }
            cell = board->cells[static_cast<std::size_t>(k)];
            // The position is kept even if the cell turns out to be hidden or already removed, so
            // the board gets the place of the touch with a null cell.
            position = board->LayoutPosition(k);
            // A hidden cell is never under the pointer, and neither is a destroyed one.
            if (cell != nullptr && cell->IsHidden()) {
                cell = nullptr;
            }
        }
        if (command == "press") {
            board->OnTouchStart(cell, position);
        } else {
            board->OnSwipe(cell, position);
        }
    }

    // Both state and hint print a line even without a board, so whoever sent them can count on a
    // reply. The commands end and release print nothing of their own and do nothing once the board
    // is gone.
    void Simple(const std::string& command) {
        Board* board = LiveBoard();
        if (command == "state") {
            WriteState(board);
        } else if (command == "hint") {
            // The board is asked only if it exists; a missing board and a refused hint both print
            // false.
            const bool used = board != nullptr && board->UseHint();
            WriteLine(out_, {{"hint", used}});
        } else if (board == nullptr) {
            return;
        } else if (command == "end") {
            board->OnSwipeEnd();
        } else {
            board->OnTouchEnd();
        }
    }

    void Wait(const std::string& argument) {
        double seconds = 0.0;
        // NaN would slip past both range comparisons, so finiteness is tested separately. The
        // limits themselves, 0 and 3600, are accepted.
        if (!ParseSeconds(argument, &seconds) || !std::isfinite(seconds) || seconds < 0.0 ||
            seconds > kLongestWait) {
            WriteError(out_, "wait needs seconds from 0 to 3600, got \"" + argument + "\"");
            return;
        }
        // Events and sounds raised during this time are printed before the call returns, ahead of
        // any later reply.
        world_.RunFor(seconds);
    }

    // Prints a snapshot with the same members whether or not the board exists. Without one,
    // activePair is 0, destroyed is true, and cells and links are empty arrays.
    void WriteState(Board* board) {
        const GameData* data = GameData::Instance();
        nlohmann::ordered_json state;
        state["flowCount"] = data->flowCount;
        state["activePair"] = board != nullptr ? board->activePair : 0;
        state["hintCount"] = data->HintCount();
        state["finished"] = data->IsGameFinished;
        state["destroyed"] = board == nullptr || board->isDestroyed;
        nlohmann::ordered_json cells = nlohmann::ordered_json::array();
        nlohmann::ordered_json links = nlohmann::ordered_json::array();
        if (board != nullptr) {
            for (const Cell* cell : board->cells) {
                if (cell == nullptr) {
                    // The null keeps later cells in their places, so a position in this array is
                    // still the index that press and drag take.
                    cells.push_back(nullptr);  // removed by the finish routine
                    continue;
                }
                cells.push_back({{"pair", cell->Pair()},
                                 {"star", cell->IsStar()},
                                 {"live", cell->isLive},
                                 {"hidden", cell->IsHidden()}});
            }
            for (const auto& link : board->pairList) {
                nlohmann::ordered_json indices = nlohmann::ordered_json::array();
                for (const Cell* cell : link) {
                    // A link is written as the index of each cell it holds, in the order the board
                    // stores them.
                    indices.push_back(cell->index);
                }
                links.push_back(std::move(indices));
            }
        }
        state["cells"] = std::move(cells);
        state["links"] = std::move(links);
        WriteLine(out_, state);
    }

    std::ostream& out_;
    platform::MemoryPreferenceStore prefs_;
    PrintingAudio audio_;
    platform::Box2dPhysicsWorld physics_;
    platform::SeededRandom random_;
    platform::FileResourceStore resources_;
    // Declared after the services it points to, so it is destroyed before them.
    engine::World world_;
    engine::NodeHandle boardNode_;
};

}  // namespace

// Returns no options when parsing ends with a status, which is passed on if exitCode is not null.
// The parser writes into the local variables bound below, so they are read only after Parse has
// returned.
std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::string* error, int* exitCode) {
    Options options;
    std::string mode = "classic";
    std::int32_t hints = 0;
    CLI::App app{"Plays one level headless from commands on standard input; one JSON object per line out.",
                 "board-sim"};
    app.add_option("LEVEL_FILE", options.levelFile, "the level file")->required();
    app.add_option("--mode", mode, "classic or tournament")->check(CLI::IsMember({"classic", "tournament"}));
    CLI::Option* hintsOption = app.add_option("--hints", hints, "stored hint count to set first")
                                     ->transform(ToolCommandLine::Decimal());
    app.add_option("--seed", options.seed, "random source of the hints (default 1)")->transform(ToolCommandLine::Decimal(false));
    const auto status = ToolCommandLine::Parse(app, args, error);
    if (status) {
        if (exitCode != nullptr) {
            *exitCode = *status;
        }
        return std::nullopt;
    }
    // The membership check above lets through just two words, so anything other than "tournament"
    // is "classic" here.
    options.mode = mode == "tournament" ? Mode::Tournament : Mode::Classic;
    // Counting uses of the option tells "--hints 0", which sets the count to zero, from no option
    // at all, which leaves the stored count alone.
    if (hintsOption->count() > 0) {
        options.hints = hints;
    }
    return options;
}

// Returns 2 with a message on err if the level cannot be read, before anything goes to out.
// Otherwise it returns 0 at the end of input, even if some commands were refused, since those
// errors are part of the JSON output.
int Run(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
    std::string reason;
    auto stage = StageFile::LoadFile(options.levelFile, &reason);
    if (!stage) {
        err << "board-sim: cannot read level file " << options.levelFile << ": " << reason << '\n';
        return 2;
    }
    Session session(options, std::move(*stage), out);
    // Flushing here and after each command lets a program at the other end of a pipe read the
    // results before it sends its next line.
    out.flush();
    std::string line;
    while (std::getline(in, line)) {
        session.Execute(line);
        out.flush();
    }
    return 0;
}

}  // namespace boardsim
