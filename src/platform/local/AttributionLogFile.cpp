/*
 * Writes each attribution event as a name plus its text values, through a line writer of its own
 * that adds the time.
 */
#include "platform/local/AttributionLogFile.h"

namespace platform {

AttributionLogFile::AttributionLogFile(std::filesystem::path path, AnalyticsLineWriter::NowUnixMillis now)
    : writer_(std::move(path), "attribution log", std::move(now)) {}

void AttributionLogFile::TrackEvent(std::string_view name, const std::map<std::string, std::string>& values) {
    nlohmann::ordered_json record;
    record["name"] = name;
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    // The map yields its keys sorted and ordered_json keeps that order, so the fields do not
    // depend on how the caller filled the map.
    for (const auto& [key, value] : values) {
        fields[key] = value;
    }
    record["values"] = std::move(fields);
    writer_.Append(record);
}

std::filesystem::path AttributionLogFile::PathIn(const std::filesystem::path& dataDir) {
    return dataDir / "attribution.jsonl";
}

}  // namespace platform
