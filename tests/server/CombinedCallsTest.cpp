#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "rank/CombinedCalls.h"

namespace {

struct Call {
    int input = 0;
    int answer = 0;
    int servedWith = 0;  // how many calls shared its round trip
};

// Calls that come while the one slot is taken are served together, each answered with
// its own outcome, each exactly once; a round trip that fails fails only its own calls.
TEST(CombinedCalls, CallsThatComeWhileTheSlotIsTakenShareTheNextRoundTrip) {
    CombinedCalls<Call> calls(1);
    std::mutex gate;
    gate.lock();  // holds the first round trip until every other call has queued
    std::atomic<int> serves{0};
    const auto serve = [&](std::span<Call* const> group) {
        if (serves.fetch_add(1) == 0) {
            std::lock_guard held(gate);
        }
        for (Call* call : group) {
            if (call->input < 0) throw std::runtime_error("refused");
            call->answer = call->input * 10;
            call->servedWith = static_cast<int>(group.size());
        }
    };

    Call first{1};
    std::thread starter([&] { calls.Run(first, serve); });
    while (serves.load() == 0) std::this_thread::yield();

    constexpr int kOthers = 6;
    std::vector<Call> others(kOthers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kOthers; ++i) {
        others[i].input = i + 2;
        threads.emplace_back([&, i] { calls.Run(others[i], serve); });
    }
    while (calls.Queued() < kOthers) std::this_thread::yield();
    gate.unlock();
    starter.join();
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(first.answer, 10);
    EXPECT_EQ(first.servedWith, 1);
    for (const Call& call : others) {
        EXPECT_EQ(call.answer, call.input * 10);
        EXPECT_EQ(call.servedWith, kOthers) << "the queued calls went in one round trip";
    }
    EXPECT_EQ(serves.load(), 2);

    // A failing round trip: its calls see the failure, later ones are served again.
    Call bad{-1};
    EXPECT_THROW(calls.Run(bad, serve), std::runtime_error);
    Call after{7};
    calls.Run(after, serve);
    EXPECT_EQ(after.answer, 70);
}

}  // namespace
