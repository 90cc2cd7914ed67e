#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class Component;
class World;
}  // namespace engine
namespace platform {
class Ads;
class CurlHttpClient;
class GamesService;
class HouseAds;
class LibnotifyNotifier;
class NativeBridge;
class Notifications;
class RemoteConfigSource;
}  // namespace platform

// The phone services of the desktop game, picked and installed for the service
// managers: house ads drawn by the game, remote configuration from the score server,
// the notification schedule file with desktop notifications, the local games profile
// and the SDL native bridge. Headless runs get the same house ads and games screen but
// in-memory services (offline remote config, no files), so they touch no file and no
// network.
class AppServices {
public:
    struct Options {
        bool headless = false;
        bool adFree = false;
        std::string serverUrl;           // the score server's base address
        bool headlessNetwork = false;    // headless: still talk to the score server (--server)
        long httpTimeoutMs = 10000;
        long httpConnectTimeoutMs = 5000;
        std::filesystem::path dataDir;   // the player's data folder
        bool headlessKeepsData = false;  // headless: the games-service profile is kept in dataDir too
        float bannerHeightPixels = 100.0F;
        float density = 1.0F;
        std::function<void()> quit;      // the program's quit path
    };

    // `world` must be current and outlive Shutdown.
    AppServices(Options options, engine::World& world);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // Installs the backends and draws the house-ad layer.
    void Install();
    // Stops the HTTP client; call before the world goes (its answers go to the world's
    // main-thread queue). The other services stay until destruction, after the world.
    void Shutdown();

    [[nodiscard]] platform::HouseAds* houseAds() const { return houseAds_.get(); }
    // The real HTTP client, or null in a headless run without the network.
    [[nodiscard]] platform::CurlHttpClient* http() const { return http_.get(); }

private:
    Options options_;
    engine::World& world_;
    engine::Component* timers_ = nullptr;
    std::unique_ptr<platform::CurlHttpClient> http_;
    std::unique_ptr<platform::HouseAds> houseAds_;
    std::unique_ptr<platform::RemoteConfigSource> remoteConfig_;
    std::unique_ptr<platform::LibnotifyNotifier> notifier_;
    std::unique_ptr<platform::Notifications> notifications_;
    std::unique_ptr<platform::GamesService> gamesService_;
    std::unique_ptr<platform::NativeBridge> native_;
};
