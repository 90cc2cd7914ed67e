#pragma once

#include <memory>
#include <string>

namespace engine {
class World;
}
namespace platform {
class HttpClient;
class PreferenceStore;
class ReachabilityProbe;
class ScriptedHttpClient;
}  // namespace platform
struct AppOptions;

// The client end of the score server in the program: installs the HTTP client for
// QeWWW, the reachability probe and the tournament client's settings (server address,
// device facts). Without an HTTP client (a headless run without --server) every
// request fails at once: the run stays off the network and repeatable.
class TournamentSetup {
public:
    // Preference key of the score server's address given with --server.
    static constexpr const char* kServerUrlKey = "server_url";
    // Preference key of this device's random identifier for the score server.
    static constexpr const char* kDeviceIdKey = "tournament_device_id";

    // `http` may be null; it and `world` must outlive this.
    TournamentSetup(engine::World& world, platform::HttpClient* http, const std::string& serverUrl);
    ~TournamentSetup();
    TournamentSetup(const TournamentSetup&) = delete;
    TournamentSetup& operator=(const TournamentSetup&) = delete;

    // The address to use: --server (then stored for later runs), else the stored one
    // when it is still a valid http or https address, else the default.
    [[nodiscard]] static std::string ResolveServerUrl(platform::PreferenceStore& prefs, const AppOptions& options);
    // True for an http:// or https:// address with a host.
    [[nodiscard]] static bool IsServerUrl(const std::string& url);

private:
    std::unique_ptr<platform::ScriptedHttpClient> offline_;
    std::unique_ptr<platform::ReachabilityProbe> probe_;
};
