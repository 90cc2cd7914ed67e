/*
 * Passes a request to QeWWW and its reply, parsed, to the caller, reading the server address from
 * TournamentClient's settings at each send.
 */
#include "tournament/TournamentLink.h"

#include <utility>

#include "tournament/QeWWW.h"
#include "tournament/TournamentClient.h"
#include "tournament/TournamentRequests.h"

std::string TournamentLink::ServerUrl() { return TournamentClient::Configured().serverUrl; }

bool TournamentLink::IsNetworkReachable() { return TournamentClient::Instance()->IsNetworkReachable(); }

void TournamentLink::Send(std::string_view path, const nlohmann::ordered_json& fields,
                          std::function<void(const tournament::TournamentAnswer&)> done) {
    QeWWW::Instance()->SendPost(tournament::EndpointUrl(ServerUrl(), path), fields,
                                [done = std::move(done)](std::optional<std::string> body) {
                                    // An absent body is parsed too, so `done` also hears of a
                                    // failed request; an empty `done` is allowed.
                                    if (done) done(tournament::TournamentAnswer::ParseBody(body));
                                });
}
