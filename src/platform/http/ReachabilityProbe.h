#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/http/HttpClient.h"

namespace platform {

// Whether a server answers, without ever blocking the caller: IsReachable returns the
// cached result of the last check, and checks run in the background as GETs of `url`
// through the HTTP client (any HTTP status counts as reachable; no exchange does not).
// A check starts at construction, on Refresh (failures and returns from the
// background call it) and, while the result is "unreachable", on IsReachable once the
// last check is older than `recheckSeconds`; never two at once. Main thread only.
class ReachabilityProbe {
public:
    struct Options {
        std::string url;
        double recheckSeconds = 2.0;
    };

    // `now` gives seconds on any steady clock. `http` must outlive the probe.
    ReachabilityProbe(HttpClient& http, std::function<double()> now, Options options);
    ~ReachabilityProbe();
    ReachabilityProbe(const ReachabilityProbe&) = delete;
    ReachabilityProbe& operator=(const ReachabilityProbe&) = delete;

    // The cached result (true until a check says otherwise).
    [[nodiscard]] bool IsReachable();
    // Starts a check unless one is running.
    void Refresh();
    [[nodiscard]] bool Checking() const { return checking_; }
    [[nodiscard]] int ChecksStarted() const { return checksStarted_; }

private:
    HttpClient& http_;
    std::function<double()> now_;
    Options options_;
    bool reachable_ = true;
    bool checking_ = false;
    double lastCheck_ = 0.0;
    int checksStarted_ = 0;
    std::shared_ptr<ReachabilityProbe*> self_;
};

}  // namespace platform
