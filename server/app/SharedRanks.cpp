#include "app/SharedRanks.h"

#include <spdlog/spdlog.h>

#include <stdexcept>
#include <thread>

#include "api/ApiError.h"
#include "http/RedisRateLimiter.h"
#include "service/RedisStandings.h"

SharedRanks::SharedRanks(const ServerSettings& settings) : settings_(settings) {
    std::string why;
    const auto url = RedisUrl::Parse(settings.ranks, why);
    if (!url) throw std::runtime_error("ranks " + settings.ranks + ": " + why);
    // One connection per request thread keeps every request from waiting for another's.
    const auto poolSize = static_cast<std::size_t>(settings.httpThreads) + 4;
    redis_ = std::make_unique<RedisClient>(*url, poolSize, std::chrono::milliseconds(1000));
    std::vector<RedisUrl> replicaUrls;
    for (const auto& text : settings.ranksReplicas) {
        const auto replica = RedisUrl::Parse(text, why);
        if (!replica) throw std::runtime_error("ranksReplicas " + text + ": " + why);
        replicaUrls.push_back(*replica);
    }
    // Reads go to replicas once they are checked sound, so a replica that is down at
    // start delays nothing: its reads go to the primary meanwhile.
    replicas_ = std::make_unique<RedisReplicas>(*redis_, replicaUrls, poolSize, std::chrono::milliseconds(1000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.ranksWaitSeconds);
    for (bool told = false;; told = true) {
        try {
            const std::string runId = redis_->RunId();
            spdlog::info("ranks in Redis at {} (run id {}), keys under \"{}\"", url->Describe(), runId,
                         settings.ranksPrefix);
            for (const auto& replica : replicaUrls)
                spdlog::info("ranks: reads may go to the replica {} once it is caught up", replica.Describe());
            // Writes need the primary's list of replicas from the first answer on.
            replicas_->CheckNow();
            replicas_->Start();
            return;
        } catch (const RedisError& error) {
            if (std::chrono::steady_clock::now() >= deadline) {
                throw std::runtime_error(
                    std::string(error.what()) +
                    ". Start Redis, correct \"ranks\", or set ranksWaitSeconds to wait for it.");
            }
            if (!told) spdlog::warn("{}; waiting up to {} s for it", error.what(), settings.ranksWaitSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
}

SharedRanks::~SharedRanks() { Stop(); }

TournamentService::StandingsFactory SharedRanks::Standings(SessionPool& reads,
                                                           RankKeeper::LiveTournaments live) {
    keeper_ = std::make_unique<RankKeeper>(*redis_, reads, settings_.ranksPrefix, settings_.rebuildBatch,
                                           std::move(live), 500, replicas_.get());
    return [this, &reads](const TournamentRecord& tournament) {
        // A new tournament's set is made at once (it is empty); one with many entries is
        // rebuilt here before the first answer from it, as the in-memory index is.
        keeper_->CheckOne(tournament);
        return std::make_shared<RedisStandings>(keeper_->StoreFor(tournament), reads, *keeper_);
    };
}

std::unique_ptr<RateLimiter> SharedRanks::Limiter(const Clock& clock, double perSecond, double burst) {
    return std::make_unique<RedisRateLimiter>(clock, perSecond, burst, *redis_, settings_.ranksPrefix);
}

void SharedRanks::Start() {
    if (!keeper_) return;
    if (!keeper_->CheckAll())
        spdlog::warn(
            "ranks: not every live tournament's set is ready yet; rank reads are refused until it is");
    keeper_->Start();
}

void SharedRanks::ShareCards(TournamentService& service) {
    cards_ = std::make_unique<RedisCardFeed>(*redis_, settings_.ranksPrefix);
    service.AnnounceCardChangesTo([this](std::int32_t userId) {
        try {
            cards_->Announce(userId);
        } catch (const RedisError& error) {
            keeper_->ReportFailure(error.what());
            throw ApiError(StatusCode::RanksUnavailable, "stored, but the other servers could not be told");
        }
    });
    // Reading starts at the stream's end as it is now, before this server answers anyone.
    try {
        (void)cards_->Poll();
    } catch (const RedisError& error) {
        keeper_->ReportFailure(error.what());
    }
    cardsThread_ = std::thread([this, &service] {
        std::unique_lock lock(stopMutex_);
        while (!stopping_) {
            stopWake_.wait_for(lock, std::chrono::milliseconds(250), [&] { return stopping_; });
            if (stopping_) break;
            lock.unlock();
            try {
                service.ReloadCards(cards_->Poll());
            } catch (const std::exception& error) {
                spdlog::debug("card changes: {}", error.what());
            }
            lock.lock();
        }
    });
}

void SharedRanks::Stop() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopWake_.notify_all();
    if (cardsThread_.joinable()) cardsThread_.join();
    if (keeper_) keeper_->Stop();
    if (replicas_) replicas_->Stop();
}
