/*
 * Shows the gift text for a level and, on OK, turns a per-level mark in the preferences into one
 * hint. SetLevel and OnClickOk share level_, so the text and the mark refer to the same level once
 * SetLevel has run. Each path through OnClickOk past its first check ends in Close, whether or not
 * a hint was given.
 */
#include "game/popups/GiftPopup.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "platform/PreferenceStore.h"
#include "player/GameData.h"
#include "player/PrefKeys.h"
#include "shell/Localization.h"
#include "shell/LocalizedLabel.h"

void GiftPopup::Start() {
    QePopup::Start();
    BindClick(btnOk, [this] { OnClickOk(); });
}

void GiftPopup::SetLevel(std::int32_t level) {
    level_ = level;
    if (txtGift == nullptr) return;
    // A label with a LocalizedLabel gets its term through that component, which can show it again
    // by itself; a plain label gets the finished text.
    if (auto* localized = txtGift->node()->GetComponent<LocalizedLabel>()) {
        localized->SetTerm("Level Clear Gift", level);
    } else {
        txtGift->SetText(Localization::FormatTerm("Level Clear Gift", level));
    }
}

void GiftPopup::OnClickOk() {
    if (isClosed) return;
    // Zero means SetLevel was not called, so the current stage names the mark.
    const std::int32_t level = level_ > 0 ? level_ : GameData::Instance()->stage;
    platform::PreferenceStore* prefs = world().prefs;
    const std::string key = PrefKeys::StageGift(level);
    if (prefs == nullptr) {
        engine::LogWarning("GiftPopup: no preference store; the gift of level {} is not given", level);
    } else if (prefs->GetInt(key, 0) != 0) {
        engine::LogWarning("GiftPopup: the gift of level {} was already taken; no hint added", level);
    } else {
        // The mark goes to durable storage before the hint: a crash in between loses one
        // hint at worst, never gives the gift twice.
        prefs->SetInt(key, 1);
        prefs->Flush();
        GameData* data = GameData::Instance();
        data->SetHintCount(data->HintCount() + 1);
    }
    Close();
}

void GiftPopup::OnBackButtonPressed() {}

void GiftPopup::Apply(GiftPopup& popup, const engine::PropertyReader& reader) {
    reader.Get("anim", popup.anim);
    reader.Get("txtGift", popup.txtGift);
    reader.Get("btnOk", popup.btnOk);
}
