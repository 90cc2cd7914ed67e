/*
 * Turns a text script with one command per line into a list of InputCommand values; nothing is
 * carried out here. Parse cuts the text into lines, removes comments, splits the rest into words
 * and picks the command by the first word, while the helpers check numbers and places. A single
 * unreadable line rejects the whole script, and the error text names that line.
 */
#include "app/InputScript.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// Any run of blanks or tabs separates words, and a blank line gives an empty list.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

bool ToFloat(const std::string& s, float& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole word must be used up, so "12px" fails. from_chars also accepts "inf" and "nan",
    // which isfinite turns away.
    return ec == std::errc{} && p == s.data() + s.size() && std::isfinite(out);
}

bool ToDouble(const std::string& s, double& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // Used for durations, hence no negative values.
    return ec == std::errc{} && p == s.data() + s.size() && std::isfinite(out) && out >= 0.0;
}

bool ToInt(const std::string& s, int& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // A number too large for an int sets ec and is refused, not cut down.
    return ec == std::errc{} && p == s.data() + s.size() && out >= 0;
}

// Reads "X Y" or "cell K" from words[1..]; `optional` allows nothing at all.
bool Place(const std::vector<std::string>& w, InputCommand& c, bool optional) {
    // A verb on its own leaves the command without a place, which Parse accepts only for
    // "release".
    if (w.size() == 1) return optional;
    if (w.size() == 3 && w[1] == "cell") {
        int k = 0;
        if (!ToInt(w[2], k)) return false;
        c.onCell = true;
        c.hasPlace = true;
        c.cell = k;
        return true;
    }
    if (w.size() == 3 && ToFloat(w[1], c.x) && ToFloat(w[2], c.y)) {
        c.hasPlace = true;
        return true;
    }
    return false;
}

// The text of "type TEXT": everything after the verb and one run of blanks, '#' included,
// trailing blanks dropped.
std::string TypedText(std::string_view line) {
    std::size_t at = line.find_first_not_of(" \t");
    // Relies on Parse having matched the verb: for "  type  a #b" the verb starts at 2, the
    // position after it is 6 and the text starts at 8.
    at = at == std::string_view::npos ? line.size() : at + 4;  // past "type"
    // With nothing after the verb the search gives npos; the limit turns that into an empty text,
    // which Parse refuses.
    at = std::min(line.find_first_not_of(" \t", at), line.size());
    std::string_view text = line.substr(at);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

std::optional<std::vector<InputCommand>> InputScript::Parse(std::string_view text, std::string* error) {
    std::vector<InputCommand> commands;
    int number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Kept with its '#' part for "type", whose text may contain that character.
        const std::string_view raw = line;
        start = end + 1;
        ++number;
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const auto w = Words(line);
        // Blank lines and pure comments make no command, but they have been counted, so line
        // numbers match the script.
        if (w.empty()) {
            if (end == text.size()) break;
            continue;
        }
        InputCommand c;
        c.lineNumber = number;
        bool ok = true;
        const std::string& verb = w[0];
        if (verb == "tap") {
            c.kind = InputCommand::Kind::Tap;
            // Only the number of words is checked; the target itself is stored as c.word further
            // down.
            ok = w.size() == 2;
        } else if (verb == "back") {
            c.kind = InputCommand::Kind::Back;
            ok = w.size() == 1;
        } else if (verb == "away") {
            c.kind = InputCommand::Kind::Away;
            ok = w.size() == 2 && ToDouble(w[1], c.seconds);
        } else if (verb == "type") {
            c.kind = InputCommand::Kind::Type;
            c.word = TypedText(raw);
            ok = !c.word.empty();
        } else if (verb == "sleep") {
            c.kind = InputCommand::Kind::Sleep;
            ok = w.size() == 2 && ToInt(w[1], c.frames) && c.frames >= 0 && c.frames <= 60000;
        } else if (verb == "settle") {
            c.kind = InputCommand::Kind::Settle;
            ok = w.size() == 1;
        } else if (verb == "state") {
            c.kind = InputCommand::Kind::State;
            ok = w.size() == 1;
        } else if (verb == "press") {
            c.kind = InputCommand::Kind::Press;
            ok = Place(w, c, false);
        } else if (verb == "move" || verb == "drag") {
            c.kind = InputCommand::Kind::Move;
            ok = Place(w, c, false);
        } else if (verb == "release") {
            c.kind = InputCommand::Kind::Release;
            ok = Place(w, c, true);
        } else if (verb == "wait") {
            c.kind = InputCommand::Kind::Wait;
            ok = w.size() == 2 && ToDouble(w[1], c.seconds);
        } else if (verb == "frames") {
            c.kind = InputCommand::Kind::Frames;
            ok = w.size() == 2 && ToInt(w[1], c.frames);
        } else if (verb == "key") {
            c.kind = InputCommand::Kind::Key;
            // A fixed list, so a misspelt key stops the script at parsing and not halfway through
            // a run.
            ok = w.size() == 2 && (w[1] == "back" || w[1] == "hint" || w[1] == "restart" || w[1] == "games" ||
                                    w[1] == "share" || w[1] == "language");
        } else if (verb == "focus") {
            c.kind = InputCommand::Kind::Focus;
            ok = w.size() == 2 && (w[1] == "lost" || w[1] == "gained");
        } else if (verb == "solve") {
            c.kind = InputCommand::Kind::Solve;
            ok = w.size() == 1;
        } else if (verb == "screenshot") {
            c.kind = InputCommand::Kind::Screenshot;
            ok = w.size() == 2;
        } else if (verb == "profile") {
            c.kind = InputCommand::Kind::Profile;
            ok = w.size() == 2 && (w[1] == "begin" || w[1] == "end");
        } else if (verb == "quit") {
            c.kind = InputCommand::Kind::Quit;
            ok = w.size() == 1;
        } else {
            ok = false;
        }
        if (!ok) {
            if (error != nullptr) {
                *error = "line " + std::to_string(number) + ": cannot read \"" + std::string(line) + "\"";
            }
            return std::nullopt;
        }
        // Stores the single argument of verbs such as "tap", "key" and "screenshot". "type" must
        // stay out: for "type a #b" the comment is cut from the word list, and "a" would replace
        // the full text "a #b".
        if (w.size() == 2 && c.kind != InputCommand::Kind::Wait && c.kind != InputCommand::Kind::Frames &&
            c.kind != InputCommand::Kind::Away && c.kind != InputCommand::Kind::Type)
            c.word = w[1];
        commands.push_back(std::move(c));
        // The last line had no newline after it, so the text is used up.
        if (end == text.size()) break;
    }
    return commands;
}
