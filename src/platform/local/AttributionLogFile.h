#pragma once

#include <filesystem>

#include "platform/Attribution.h"
#include "platform/local/AnalyticsLineWriter.h"

namespace platform {

// The desktop attribution SDK: every event is appended to its own JSON lines file in
// the player's data folder, one object per event:
//   {"time":"2026-12-24T21:04:07.123Z","name":"af_ad_view","values":{"af_adrev_ad_type":"Reward"}}
// A file that cannot be written is named in one error line and the events are dropped.
class AttributionLogFile final : public Attribution {
public:
    explicit AttributionLogFile(std::filesystem::path path, AnalyticsLineWriter::NowUnixMillis now = {});

    void TrackEvent(std::string_view name, const std::map<std::string, std::string>& values) override;

    [[nodiscard]] bool writable() const { return writer_.writable(); }

    // attribution.jsonl in `dataDir`.
    [[nodiscard]] static std::filesystem::path PathIn(const std::filesystem::path& dataDir);

private:
    AnalyticsLineWriter writer_;
};

}  // namespace platform
