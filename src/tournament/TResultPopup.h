#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"
#include "shell/QePopup.h"

// The result of a finished run: rank, the run's time, the best time held, the new-best
// marker, and a share button whose gift (one hint) is given when the share keeps the
// app away for more than 5 seconds. The close button and the back key close it.
class TResultPopup : public QePopup {
public:
    static constexpr std::string_view kClassName = "TResultPopup";
    static constexpr std::int64_t kShareAwayMillis = 5000;

    std::function<void()> onCollectHint;
    engine::NodeHandle objGift;
    engine::NodeHandle txtRank;
    engine::NodeHandle txtScore;
    engine::NodeHandle txtBestScore;
    engine::NodeHandle objNewBest;
    engine::NodeHandle btnShare;
    engine::NodeHandle btnClose;
    bool isShareClicked = false;
    std::int64_t shareClickTime = 0;  // UTC, Unix milliseconds

    void SetScore(std::int32_t lastScore);
    void OnClickShare();
    void OnBackButtonPressed() override { Close(); }

    static void Apply(TResultPopup& popup, const engine::PropertyReader& reader);

protected:
    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;

private:
    [[nodiscard]] std::int64_t NowMillis() const;
};
