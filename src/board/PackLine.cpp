/*
 * Converts a level between its one-line text form and a Stage. Reading splits the text from the
 * outermost separator inwards, then turns each field into a number; the first bad field ends the
 * parse with a reason and no stage. Writing emits the same separators in the same order, so a
 * change to the format has to be made on both sides.
 */
#include "board/PackLine.h"

#include <charconv>
#include <vector>

namespace {

// Returns one part more than there are separators, so the result is never empty and Parse may use
// parts[0] and body[0] unchecked. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

// A decimal integer: an optional minus sign and digits, nothing else, in int32 range.
bool ReadInt(std::string_view field, std::int32_t* out) {
    if (field.empty() || field == "-") {
        return false;
    }
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char ch = field[i];
        if (!(ch >= '0' && ch <= '9') && !(i == 0 && ch == '-')) {
            return false;
        }
    }
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), *out);
    // Catches overflow: 2147483648 passes the digit loop, but from_chars reports it as out of
    // range.
    return ec == std::errc() && end == field.data() + field.size();
}

// Returns false so that a caller can report and fail in one statement; a null `error` drops the
// reason.
bool Fail(std::string* error, std::string reason) {
    if (error != nullptr) {
        *error = std::move(reason);
    }
    return false;
}

bool ReadList(std::string_view text, std::string_view separator, const char* what,
              std::vector<std::int32_t>* out, std::string* error) {
    for (std::string_view field : Split(text, separator)) {
        std::int32_t value = 0;
        if (!ReadInt(field, &value)) {
            return Fail(error,
                        std::string(what) + " field \"" + std::string(field) + "\" is not a decimal integer");
        }
        // Values read before a bad field stay in *out; Parse discards the whole stage in that
        // case.
        out->push_back(value);
    }
    return true;
}

}  // namespace

namespace PackLine {

std::optional<Stage> Parse(std::string_view text, std::string* error) {
    const auto parts = Split(text, ",,");
    if (parts.size() < 2) {
        Fail(error, "the line has no body (no \",,\" separator)");
        return std::nullopt;
    }
    const auto header = Split(parts[0], ",");
    if (header.size() < 4) {
        Fail(error, "the header has " + std::to_string(header.size()) + " fields, at least 4 are needed");
        return std::nullopt;
    }
    Stage stage;
    if (!ReadInt(header[0], &stage.boardSize)) {
        Fail(error, "the board size \"" + std::string(header[0]) + "\" is not a decimal integer");
        return std::nullopt;
    }
    if (!ReadInt(header[3], &stage.starCount)) {
        Fail(error, "the star count \"" + std::string(header[3]) + "\" is not a decimal integer");
        return std::nullopt;
    }
    const auto body = Split(parts[1], ";");
    // Splitting empty text still gives one empty field, which ReadInt refuses, so a level without
    // holes has to skip the list.
    if (!body[0].empty() && !ReadList(body[0], ":", "hidden spot", &stage.hiddenSpots, error)) {
        return std::nullopt;
    }
    // Element 0 holds the holes, so lines count from 1 in messages too. An empty element, as after
    // a trailing ";", is an error.
    for (std::size_t i = 1; i < body.size(); ++i) {
        Line line;
        // The temporary label lives until the whole condition is evaluated, long enough for
        // ReadList to copy it into a message.
        if (!ReadList(body[i], ",", ("line " + std::to_string(i)).c_str(), &line.line, error)) {
            return std::nullopt;
        }
        stage.lines.push_back(std::move(line));
    }
    return stage;
}

std::string Format(const Stage& stage, long long a, long long b) {
    std::string out = std::to_string(stage.boardSize) + "," + std::to_string(a) + "," + std::to_string(b) +
                      "," + std::to_string(stage.starCount) + ",,";
    for (std::size_t i = 0; i < stage.hiddenSpots.size(); ++i) {
        if (i > 0) {
            out.push_back(':');
        }
        out += std::to_string(stage.hiddenSpots[i]);
    }
    for (const Line& line : stage.lines) {
        // Written before each line, not between lines, so the hole element keeps its place even
        // when empty: "5,0,0,2,,;0,1".
        out.push_back(';');
        for (std::size_t i = 0; i < line.line.size(); ++i) {
            if (i > 0) {
                out.push_back(',');
            }
            out += std::to_string(line.line[i]);
        }
    }
    return out;
}

}  // namespace PackLine
