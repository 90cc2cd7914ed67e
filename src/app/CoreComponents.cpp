#include "app/CoreComponents.h"

#include "board/Board.h"
#include "board/Cell.h"
#include "board/EventSystemDragModifier.h"
#include "board/SpritePool.h"
#include "engine/ComponentRegistry.h"
#include "player/AudioSource.h"
#include "player/ButtonClickSound.h"
#include "player/GameData.h"
#include "player/MusicManager.h"
#include "player/SFXAnimatorPlayer.h"
#include "player/SFXManager.h"
#include "shell/Indicator.h"
#include "shell/LocalizedLabel.h"
#include "shell/Localization.h"
#include "shell/PrefabPool.h"
#include "shell/QeSafeAreaUI.h"
#include "services/SplashScene.h"

void RegisterCoreComponents() {
    engine::ComponentRegistry& registry = engine::ComponentRegistry::Global();
    registry.Register<PrefabPool>("PrefabPool", &PrefabPool::Apply);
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
    registry.Register<SplashScene>("SplashScene", &SplashScene::Apply);
}
