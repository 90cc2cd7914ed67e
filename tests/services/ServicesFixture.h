#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/headless/RecordingAnalytics.h"
#include "platform/headless/RecordingNotifications.h"
#include "platform/headless/ScriptedAds.h"
#include "platform/headless/ScriptedGamesService.h"
#include "platform/headless/ScriptedNativeBridge.h"
#include "platform/headless/ScriptedRemoteConfig.h"
#include "platform/headless/VirtualWallClock.h"
#include "services/PlatformServices.h"
#include "support/HeadlessWorld.h"

namespace servicestest {

// 2026-03-10 00:00:00 UTC.
inline constexpr std::int64_t kMarch10 = 1773100800000;

// A headless game with every phone service scripted and installed, analytics recorded
// and the wall clock at kMarch10.
class ServicesFixture : public ::testing::Test {
protected:
    ServicesFixture() {
        game.world.analytics = &analytics;
        game.world.attribution = &analytics;
        clock().SetUnixMillis(kMarch10);
        Install();
    }

    // World::Reset forgets the installed services: a test that resets installs again.
    void Install() { PlatformServices::Install({&ads, &remote, &notifications, &games, &native, {}, {}}); }

    platform::VirtualWallClock& clock() { return game.world.virtualWallClock(); }
    engine::World& world() { return game.world; }

    testsupport::HeadlessWorld game;
    platform::RecordingAnalytics analytics;
    platform::ScriptedAds ads;
    platform::ScriptedRemoteConfig remote;
    platform::RecordingNotifications notifications;
    platform::ScriptedGamesService games;
    platform::ScriptedNativeBridge native;
};

}  // namespace servicestest
