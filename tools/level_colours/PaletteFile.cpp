/*
 * Reads the palette by parsing the whole file as JSON and searching the tree for the first array
 * under "cellColor". A failure at any step ends in the same way, with no value and one line in
 * *error that starts with the path, so a caller gets the full list or nothing.
 */
#include "PaletteFile.h"

#include <nlohmann/json.hpp>

#include "board/StageFile.h"

namespace PaletteFile {

namespace {

// Searches depth first, testing an object's own key before its children. A "cellColor" that is not
// an array does not stop the search. The result points into `doc` and is valid only as long as
// `doc` lives.
const nlohmann::json* FindCellColors(const nlohmann::json& doc) {
    if (doc.is_object()) {
        if (auto it = doc.find("cellColor"); it != doc.end() && it->is_array()) {
            return &*it;
        }
    }
    if (doc.is_object() || doc.is_array()) {
        for (const auto& value : doc) {
            if (const nlohmann::json* found = FindCellColors(value)) {
                return found;
            }
        }
    }
    return nullptr;
}

}  // namespace

std::optional<std::vector<ColourVision::Rgb>> Read(const std::string& path, std::string* error) {
    std::string reason;
    const auto text = StageFile::ReadText(path, &reason);
    if (!text) {
        *error = path + ": " + reason;
        return std::nullopt;
    }
    const auto doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        *error = path + ": not valid JSON";
        return std::nullopt;
    }
    const nlohmann::json* list = FindCellColors(doc);
    if (list == nullptr) {
        *error = path + ": no \"cellColor\" list";
        return std::nullopt;
    }
    std::vector<ColourVision::Rgb> colours;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const auto& entry = (*list)[i];
        // The type is tested first because get<std::string>() throws on a number or null.
        const auto rgb = entry.is_string() ? ColourVision::ParseHex(entry.get<std::string>()) : std::nullopt;
        if (!rgb) {
            *error = path + ": \"cellColor\"[" + std::to_string(i) + "] is not a #rrggbb colour";
            return std::nullopt;
        }
        colours.push_back(*rgb);
    }
    return colours;
}

}  // namespace PaletteFile
