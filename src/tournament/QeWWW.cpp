/*
 * Passes score-server posts to one HTTP client pointer shared by the whole process. Installing a
 * client fills that slot, a world reset empties it, and each send reads it afresh, so a client
 * must be installed again after a reset.
 */
#include "tournament/QeWWW.h"

#include <mutex>
#include <utility>

#include "engine/Log.h"
#include "engine/World.h"

namespace {

platform::HttpClient*& InstalledClient() {
    static platform::HttpClient* client = nullptr;
    return client;
}

}  // namespace

void QeWWW::UseHttpClient(platform::HttpClient* http) {
    static std::once_flag hook;
    // Registered once however often a client is installed, so repeated calls do not pile up reset
    // hooks.
    std::call_once(hook, [] { engine::World::AddResetHook([] { InstalledClient() = nullptr; }); });
    InstalledClient() = http;
}

platform::HttpClient* QeWWW::HttpClient() { return InstalledClient(); }

void QeWWW::SendPost(const std::string& url, const nlohmann::ordered_json& fields,
                     tournament::PostCallback callback) {
    platform::HttpClient* http = InstalledClient();
    if (http == nullptr) {
        engine::LogError("QeWWW: no HTTP client installed; install one at start-up (QeWWW::UseHttpClient)");
        // Still later and on the main thread, as every answer is.
        world().mainThread().Post([callback = std::move(callback)] {
            if (callback) {
                callback(std::nullopt);
            }
        });
        return;
    }
    // The WireClient is a temporary that ends with this statement; the callback is moved into it.
    tournament::WireClient(*http).SendPost(url, fields, std::move(callback));
}
