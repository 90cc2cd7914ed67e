#pragma once

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "support/ShotSupport.h"
#include "support/TestPopup.h"

using shotsupport::JoinOverlay;

// A small button "btnTestPopup" at the top edge of the game's button layer that
// opens the test popup on the game screen's popup layer, so scripts can open popups before the
// real screens that open them exist.
inline void AddPopupOpener(engine::World& world) {
    testsupport::TestPopup::Register();
    engine::Node* button = world.CreateNode("btnTestPopup");
    button->survivesSceneSwitch = true;  // made before the game scene loads
    button->SetSizeDelta({160.0F, 56.0F});
    button->SetLocalPosition({0.0F, 612.0F, 0.0F});
    button->AddComponent<JoinOverlay>();
    button->AddComponent<engine::Image>()->sprite = "Sprites/popup_button";
    engine::World* w = &world;
    button->AddComponent<engine::Button>()->onClick.Add([w] {
        (void)QePopup::Create<testsupport::TestPopup>(testsupport::TestPopup::kTemplate,
                                                      w->Find("Scene_Game/uiPopup"));
    });
    engine::Node* text = button->CreateChild("txtTestPopup");
    text->SetAnchors({0.0F, 0.0F}, {1.0F, 1.0F});
    text->SetSizeDelta({0.0F, 0.0F});
    auto* label = text->AddComponent<engine::Label>();
    label->text = "Popup";
    label->fontSize = 26.0F;
}
