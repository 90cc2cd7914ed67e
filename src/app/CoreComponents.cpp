/*
 * Fills the engine's process-wide component registry, pairing a string name with a C++ class and,
 * for most classes, with that class's Apply function. It runs as one straight list with no
 * conditions and keeps no state of its own; what it adds lives in the registry.
 * DesktopApp::SetUpWorld calls it after the world has its platform pointers and before the splash
 * scene is loaded.
 */
#include "app/CoreComponents.h"

#include "board/Board.h"
#include "board/Cell.h"
#include "board/EventSystemDragModifier.h"
#include "board/SpritePool.h"
#include "engine/ComponentRegistry.h"
#include "game/GameScene.h"
#include "player/AudioSource.h"
#include "player/ButtonClickSound.h"
#include "player/GameData.h"
#include "player/MusicManager.h"
#include "player/SFXAnimatorPlayer.h"
#include "player/SFXManager.h"
#include "player/SettingPopup.h"
#include "game/popups/AllClearPopup.h"
#include "game/popups/ExitPopup.h"
#include "game/popups/GiftPopup.h"
#include "game/popups/NetworkPopup.h"
#include "game/popups/PromoPopup.h"
#include "game/popups/PromoPopupBanner.h"
#include "game/popups/ReviewPopup.h"
#include "game/popups/ShopPopup.h"
#include "shell/Indicator.h"
#include "shell/LocalizedLabel.h"
#include "shell/Localization.h"
#include "shell/PrefabPool.h"
#include "shell/QeSafeAreaUI.h"
#include "game/Door.h"
#include "game/StageButton.h"
#include "game/StageScroll.h"
#include "services/SplashScene.h"
#include "tournament/AvatarPopup.h"
#include "tournament/NamePopup.h"
#include "tournament/T2MinPopup.h"
#include "tournament/TLeaderBoardUser.h"
#include "tournament/TResultPopup.h"
#include "tournament/TRewardPopup.h"
#include "tournament/TTipPopup.h"
#include "tournament/Tournament.h"
#include "tournament/TournamentChallengeMessage.h"
#include "tournament/TournamentScroll.h"

void RegisterCoreComponents() {
    // Held by reference on purpose: a copy would collect the entries and leave the global registry
    // without them.
    engine::ComponentRegistry& registry = engine::ComponentRegistry::Global();
    // In these entries the string equals the class name. The compiler checks the class and the
    // Apply pointer but not the string, so after renaming a class the text beside it has to be
    // compared by hand.
    registry.Register<PrefabPool>("PrefabPool", &PrefabPool::Apply);
    // An entry with no second argument hands over no Apply function. When such a class gains one,
    // it has to be added here too, or the registry never learns of it.
    registry.Register<Localization>("Localization");
    registry.Register<LocalizedLabel>("LocalizedLabel", &LocalizedLabel::Apply);
    registry.Register<Indicator>("Indicator", &Indicator::Apply);
    registry.Register<QeSafeAreaUI>("QeSafeAreaUI");
    registry.Register<SpritePool>("SpritePool", &SpritePool::Apply);
    registry.Register<GameData>("GameData");
    registry.Register<AudioSource>("AudioSource", &AudioSource::Apply);
    registry.Register<MusicManager>("MusicManager", &MusicManager::Apply);
    registry.Register<SFXManager>("SFXManager", &SFXManager::Apply);
    registry.Register<ButtonClickSound>("ButtonClickSound");
    registry.Register<SFXAnimatorPlayer>("SFXAnimatorPlayer");
    registry.Register<Board>("Board", &Board::Apply);
    registry.Register<Cell>("Cell", &Cell::Apply);
    registry.Register<EventSystemDragModifier>("EventSystemDragModifier", &EventSystemDragModifier::Apply);
    // DesktopApp::TrackStartup searches the world for this class to tell whether the splash is
    // still up.
    registry.Register<SplashScene>("SplashScene", &SplashScene::Apply);
    registry.Register<SettingPopup>("SettingPopup", &SettingPopup::Apply);
    registry.Register<GiftPopup>("GiftPopup", &GiftPopup::Apply);
    registry.Register<ReviewPopup>("ReviewPopup", &ReviewPopup::Apply);
    registry.Register<AllClearPopup>("AllClearPopup", &AllClearPopup::Apply);
    registry.Register<ExitPopup>("ExitPopup", &ExitPopup::Apply);
    registry.Register<NetworkPopup>("NetworkPopup", &NetworkPopup::Apply);
    registry.Register<PromoPopup>("PromoPopup", &PromoPopup::Apply);
    registry.Register<PromoPopupBanner>("PromoPopupBanner", &PromoPopupBanner::Apply);
    registry.Register<ShopPopup>("ShopPopup", &ShopPopup::Apply);
    registry.Register<Door>("Door", &Door::Apply);
    registry.Register<StageScroll>("StageScroll", &StageScroll::Apply);
    registry.Register<StageButton>("StageButton", &StageButton::Apply);
    registry.Register<Tournament>("Tournament", &Tournament::Apply);
    registry.Register<TournamentScroll>("TournamentScroll", &TournamentScroll::Apply);
    registry.Register<TLeaderBoardUser>("TLeaderBoardUser", &TLeaderBoardUser::Apply);
    registry.Register<NamePopup>("NamePopup", &NamePopup::Apply);
    registry.Register<AvatarPopup>("AvatarPopup", &AvatarPopup::Apply);
    registry.Register<TRewardPopup>("TRewardPopup", &TRewardPopup::Apply);
    registry.Register<T2MinPopup>("T2MinPopup", &T2MinPopup::Apply);
    registry.Register<TResultPopup>("TResultPopup", &TResultPopup::Apply);
    registry.Register<TTipPopup>("TTipPopup", &TTipPopup::Apply);
    registry.Register<TournamentChallengeMessage>("TournamentChallengeMessage", &TournamentChallengeMessage::Apply);
    // DesktopApp::Front finds the running game by this class, and back handling, the letter keys
    // and the script's board access go through it. While the world holds no such component they
    // get a null pointer.
    registry.Register<GameScene>("GameScene");
}
