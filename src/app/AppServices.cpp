/*
 * Builds the platform back ends for one run and hands them to PlatformServices as raw pointers,
 * while AppServices keeps ownership. The constructor makes the timer node and the house ads for
 * every run, then splits: a headless run gets scripted and recording back ends, a windowed one the
 * networked and file-backed ones. Callers construct, then Install, then Shutdown while the world
 * still exists; the installed pointers stay valid until destruction.
 */
#include "app/AppServices.h"

#include <cstdlib>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/headless/RecordingNotifications.h"
#include "platform/headless/ScriptedNativeBridge.h"
#include "platform/headless/ScriptedRemoteConfig.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/local/HouseAds.h"
#include "platform/local/LibnotifyNotifier.h"
#include "platform/local/LocalGamesService.h"
#include "platform/local/ScheduleFileNotifications.h"
#include "platform/local/ServerRemoteConfig.h"
#include "platform/sdl/SdlNativeBridge.h"
#include "services/GamesServiceScreen.h"
#include "services/HouseAdsView.h"
#include "services/PlatformServices.h"
#include "services/Toast.h"

namespace {

// How often the score server is asked for newer remote config.
constexpr double kRemoteConfigPollSeconds = 300.0;

// An unset and an empty USER both fall back to "Player", so the profile never starts with a blank
// name.
std::string PlayerName() {
    const char* user = std::getenv("USER");
    return user != nullptr && *user != '\0' ? std::string(user) : std::string("Player");
}

}  // namespace

AppServices::AppServices(Options options, engine::World& world) : options_(std::move(options)), world_(world) {
    // A surviving node whose component owns the services' delayed calls.
    engine::Node* host = world_.CreateNode("ServiceTimers");
    host->survivesSceneSwitch = true;
    timers_ = host->AddComponent<engine::Component>();

    // Built even when ad-free, because Install dereferences houseAds_ without a test.
    platform::HouseAds::Options ads;
    ads.bannerHeightPixels = options_.bannerHeightPixels;
    ads.density = options_.density;
    ads.adFree = options_.adFree;
    houseAds_ = std::make_unique<platform::HouseAds>(ads);
    if (options_.adFree) engine::LogInfo("quillmere: ad-free: house ads are not shown (the ad policy still runs)");

    platform::CurlHttpClient::Options httpOptions;
    httpOptions.timeoutMs = options_.httpTimeoutMs;
    httpOptions.connectTimeoutMs = options_.httpConnectTimeoutMs;
    // Remote config stays scripted here even with headlessNetwork, which only adds the client that
    // http() returns. The early return leaves notifier_ null, and http_ too without the network.
    if (options_.headless) {
        if (options_.headlessNetwork) http_ = std::make_unique<platform::CurlHttpClient>(world_.mainThread(), httpOptions);
        remoteConfig_ = std::make_unique<platform::ScriptedRemoteConfig>();
        notifications_ = std::make_unique<platform::RecordingNotifications>();
        gamesService_ = std::make_unique<platform::LocalGamesService>(
            options_.headlessKeepsData ? options_.dataDir / "games-profile.json" : std::filesystem::path(), "Player",
            [](const platform::LocalGamesProfile& profile) { (void)GamesServiceScreen::Open(profile); });
        native_ = std::make_unique<platform::ScriptedNativeBridge>();
        return;
    }

    http_ = std::make_unique<platform::CurlHttpClient>(world_.mainThread(), httpOptions);
    engine::NodeHandle timerNode = host;
    // The services outlive the world, so timers_ may already be gone when one asks for a delay.
    // The handle is tested first, and a call for a dead node is dropped, never run.
    auto schedule = [timerNode, this](double seconds, std::function<void()> call) {
        if (timerNode.Alive()) timers_->CallLater(static_cast<float>(seconds), engine::Clock::Real, std::move(call));
    };
    // Keeps a reference to the client, so http_ has to exist before this line. The path is
    // appended as it is: serverUrl must not end in a slash.
    remoteConfig_ = std::make_unique<platform::ServerRemoteConfig>(
        *http_, *world_.wallClock, schedule,
        platform::ServerRemoteConfig::Options{options_.serverUrl + "/remote_config",
                                              options_.dataDir / "remote_config.json", kRemoteConfigPollSeconds});
    notifier_ = std::make_unique<platform::LibnotifyNotifier>("Quillmere");
    notifications_ = std::make_unique<platform::ScheduleFileNotifications>(
        options_.dataDir / "notifications.json", *world_.wallClock, notifier_.get(),
        [](const std::string& title, const std::string& text) { Toast::Show(title + ": " + text); });
    gamesService_ = std::make_unique<platform::LocalGamesService>(
        options_.dataDir / "games-profile.json", PlayerName(),
        [](const platform::LocalGamesProfile& profile) { (void)GamesServiceScreen::Open(profile); });
    // A share leaves the app on a phone: the same pause and return here, at once.
    native_ = std::make_unique<platform::sdl::SdlNativeBridge>([this](const std::string&) {
        Toast::Show("Copied to the clipboard: paste it to share");
        // Both calls are made within this callback, and the order matters: the second one leaves
        // the app running again.
        world_.SetApplicationPaused(true);
        world_.SetApplicationPaused(false);
    });
}

// Defined here because unique_ptr needs the complete types, which the header only
// forward-declares. Members die in reverse order of declaration, so remoteConfig_ goes before the
// http_ it refers to, and notifications_ before notifier_.
AppServices::~AppServices() = default;

void AppServices::Install() {
    PlatformServices services;
    services.ads = houseAds_.get();
    services.remoteConfig = remoteConfig_.get();
    services.notifications = notifications_.get();
    services.gamesService = gamesService_.get();
    services.native = native_.get();
    services.quit = options_.quit;
    PlatformServices::Install(services);
    (void)HouseAdsView::Create(*houseAds_, [](const std::string& mode) {
        engine::LogInfo("house ad: the player asked for the {} mode", mode);
    });
}

void AppServices::Shutdown() {
    // Null in a headless run without the network. The client is stopped but not freed, so the
    // reference in remoteConfig_ stays valid.
    if (http_) http_->Shutdown();
}
