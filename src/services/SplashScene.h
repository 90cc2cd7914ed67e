#pragma once

#include <string>
#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"
#include "engine/Routine.h"

// The controller of the first scene, "Scene_Splash": it plays the jingle, counts the
// launch, creates the shared managers in a fixed order (with a log line after each),
// sends this launch's user properties, starts the remote configuration without waiting
// for it, creates the ad and notification managers and, 2 seconds of game time later,
// switches to "Scene_Game". It lives with the services because it creates managers of
// every floor below.
class SplashScene : public engine::Component {
public:
    static constexpr std::string_view kClassName = "SplashScene";
    static constexpr std::string_view SCENE_SPLASH = "Scene_Splash";
    static constexpr std::string_view SCENE_GAME = "Scene_Game";
    // The scene templates.
    static constexpr std::string_view kSceneEntry = "Scenes/Scene_Splash";
    static constexpr std::string_view kGameSceneEntry = "Scenes/Scene_Game";
    static constexpr std::string_view kJingle = "Sounds/SFX/Splash";
    static constexpr double kSplashSeconds = 2.0;

    engine::NodeHandle audioTarnwick;  // the AudioSource that plays the jingle

    std::string strLanguage;  // the system language's English name
    std::string strLocale;    // the default locale's country code, may be empty

    [[nodiscard]] bool singletonsLoaded() const { return singletonsLoaded_; }
    // True during the 2 s wait before the game scene.
    [[nodiscard]] bool waitingForGameScene() const { return waiting_; }

    static void Apply(SplashScene& scene, const engine::PropertyReader& reader);

protected:
    void Awake() override;
    void Start() override;

private:
    engine::Routine StartUp();
    engine::Routine LoadSingletonInstances();
    void AnalyticsContinuation(const std::string& status);

    bool singletonsLoaded_ = false;
    bool continuationReturned_ = false;
    bool waiting_ = false;
};
