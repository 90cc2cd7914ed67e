/*
 * Turns level JSON into a Stage and back. LoadFile chains ReadText, which bounds the bytes taken
 * from disk, and Load, which runs Parse and then applies the limits of a playable level. Parse
 * checks only the JSON shape and number range, so a stage from Parse alone may still hold indices
 * off the board. A failing step returns an empty optional, passes its reason through Fail and ends
 * the chain. Write produces text that Parse reads back to an equal Stage.
 */
#include "board/StageFile.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

bool ReadInt(const json& value, std::int32_t* out) {
    if (value.is_number_integer()) {
        // The parser stores non-negative integers as unsigned, so 3000000000 is refused here,
        // while -5 takes the signed branch below. A number written with a fraction, such as 5.0,
        // is a float and reaches the final return false.
        if (value.is_number_unsigned()) {
            auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                return false;
            }
            *out = static_cast<std::int32_t>(u);
            return true;
        }
        auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
        *out = static_cast<std::int32_t>(v);
        return true;
    }
    return false;
}

// Appends to *out and may leave it partly filled on failure; Parse then drops the whole stage.
bool ReadIntList(const json& value, std::vector<std::int32_t>* out) {
    if (!value.is_array()) {
        return false;
    }
    out->reserve(value.size());
    for (const auto& item : value) {
        std::int32_t v = 0;
        if (!ReadInt(item, &v)) {
            return false;
        }
        out->push_back(v);
    }
    return true;
}

// Always returns false, so a bool function can store the reason and fail in one statement. A null
// error is allowed; the Parse without an error argument relies on it.
bool Fail(std::string* error, std::string reason) {
    if (error != nullptr) {
        *error = std::move(reason);
    }
    return false;
}

bool Fill(const json& doc, Stage* stage, std::string* error) {
    if (!doc.is_object()) {
        return Fail(error, "the level is not a JSON object");
    }
    if (auto it = doc.find("boardSize"); it != doc.end() && !ReadInt(*it, &stage->boardSize)) {
        return Fail(error, "\"boardSize\" is not a 32-bit integer");
    }
    if (auto it = doc.find("starCount"); it != doc.end() && !ReadInt(*it, &stage->starCount)) {
        return Fail(error, "\"starCount\" is not a 32-bit integer");
    }
    if (auto it = doc.find("lines"); it != doc.end()) {
        if (!it->is_array()) {
            return Fail(error, "\"lines\" is not an array");
        }
        stage->lines.reserve(it->size());
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& entry = (*it)[i];
            if (!entry.is_object()) {
                return Fail(error, "\"lines\"[" + std::to_string(i) + "] is not an object");
            }
            // An entry without a "line" key still becomes an empty Line, so entry i stays line i
            // and keeps its colour pair. Load refuses it later through CheckStageFitsBoard.
            Line line;
            if (auto cells = entry.find("line"); cells != entry.end() && !ReadIntList(*cells, &line.line)) {
                return Fail(error, "\"lines\"[" + std::to_string(i) + "].\"line\" is not a list of 32-bit integers");
            }
            stage->lines.push_back(std::move(line));
        }
    }
    if (auto it = doc.find("hiddenSpots"); it != doc.end() && !ReadIntList(*it, &stage->hiddenSpots)) {
        return Fail(error, "\"hiddenSpots\" is not a list of 32-bit integers");
    }
    return true;
}

void AppendInts(std::string* out, const std::vector<std::int32_t>& values) {
    out->push_back('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out->push_back(',');
        }
        *out += std::to_string(values[i]);
    }
    out->push_back(']');
}

}  // namespace

namespace StageFile {

std::optional<Stage> Parse(std::string_view text) { return Parse(text, nullptr); }

std::optional<Stage> Parse(std::string_view text, std::string* error) {
    // With exceptions off, malformed text yields a discarded value, which must be tested for
    // before the document is used.
    json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        Fail(error, "the level is not valid JSON");
        return std::nullopt;
    }
    Stage stage;
    if (!Fill(doc, &stage, error)) {
        return std::nullopt;
    }
    return stage;
}

std::optional<std::string> ReadText(const std::string& path, std::string* error) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        Fail(error, "cannot be opened");
        return std::nullopt;
    }
    std::string text;
    char buffer[16384];
    // Because of the <=, a file of exactly 262144 bytes takes a 17th read, which returns 0 and
    // ends the loop. For a longer file that read pushes the text past the limit, so it is refused
    // below without reading the rest.
    while (text.size() <= kMaxFileBytes) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, got);
        if (got < sizeof buffer) {
            break;
        }
    }
    if (text.size() > kMaxFileBytes) {
        Fail(error, "the file is larger than " + std::to_string(kMaxFileBytes) + " bytes");
        return std::nullopt;
    }
    // fread gives a short count both at the end of the file and on an error. This test tells them
    // apart, so a partly read level is not returned as a whole one.
    if (std::ferror(file.get()) != 0) {
        Fail(error, "cannot be read");
        return std::nullopt;
    }
    return text;
}

std::optional<Stage> Load(std::string_view text, std::string* error) {
    // Repeats the limit of ReadText, since the text can also come from a caller that has no file
    // behind it.
    if (text.size() > kMaxFileBytes) {
        Fail(error, "the file is larger than " + std::to_string(kMaxFileBytes) + " bytes");
        return std::nullopt;
    }
    auto stage = Parse(text, error);
    if (!stage) {
        return std::nullopt;
    }
    if (stage->boardSize < kMinBoardSize || stage->boardSize > kMaxBoardSize) {
        Fail(error, "board size " + std::to_string(stage->boardSize) + " is outside " +
                        std::to_string(kMinBoardSize) + " to " + std::to_string(kMaxBoardSize));
        return std::nullopt;
    }
    if (stage->lines.empty()) {
        Fail(error, "the level has no lines");
        return std::nullopt;
    }
    if (std::string misfit = CheckStageFitsBoard(*stage); !misfit.empty()) {
        Fail(error, std::move(misfit));
        return std::nullopt;
    }
    return stage;
}

std::optional<Stage> LoadFile(const std::string& path, std::string* error) {
    auto text = ReadText(path, error);
    if (!text) {
        return std::nullopt;
    }
    return Load(*text, error);
}

std::string Write(const Stage& stage) {
    std::string out;
    // Only an estimate that saves reallocations; longer text still grows the string.
    out.reserve(64 + stage.lines.size() * 48 + stage.hiddenSpots.size() * 4);
    out += "{\"boardSize\":" + std::to_string(stage.boardSize);
    out += ",\"starCount\":" + std::to_string(stage.starCount);
    out += ",\"lines\":[";
    for (std::size_t i = 0; i < stage.lines.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        out += "{\"line\":";
        AppendInts(&out, stage.lines[i].line);
        out.push_back('}');
    }
    out += "],\"hiddenSpots\":";
    AppendInts(&out, stage.hiddenSpots);
    out.push_back('}');
    return out;
}

}  // namespace StageFile
