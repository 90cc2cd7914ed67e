#include "services/SplashScene.h"


#include "board/SpritePool.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/PreferenceStore.h"
#include "platform/UtcTime.h"
#include "platform/WallClock.h"
#include "player/AudioSource.h"
#include "player/GameData.h"
#include "player/MusicManager.h"
#include "player/PrefKeys.h"
#include "player/SFXManager.h"
#include "services/AdsManager.h"
#include "services/ConfigManager.h"
#include "services/GameCenterManager.h"
#include "services/NotificationManager.h"
#include "services/PlatformServices.h"
#include "services/QeNative.h"
#include "services/Toast.h"
#include "services/UtcTicks.h"
#include "shell/Indicator.h"
#include "shell/Localization.h"
#include "shell/PrefabPool.h"
#include "shell/QeAnalytics.h"

namespace {

constexpr std::string_view kAvailable = "Available";
constexpr std::string_view kProgressNotSavedTerm = "Progress Not Saved";

}  // namespace

void SplashScene::Apply(SplashScene& scene, const engine::PropertyReader& reader) {
    reader.Get("audioTarnwick", scene.audioTarnwick);
}

void SplashScene::Awake() {
    // Text formats are the invariant culture's everywhere in this build (std::format and
    // fmt never use the process locale), so there is no culture to set here.
    const GameData* data = GameData::Instance();
    if (engine::Node* n = audioTarnwick.Get()) {
        if (auto* jingle = n->GetComponent<AudioSource>()) {
            jingle->SetVolume(data != nullptr ? data->SoundFxVolumn() * 0.01F : 1.0F);
            jingle->PlayOneShot(kJingle);
        }
    }
}

void SplashScene::Start() { StartRoutine("Start", StartUp()); }

engine::Routine SplashScene::StartUp() {
    // Frame rate, touch count and screen size are the desktop window's own; the social
    // network SDK has no desktop counterpart.
    if (platform::PreferenceStore* prefs = world().prefs) {
        prefs->SetInt(PrefKeys::LaunchCount, prefs->GetInt(PrefKeys::LaunchCount, 0) + 1);
    }
    co_await engine::WaitFrame{};
    co_await LoadSingletonInstances();
    (void)AdsManager::Instance();
    (void)NotificationManager::Instance();
    engine::LogInfo("NotificationManager Loaded");
    waiting_ = true;
    co_await engine::WaitSeconds{kSplashSeconds};
    waiting_ = false;
    // The games service signs in by itself from the game scene's opening.
    (void)GameCenterManager::Instance();
    // Loading the scene destroys this one; it runs after this frame's routines.
    world().mainThread().Post([] {
        engine::World* w = engine::World::Current();
        if (w == nullptr) return;
        if (w->LoadScene(kGameSceneEntry) == nullptr) {
            engine::LogError("SplashScene: scene \"{}\" did not load", kGameSceneEntry);
        }
        // A store that could be read but not written keeps this run's progress in memory
        // only: the player hears it once, in the game scene.
        if (w->prefs != nullptr && w->prefs->TakeCannotSaveNotice()) {
            Toast::Show(Localization::Term(kProgressNotSavedTerm));
        }
    });
}

engine::Routine SplashScene::LoadSingletonInstances() {
    QeNative* native = QeNative::Instance();
    strLanguage = native->SystemLanguageName();
    strLocale = native->UserLocaleCountryCode();

    // The continuation runs on the main thread after the check; this task waits until
    // it has returned (it starts the remote configuration and does not wait for it).
    auto check = PlatformServices::Installed().dependencyCheck;
    auto continueWith = [this](std::string status) {
        world().mainThread().Post([this, status = std::move(status)] {
            AnalyticsContinuation(status);
            continuationReturned_ = true;
        });
    };
    if (check) {
        check(continueWith);
    } else {
        continueWith(std::string(kAvailable));
    }
    co_await engine::WaitUntil{[this] { return continuationReturned_; }};

    (void)SpritePool::Instance();
    co_await engine::WaitRealSeconds{0.001};
    engine::LogInfo("SpritePool Loaded");
    (void)PrefabPool::Instance();
    co_await engine::WaitRealSeconds{0.001};
    engine::LogInfo("PrefabPool Loaded");
    (void)Indicator::Instance();
    co_await engine::WaitRealSeconds{0.001};
    engine::LogInfo("Indicator Loaded");
    (void)MusicManager::Instance();
    co_await engine::WaitRealSeconds{0.001};
    engine::LogInfo("MusicManager Loaded");
    (void)SFXManager::Instance();
    co_await engine::WaitRealSeconds{0.001};
    engine::LogInfo("SFXManager Loaded");
    singletonsLoaded_ = true;
}

void SplashScene::AnalyticsContinuation(const std::string& status) {
    if (status != kAvailable) {
        engine::LogError("Could not resolve all app-services dependencies: {}", status);
        return;
    }
    platform::PreferenceStore* prefs = world().prefs;
    const std::int32_t launches = prefs != nullptr ? prefs->GetInt(PrefKeys::LaunchCount, 0) : 0;
    QeAnalytics::SetUserProperty(QeAnalytics::PropertyLaunchCount, std::to_string(launches));
    QeAnalytics::SetUserProperty(QeAnalytics::PropertyLanguage, strLanguage);
    QeAnalytics::SetUserProperty(QeAnalytics::PropertyLocale, strLocale);
    const platform::WallClock* clock = world().wallClock;
    const std::int64_t now = clock != nullptr ? clock->NowUnixMillis() : 0;
    if (prefs != nullptr && prefs->GetString(PrefKeys::FirstOpen, "").empty()) {
        prefs->SetString(PrefKeys::FirstOpen, std::to_string(UtcTicks::FromUnixMillis(now)));
        QeAnalytics::SetUserProperty(QeAnalytics::PropertyFirstOpenDate, platform::UtcDate(now));
    }
    engine::LogInfo("ConfigManager Load Begin");
    ConfigManager::Instance()->Init([](bool) { engine::LogInfo("ConfigManager Loaded"); });
}
