/*
 * Keeps a cached yes-or-no answer about one server and renews it with GETs whose replies come back
 * by callback, so a query costs at most the start of a request.
 */
#include "platform/http/ReachabilityProbe.h"

#include <utility>

namespace platform {

ReachabilityProbe::ReachabilityProbe(HttpClient& http, std::function<double()> now, Options options)
    : http_(http), now_(std::move(now)), options_(std::move(options)),
      self_(std::make_shared<ReachabilityProbe*>(this)) {
    Refresh();
}

// A check still in flight finds the probe gone through the shared slot.
ReachabilityProbe::~ReachabilityProbe() { *self_ = nullptr; }

bool ReachabilityProbe::IsReachable() {
    if (!reachable_ && !checking_ && now_() - lastCheck_ >= options_.recheckSeconds) Refresh();
    return reachable_;
}

void ReachabilityProbe::Refresh() {
    if (checking_) return;
    checking_ = true;
    lastCheck_ = now_();
    ++checksStarted_;
    std::weak_ptr<ReachabilityProbe*> slot = self_;
    http_.Get(HttpGet{options_.url}, [slot](HttpResult result) {
        auto held = slot.lock();
        if (!held || *held == nullptr) return;
        ReachabilityProbe& probe = **held;
        probe.checking_ = false;
        probe.reachable_ = result.Finished();
        // Stamped again on completion, so the wait counts from the answer: a failed check started
        // at 10 s and answered at 13 s is repeated from 15 s on with the default 2 s.
        probe.lastCheck_ = probe.now_();
    });
}

}  // namespace platform
