/*
 * Copies remote values into the manager's public fields through one table that pairs each key name
 * with a member. Init runs a chain of asynchronous steps, each started from the callback of the
 * one before: defaults, fetch, activation, then ReadValues. Later pushes enter through OnUpdate,
 * which activates and reads again. Callbacks that touch the manager first check a weak pointer to
 * alive_, because the service can answer after the manager is gone.
 */
#include "services/ConfigManager.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "platform/RemoteConfigSource.h"
#include "services/PlatformServices.h"

namespace {

// A successful fetch younger than this is answered from the service's cache.
constexpr std::int64_t kMaxCacheAgeSeconds = 3 * 3600;

// Which member pointer is set also selects the type a remote value must have, so adding a setting
// takes a field and one row in the table.
struct Key {
    std::string_view name;
    std::int32_t ConfigManager::*intField = nullptr;  // one of the two is set
    bool ConfigManager::*boolField = nullptr;
};

// The keys in the order the defaults are handed over and the values read.
const std::array<Key, 10> kKeys = {{
    {"ADS_LAUNCH_TIME_LIMIT", &ConfigManager::ADS_LAUNCH_TIME_LIMIT, nullptr},
    {"ADS_TIME_LIMIT", &ConfigManager::ADS_TIME_LIMIT, nullptr},
    {"ADS_PLAY_COUNT_LIMIT", &ConfigManager::ADS_PLAY_COUNT_LIMIT, nullptr},
    {"ADS_BANNER_ENABLED", nullptr, &ConfigManager::ADS_BANNER_ENABLED},
    {"ADS_GAME_INTERSTITIAL_ENABLED", nullptr, &ConfigManager::ADS_GAME_INTERSTITIAL_ENABLED},
    {"ADS_TOURNAMENT_INTERSTITIAL_ENABLED", nullptr, &ConfigManager::ADS_TOURNAMENT_INTERSTITIAL_ENABLED},
    {"ADS_FOCUS_INTERSTITIAL_ENABLED", nullptr, &ConfigManager::ADS_FOCUS_INTERSTITIAL_ENABLED},
    {"TUTORIAL_ADS_FREE_LEVEL", &ConfigManager::TUTORIAL_ADS_FREE_LEVEL, nullptr},
    {"REVIEW_POPUP_ID", &ConfigManager::REVIEW_POPUP_ID, nullptr},
    {"REVIEW_POPUP_LEVEL", &ConfigManager::REVIEW_POPUP_LEVEL, nullptr},
}};

// Why `value` cannot go into an int32 field, or empty when it can.
std::string_view IntProblem(const platform::RemoteValue& value) {
    using Kind = platform::RemoteValue::Kind;
    // A Number that is not of the Integer kind is refused whatever its value; it is never rounded
    // into the field.
    if (value.kind == Kind::Number) return "out of range";
    if (value.kind != Kind::Integer) return "not an integer";
    // The received integer can be wider than the field. 3,000,000,000 exceeds the int32 maximum of
    // 2,147,483,647, and the cast in ReadValues would turn it into a different number.
    if (value.intValue < std::numeric_limits<std::int32_t>::min() ||
        value.intValue > std::numeric_limits<std::int32_t>::max()) {
        return "out of range";
    }
    return {};
}

}  // namespace

void ConfigManager::Init(std::function<void(bool)> done) {
    platform::RemoteConfigSource* source = PlatformServices::Installed().remoteConfig;
    if (source == nullptr) {
        engine::LogWarning("ConfigManager: no remote-config service installed; the defaults apply");
        if (done) done(false);
        return;
    }
    std::vector<std::pair<std::string, platform::RemoteValue>> defaults;
    // The defaults are taken from the fields themselves, so the built-in numbers are written in
    // one place, the class definition.
    for (const Key& key : kKeys) {
        defaults.emplace_back(std::string(key.name), key.intField != nullptr
                                                         ? platform::RemoteValue::Integer(this->*key.intField)
                                                         : platform::RemoteValue::Bool(this->*key.boolField));
    }
    // The nested callbacks share this one holder, so `done` itself is not copied at each step. It
    // may be empty, hence the test before each call.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    std::weak_ptr<bool> alive = alive_;
    source->SetDefaults(std::move(defaults), [this, source, alive, finish] {
        // If the manager is destroyed on the way, the chain stops here or at a later step and
        // `done` is never called.
        if (alive.expired()) return;
        source->Fetch(kMaxCacheAgeSeconds, [this, source, alive, finish] {
            if (alive.expired()) return;
            const auto status = source->LastFetchStatus();
            const std::string why = source->LastFetchError();
            engine::LogInfo("Remote config fetch completed: {}{}", platform::RemoteFetchStatusName(status),
                            why.empty() ? std::string() : " (" + why + ")");
            // A failed fetch ends before activation: the fields stay as they are, and this run
            // registers no update listener.
            if (status != platform::RemoteFetchStatus::Success) {
                if (*finish) (*finish)(false);
                return;
            }
            // The flag passed by Activate is ignored; the values are read in either case.
            source->Activate([this, source, alive, finish](bool) {
                if (alive.expired()) return;
                ReadValues();
                // Init may run more than once; the flag keeps later runs from registering the
                // listener again.
                if (!isListenerInit) {
                    std::weak_ptr<bool> weak = alive_;
                    source->SetUpdateListener([this, weak](const platform::RemoteConfigUpdate& update) {
                        if (!weak.expired()) OnUpdate(update.error, update.updatedKeys);
                    });
                    isListenerInit = true;
                }
                if (*finish) (*finish)(true);
            });
        });
    });
}

void ConfigManager::ReadValues() {
    platform::RemoteConfigSource* source = PlatformServices::Installed().remoteConfig;
    if (source == nullptr) return;
    std::vector<std::string> refused;
    for (const Key& key : kKeys) {
        const platform::RemoteValue value = source->GetValue(key.name);
        // A key the service does not have is skipped without a warning, and its field keeps the
        // current value.
        if (value.kind == platform::RemoteValue::Kind::Missing) continue;
        if (key.intField != nullptr) {
            const std::string_view problem = IntProblem(value);
            if (problem.empty()) {
                this->*key.intField = static_cast<std::int32_t>(value.intValue);
            } else {
                // Refusals are collected so that one bad value does not stop the remaining keys
                // from being read, and a single warning can list them together.
                refused.push_back(fmt::format("{} = {} ({})", key.name, value.text, problem));
            }
        } else if (value.kind == platform::RemoteValue::Kind::Bool) {
            this->*key.boolField = value.boolValue;
        } else {
            refused.push_back(fmt::format("{} = {} (not true or false)", key.name, value.text));
        }
    }
    if (!refused.empty()) {
        engine::LogWarning("Remote config: kept the current value of {}", fmt::join(refused, ", "));
    }
    engine::LogInfo("Remote config fetched");
}

// The key names are used just for the log; after activation ReadValues goes through the whole
// table again.
void ConfigManager::OnUpdate(const std::string& error, const std::vector<std::string>& keys) {
    if (!error.empty()) {
        engine::LogWarning("Error occurred while listening: {}", error);
        return;
    }
    engine::LogInfo("Updated keys: {}", fmt::join(keys, ", "));
    platform::RemoteConfigSource* source = PlatformServices::Installed().remoteConfig;
    if (source == nullptr) return;
    std::weak_ptr<bool> alive = alive_;
    source->Activate([this, alive](bool) {
        if (!alive.expired()) ReadValues();
    });
}

void ConfigManager::OnDestroy() {
    // Only the instance that registered the listener removes it, so destroying a duplicate leaves
    // the real one subscribed.
    if (isListenerInit && IsTheInstance()) {
        if (platform::RemoteConfigSource* source = PlatformServices::Installed().remoteConfig) {
            source->SetUpdateListener({});
        }
        isListenerInit = false;
    }
    // Expires the weak pointers held by pending callbacks, so a late fetch or activation returns
    // before using the manager.
    alive_.reset();
}
