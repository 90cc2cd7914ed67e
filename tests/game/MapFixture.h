#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/Node.h"
#include "engine/World.h"
#include "player/PrefKeys.h"
#include "support/HeadlessWorld.h"

namespace maptest {

// A headless game with a 720x1280 screen root to put the door and map panels in.
class MapFixture : public ::testing::Test {
protected:
    MapFixture() {
        screen = game.world.CreateNode("Screen");
        screen->SetSizeDelta({720.0F, 1280.0F});
    }

    void SetLastStage(std::int32_t value) { game.prefs.SetInt(PrefKeys::LastStage, value); }

    // Presses and releases at the centre of `node`, dispatched in the next frame.
    void Tap(const engine::Node& node) {
        const engine::Vec2 at = node.TransformPoint({0.0F, 0.0F});
        game.world.input().PointerDown(0, at);
        game.world.input().PointerUp(0, at);
    }

    testsupport::HeadlessWorld game;
    engine::Node* screen = nullptr;
};

}  // namespace maptest
