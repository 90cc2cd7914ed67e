/*
 * Chooses the score server's address and connects the HTTP client, the reachability probe and the
 * device facts to the tournament code for as long as one object lives. The constructor settles on
 * a client first, because QeWWW and the probe both use it, then passes the probe's raw pointer to
 * TournamentClient::Configure. The destructor withdraws the probe and the client before the
 * members that own them are destroyed.
 */
#include "app/TournamentSetup.h"

#include <fmt/format.h>

#include "app/AppOptions.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/PreferenceStore.h"
#include "platform/Random.h"
#include "platform/http/ReachabilityProbe.h"
#include "platform/http/ScriptedHttpClient.h"
#include "tournament/QeWWW.h"
#include "tournament/TournamentClient.h"

namespace {

// This device's identifier for the score server: drawn once and kept in the preferences.
std::string DeviceId(engine::World& world) {
    platform::PreferenceStore* prefs = world.prefs;
    if (prefs != nullptr && prefs->HasKey(TournamentSetup::kDeviceIdKey)) {
        return prefs->GetString(TournamentSetup::kDeviceIdKey, "");
    }
    std::string id;
    // Each draw is padded to eight hex digits, so four draws give 32 characters; a draw of 255
    // adds "000000ff".
    for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", static_cast<unsigned>(world.random->Range(0, 0x7fffffff)));
    if (prefs != nullptr) {
        prefs->SetString(TournamentSetup::kDeviceIdKey, id);
        prefs->Flush();
    }
    return id;
}

}  // namespace

bool TournamentSetup::IsServerUrl(const std::string& url) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (url.starts_with(scheme) && url.size() > scheme.size() && url[scheme.size()] != '/') return true;
    }
    return false;
}

std::string TournamentSetup::ResolveServerUrl(platform::PreferenceStore& prefs, const AppOptions& options) {
    if (options.serverGiven) {
        prefs.SetString(kServerUrlKey, options.serverUrl);
        prefs.Flush();
        return options.serverUrl;
    }
    if (prefs.HasKey(kServerUrlKey)) {
        std::string stored = prefs.GetString(kServerUrlKey, "");
        // A stored address that fails the test is passed over but not erased.
        if (IsServerUrl(stored)) return stored;
        engine::LogWarning("quillmere: the stored score server \"{}\" is not an http or https address; using {}",
                           stored, options.serverUrl);
    }
    return options.serverUrl;
}

TournamentSetup::TournamentSetup(engine::World& world, platform::HttpClient* http, const std::string& serverUrl) {
    if (http == nullptr) {
        // offline_ is declared before probe_, so the probe is destroyed first, while its client
        // still exists.
        offline_ = std::make_unique<platform::ScriptedHttpClient>(world.mainThread());
        http = offline_.get();
        engine::LogInfo("quillmere: no score server in this run (give --server URL to play tournaments)");
    }
    QeWWW::UseHttpClient(http);
    probe_ = std::make_unique<platform::ReachabilityProbe>(
        *http, [&world] { return world.realTime(); }, platform::ReachabilityProbe::Options{serverUrl + "/", 2.0});
    TournamentClient::Settings settings;
    settings.serverUrl = serverUrl;
    settings.probe = probe_.get();
    settings.device.deviceId = DeviceId(world);
    settings.device.deviceModel = "Desktop";
    settings.device.platform = "Linux";
    settings.device.deviceOs = "Linux";
    settings.device.bundleId = "com.quillmere.desktop";
    settings.device.appVersion = "1.0";
    TournamentClient::Configure(std::move(settings));
}

TournamentSetup::~TournamentSetup() {
    // Works on a copy of the current settings so that only the probe pointer changes; left in
    // place, it would dangle once probe_ is destroyed.
    TournamentClient::Settings cleared = TournamentClient::Configured();
    cleared.probe = nullptr;
    TournamentClient::Configure(std::move(cleared));
    QeWWW::UseHttpClient(nullptr);
}
