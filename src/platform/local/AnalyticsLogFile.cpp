/*
 * Shapes events and user properties into ordered JSON records, told apart by their "type" field,
 * and leaves the timestamp and the file work to the line writer.
 */
#include "platform/local/AnalyticsLogFile.h"

namespace platform {

AnalyticsLogFile::AnalyticsLogFile(std::filesystem::path path, AnalyticsLineWriter::NowUnixMillis now)
    : writer_(std::move(path), "analytics log", std::move(now)) {}

void AnalyticsLogFile::LogEvent(std::string_view name, const std::vector<AnalyticsParam>& params) {
    nlohmann::ordered_json record;
    record["type"] = "event";
    record["name"] = name;
    // Made an object explicitly: a default JSON value is null, and an event without parameters
    // must show {}.
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (const AnalyticsParam& param : params) {
        // Each value keeps its own JSON type, and a repeated name keeps the last value.
        std::visit([&](const auto& value) { fields[param.name] = value; }, param.value);
    }
    record["params"] = std::move(fields);
    writer_.Append(record);
}

void AnalyticsLogFile::SetUserProperty(std::string_view name, std::string_view value) {
    nlohmann::ordered_json record;
    record["type"] = "user_property";
    record["name"] = name;
    record["value"] = value;
    writer_.Append(record);
}

std::filesystem::path AnalyticsLogFile::PathIn(const std::filesystem::path& dataDir) {
    return dataDir / "analytics.jsonl";
}

}  // namespace platform
