#include "tournament/TournamentLink.h"

#include <utility>

#include "engine/World.h"
#include "tournament/QeWWW.h"
#include "tournament/TournamentRequests.h"

namespace {

struct LinkSettings {
    std::string serverUrl{TournamentLink::kDefaultServerUrl};
    std::function<bool()> reachable;
};

LinkSettings& Settings() {
    static LinkSettings settings;
    static const bool hooked = [] {
        engine::World::AddResetHook([] { Settings() = LinkSettings{}; });
        return true;
    }();
    (void)hooked;
    return settings;
}

}  // namespace

void TournamentLink::Configure(std::string serverUrl, std::function<bool()> reachable) {
    Settings().serverUrl = std::move(serverUrl);
    Settings().reachable = std::move(reachable);
}

const std::string& TournamentLink::ServerUrl() { return Settings().serverUrl; }

bool TournamentLink::IsNetworkReachable() {
    const auto& reachable = Settings().reachable;
    return !reachable || reachable();
}

void TournamentLink::Send(std::string_view path, const nlohmann::ordered_json& fields,
                          std::function<void(const tournament::TournamentAnswer&)> done) {
    QeWWW::Instance()->SendPost(tournament::EndpointUrl(ServerUrl(), path), fields,
                                [done = std::move(done)](std::optional<std::string> body) {
                                    if (done) done(tournament::TournamentAnswer::ParseBody(body));
                                });
}
