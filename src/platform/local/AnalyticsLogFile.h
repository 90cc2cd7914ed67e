#pragma once

#include <filesystem>

#include "platform/Analytics.h"
#include "platform/local/AnalyticsLineWriter.h"

namespace platform {

// The desktop analytics service: every event and user property is appended to a JSON
// lines file in the player's data folder, one object per report:
//   {"time":"2026-12-24T21:04:07.123Z","type":"event","name":"level_up","params":{"level":12}}
//   {"time":"2026-12-24T21:04:07.123Z","type":"user_property","name":"Level","value":"12"}
// A file that cannot be written is named in one error line and the reports are dropped.
class AnalyticsLogFile final : public Analytics {
public:
    explicit AnalyticsLogFile(std::filesystem::path path, AnalyticsLineWriter::NowUnixMillis now = {});

    void LogEvent(std::string_view name, const std::vector<AnalyticsParam>& params = {}) override;
    void SetUserProperty(std::string_view name, std::string_view value) override;

    [[nodiscard]] bool writable() const { return writer_.writable(); }

    // analytics.jsonl in `dataDir`.
    [[nodiscard]] static std::filesystem::path PathIn(const std::filesystem::path& dataDir);

private:
    AnalyticsLineWriter writer_;
};

}  // namespace platform
