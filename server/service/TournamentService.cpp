/*
 * Answers the players' tournament requests and closes tournaments whose grace period is over,
 * rewarding the top ranks. Start loads the calendar and the boards of the live tournaments; after
 * that Handle runs Tick whenever the next deadline has passed and then dispatches the request.
 * Changes are written to the database through the write queue first, and only then to the
 * in-memory player directory and boards. Boards are loaded on first need and shared between
 * request threads through shared_ptr, so one dropped from the cache stays valid for those still
 * using it. Refusals leave as ApiError.
 */
#include "service/TournamentService.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <set>

#include "api/ApiError.h"
#include "service/MemoryStandings.h"
#include "service/NameRules.h"
#include "service/RandomIds.h"
#include "store/Repository.h"

namespace {

// Must agree with the number of levels TournamentScheduler::PickLevels draws, which has its own
// literal 5.
constexpr std::int32_t kRounds = 5;
constexpr std::size_t kOlderBoardsKept = 2;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 127 would be where char is signed.
std::string LowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TournamentService::TournamentService(const TournamentSettings& settings, const Clock& clock, SessionPool& reads,
                                     WriteQueue& writes, StandingsFactory makeStandings)
    : settings_(settings),
      clock_(clock),
      reads_(reads),
      writes_(writes),
      scheduler_(settings, reads, writes),
      makeStandings_(std::move(makeStandings)) {
    if (!makeStandings_) {
        makeStandings_ = [](const TournamentRecord& t) { return std::make_shared<MemoryStandings>(t.tournamentId); };
    }
}

// The order matters. The calendar comes first because LoadBoard looks tournaments up in it, and
// the last change id is taken before the boards are read, so an admin change made during loading
// is applied by the next SyncAdminChanges instead of being missed.
void TournamentService::Start() {
    scheduler_.Load();
    lastChangeId_ = reads_.With([](Session& s) { return Repository::LastChangeId(s); });
    const auto started = std::chrono::steady_clock::now();
    for (const auto& tournament : scheduler_.Live()) {
        const auto board = LoadBoard(tournament.tournamentId);
        spdlog::info("tournament {}: {} entries, {} ranked", tournament.tournamentId, board->EntryCount(),
                     board->RankedCount());
    }
    lastRebuildMs_ =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    spdlog::info("rank index rebuilt in {} ms", lastRebuildMs_.load());
    Tick();
}

Answer TournamentService::Handle(Endpoint endpoint, const Request& request) {
    // Tournaments are started and closed by whichever request first arrives after the deadline.
    // Several requests may get here together: Current and Close each take a lock and check again.
    if (clock_.NowMs() >= nextDeadline_.load()) Tick();
    switch (endpoint) {
        case Endpoint::JoinTournament:
            return Join(std::get<JoinRequest>(request));
        case Endpoint::GetTournamentNewData:
            return NewData(std::get<TournamentQuery>(request));
        case Endpoint::RefreshTournamentRank:
            return RefreshRank(std::get<TournamentQuery>(request));
        case Endpoint::FinishTournament:
            return Finish(std::get<FinishRequest>(request));
        case Endpoint::GetLeaderboard:
            return Leaderboard(std::get<LeaderboardRequest>(request));
        case Endpoint::ChangeAvatar:
            return ChangeAvatar(std::get<AvatarRequest>(request));
        case Endpoint::SetNickName:
            return SetNickName(std::get<NameRequest>(request));
        case Endpoint::AcceptTournamentReward:
            return AcceptReward(std::get<RewardRequest>(request));
    }
    throw ApiError(StatusCode::UnknownPath);
}

// Moves the calendar on to now, closes what is due and works out when this has to happen again.
// Each close has its own try block, so one failure does not keep the other tournaments from
// closing.
void TournamentService::Tick() {
    const std::int64_t now = clock_.NowMs();
    const TournamentRecord current = scheduler_.Current(now);
    currentId_ = current.tournamentId;
    bool closeFailed = false;
    for (const auto& tournament : scheduler_.DueForClosing(now)) {
        try {
            Close(tournament, now);
        } catch (const std::exception& error) {
            // Retried on a later tick; the request that happened to trigger it goes on.
            spdlog::warn("closing tournament {} failed, retried in a second: {}", tournament.tournamentId,
                         error.what());
            closeFailed = true;
        }
    }
    // The earliest of the current end and the end plus grace of each unclosed tournament. If the
    // current one ends at 1,600,000 and the previous one ended at 1,000,000 with 30 s of grace,
    // the next tick is due at 1,030,000. Live is read again here so that tournaments closed just
    // above no longer count.
    std::int64_t deadline = current.endsAt;
    for (const auto& tournament : scheduler_.Live()) {
        if (!tournament.closed) {
            deadline = std::min(deadline, tournament.endsAt + std::int64_t{settings_.graceSeconds} * 1000);
        }
    }
    nextDeadline_ = closeFailed ? std::min(deadline, now + 1000) : deadline;
}

// Applies the admin changes recorded since the last call. The mutex keeps two callers from
// applying the same changes and from moving lastChangeId_ backwards.
void TournamentService::SyncAdminChanges() {
    std::lock_guard lock(syncMutex_);
    const auto changes = reads_.With([&](Session& s) { return Repository::ChangesAfter(s, lastChangeId_); });
    for (const auto& change : changes) {
        if (change.kind == "player") {
            const auto userId = static_cast<std::int32_t>(change.subject);
            const auto player = reads_.With([&](Session& s) { return Repository::FindPlayer(s, userId); });
            if (player) {
                const PlayerCard card{player->name, player->country, player->avatar, player->hidden};
                directory_.Put(userId, card);
                // A shared lock is enough: the map itself does not change, and each board does its
                // own locking.
                std::shared_lock boardsLock(boardsMutex_);
                for (auto& [id, board] : boards_) board->SetHidden(userId, player->hidden);
            }
        } else if (change.kind == "tournament") {
            scheduler_.Reload(static_cast<std::int32_t>(change.subject));
            // Zero makes the next request run Tick, because the reloaded record may have another
            // end or closed state than the one the deadline was computed from.
            nextDeadline_ = 0;
        }
        // Advanced after each change, not once at the end. If 41 succeeds and 42 throws, the next
        // call starts again at 42 and does not repeat 41.
        lastChangeId_ = change.changeId;
        spdlog::info("admin change {}: {} {}", change.changeId, change.kind, change.subject);
    }
}

std::size_t TournamentService::CachedStandings() const {
    std::shared_lock lock(boardsMutex_);
    return boards_.size();
}

void TournamentService::CheckDatabase() {
    // Makes a real round trip to the database; whatever it throws reaches the caller.
    reads_.With([](Session& s) { (void)s.Query("SELECT 1", {}); });
}

// Answers 0 while the current board is not loaded, rather than loading it just to be counted.
std::int32_t TournamentService::RankedInCurrent() const {
    std::shared_lock lock(boardsMutex_);
    const auto found = boards_.find(currentId_.load());
    return found == boards_.end() ? 0 : found->second->RankedCount();
}

// Also refreshes currentId_, which LoadBoard and EvictOldBoards use to tell which board must stay
// cached, so request paths should come through here rather than call the scheduler directly.
TournamentRecord TournamentService::CurrentTournament(std::int64_t now) {
    TournamentRecord current = scheduler_.Current(now);
    currentId_ = current.tournamentId;
    return current;
}

TournamentRecord TournamentService::RequireTournament(std::int32_t tournamentId) const {
    auto tournament = scheduler_.Find(tournamentId);
    if (!tournament) throw ApiError(StatusCode::UnknownTournament);
    return *tournament;
}

// Looks in the directory first and falls back to the database, keeping what it finds there for the
// next call. Ids of zero or below are refused without a query.
PlayerCard TournamentService::RequireUser(std::int32_t userId) {
    if (userId <= 0) throw ApiError(StatusCode::UnknownUser);
    if (auto card = directory_.Get(userId)) return *card;
    const auto player = reads_.With([&](Session& s) { return Repository::FindPlayer(s, userId); });
    if (!player) throw ApiError(StatusCode::UnknownUser);
    PlayerCard card{player->name, player->country, player->avatar, player->hidden};
    directory_.Put(userId, card);
    return card;
}

// For callers that need the player to exist but not the card: a player already in the directory
// costs one lookup and no copy of the card.
void TournamentService::RequireKnownUser(std::int32_t userId) {
    if (userId > 0 && directory_.Contains(userId)) return;
    (void)RequireUser(userId);
}

std::shared_ptr<Standings> TournamentService::Board(const TournamentRecord& tournament) {
    {
        std::shared_lock lock(boardsMutex_);
        const auto found = boards_.find(tournament.tournamentId);
        if (found != boards_.end()) return found->second;
    }
    return LoadBoard(tournament.tournamentId);
}

// Loads are serialized by loadMutex_, so threads asking for the same missing board wait, then find
// it in the second lookup instead of reading the tournament again. boardsMutex_ is taken only
// briefly, so boards already cached are served during a long load. Where both are held, loadMutex_
// is taken first.
std::shared_ptr<Standings> TournamentService::LoadBoard(std::int32_t tournamentId) {
    std::lock_guard loading(loadMutex_);
    {
        std::lock_guard lock(boardsMutex_);
        const auto found = boards_.find(tournamentId);
        if (found != boards_.end()) return found->second;
    }
    const auto record = scheduler_.Find(tournamentId);
    if (!record) throw ApiError(StatusCode::UnknownTournament);
    auto board = makeStandings_(*record);
    // Keyset pages by userId keep each query short however large the tournament is.
    std::vector<StandingRecord> rows;
    // Each batch continues after the last userId of the one before, which relies on LoadStandings
    // returning rows by ascending userId. With a batch size of 1000, 2500 rows arrive as 1000,
    // 1000 and 500, and the short batch ends the loop; 2000 rows need a third, empty one.
    std::int32_t after = 0;
    for (;;) {
        auto batch = reads_.With([&](Session& s) {
            return Repository::LoadStandings(s, tournamentId, after, settings_.rebuildBatch);
        });
        for (auto& row : batch) {
            // Filling the directory on the way spares leaderboards a database read for each of
            // these players.
            directory_.Put(row.entry.userId, PlayerCard{row.name, row.country, row.avatar, row.hidden});
        }
        const bool last = static_cast<std::int32_t>(batch.size()) < settings_.rebuildBatch;
        if (!batch.empty()) after = batch.back().entry.userId;
        rows.insert(rows.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
        if (last) break;
    }
    board->Rebuild(rows);
    const auto live = scheduler_.Live();
    // True for a board loaded only because a request named a tournament that is neither current
    // nor live. Such boards are limited in number, so requests for old tournaments cannot fill the
    // memory.
    const bool older = tournamentId != currentId_.load() &&
                       std::none_of(live.begin(), live.end(),
                                    [&](const TournamentRecord& t) { return t.tournamentId == tournamentId; });
    std::lock_guard lock(boardsMutex_);
    // Published only after Rebuild has finished, so no request sees a half-filled board.
    boards_[tournamentId] = board;
    if (older) {
        olderBoards_.push_back(tournamentId);
        // The board loaded first goes first, however recently it was used: after 3, 4 and 5 have
        // been loaded in that order, 3 is dropped.
        while (olderBoards_.size() > kOlderBoardsKept) {
            boards_.erase(olderBoards_.front());
            olderBoards_.pop_front();
        }
    }
    return board;
}

// Returns the player's entry, making one at `now` if there is none. The database is written before
// the board, since the shared kind of board reads the entry back from there.
Standings::Entry TournamentService::EnsureJoined(Standings& board, std::int32_t userId, bool hidden,
                                                 std::int64_t now) {
    if (auto entry = board.Find(userId)) return *entry;
    writes_.Run([&](Session& s) { Repository::EnsureEntry(s, board.TournamentId(), userId, now); });
    board.EnsureEntry(userId, now, hidden);
    // Read back rather than built from `now`: another server may have entered the player earlier,
    // and that earlier time is the one that counts.
    return *board.Find(userId);
}

TournamentDataOut TournamentService::DataFor(const TournamentRecord& tournament, std::int32_t userId,
                                             std::int64_t now) {
    TournamentDataOut out;
    out.tournamentId = tournament.tournamentId;
    out.roundDatas = tournament.levels;
    const std::int64_t leftMs = tournament.endsAt - now;
    // Rounds up to whole seconds and never goes below 1: 1500 ms left gives 2, 1000 gives 1, and a
    // tournament that ended a moment ago still gives 1.
    out.tournamentTimeLeft = static_cast<std::int32_t>(std::max<std::int64_t>(1, (leftMs + 999) / 1000));
    // Looked up by player alone, so a reward from an earlier tournament shows up in the data of
    // the current one. Without a pending reward the two fields keep their defaults.
    const auto reward = reads_.With([&](Session& s) { return Repository::PendingReward(s, userId); });
    if (reward) {
        out.rewardId = reward->rewardId;
        out.rewardRank = reward->rank;
    }
    return out;
}

// Finds or creates the player, stores the facts the device sent and enters the player in the
// current tournament, then answers with data and position. Identity is worked out afresh on every
// attempt, because a constraint error means that a concurrent join has changed what the lookups
// will find.
Answer TournamentService::Join(const JoinRequest& request) {
    if (request.avatar < 1 || request.avatar > 30) throw ApiError(StatusCode::InvalidAvatar);
    const std::int64_t now = clock_.NowMs();
    const TournamentRecord tournament = CurrentTournament(now);

    PlayerRecord player;
    bool isNew = true;
    PlayerRecord before;  // the player as stored before this join
    for (int attempt = 0;; ++attempt) {
        // Who is this? A social id names the player on any device; otherwise the device
        // does, unless the device's player belongs to another social account.
        bool deviceKnown = false;
        std::optional<PlayerRecord> known = reads_.With([&](Session& s) -> std::optional<PlayerRecord> {
            if (request.socialId) {
                if (auto id = Repository::FindUserBySocial(s, *request.socialId))
                    return Repository::FindPlayer(s, *id);
            }
            if (auto id = Repository::FindUserByDevice(s, request.deviceId)) {
                // Set even when the device's player is turned down below. The device row exists in
                // that case, so it has to be upserted: a plain insert would fail on its key on
                // every attempt.
                deviceKnown = true;
                auto byDevice = Repository::FindPlayer(s, *id);
                // If the device belongs to a player with social id A and the request brings an
                // unknown social id B, the answer is nobody: B gets a new player and the device is
                // moved to it. A device player without a social id is accepted and takes on the
                // one in the request.
                if (byDevice && request.socialId && byDevice->socialId &&
                    *byDevice->socialId != *request.socialId) {
                    return std::nullopt;
                }
                return byDevice;
            }
            return std::nullopt;
        });
        isNew = !known.has_value();
        player = known.value_or(PlayerRecord{});
        before = player;
        // A request without a social id leaves the stored one in place.
        if (request.socialId) player.socialId = request.socialId;
        player.avatar = request.avatar;
        player.country = LowerAscii(request.country);
        player.level = request.level;
        player.deviceModel = request.deviceModel;
        player.platform = request.platform;
        player.deviceOs = request.deviceOs;
        player.osVersion = request.osVersion;
        player.language = request.language;
        player.bundleId = request.bundleId;
        player.appVersion = request.appVersion;
        player.updatedAt = now;
        // Only a new player gets a placeholder name and a creation time; a returning one keeps the
        // name chosen earlier.
        if (isNew) {
            player.name = RandomIds::PlaceholderName();
            player.createdAt = now;
        }
        try {
            // Player, device and tournament entry are written in one job, so the entry always
            // refers to a player stored along with it.
            writes_.Run([&](Session& s) {
                if (isNew) {
                    // Random ids can collide, so one is drawn until it is free. The check runs
                    // inside the write job, next to the insert that depends on it.
                    do {
                        player.userId = RandomIds::NextId();
                    } while (Repository::UserIdTaken(s, player.userId));
                    Repository::InsertPlayer(s, player);
                } else {
                    Repository::UpdatePlayerFacts(s, player);
                }
                // A device no player had is inserted, not upserted: when a concurrent join
                // of the same device has committed its player meanwhile, the insert fails
                // on the key and the retry below finds that player instead of making a
                // second one. (A new social id is guarded the same way by its unique key.)
                if (isNew && !deviceKnown) {
                    Repository::InsertDevice(s, request.deviceId, player.userId, now);
                } else {
                    Repository::UpsertDevice(s, request.deviceId, player.userId, now);
                }
                Repository::EnsureEntry(s, tournament.tournamentId, player.userId, now);
            });
            break;
        } catch (const DbError& error) {
            // A concurrent join of the same device or social id created the player first.
            if (!error.IsConstraint() || attempt >= 3) throw;
        }
    }

    const PlayerCard card{player.name, player.country, player.avatar, player.hidden};
    directory_.Put(player.userId, card);
    const auto board = Board(tournament);
    // A new player has no earlier card to replace, and a join does not change a known player's
    // name, so country and avatar are the only card fields to compare.
    if (!isNew && (before.country != player.country || before.avatar != player.avatar)) PublishCard(player.userId);
    // The entry is already in the database from the write above; this tells the board about it
    // before the position is asked for.
    board->EnsureEntry(player.userId, now, player.hidden);
    const Standings::Position position = board->PositionOf(player.userId);

    JoinAnswer answer;
    answer.tournament = DataFor(tournament, player.userId, now);
    answer.user = TournamentUserOut{player.userId, position.rank,  position.bestScore,
                                    player.name,   player.country, player.avatar};
    answer.refreshTime = settings_.refreshTime;
    if (isNew) spdlog::debug("new player {}", player.userId);
    return answer;
}

// The tournament in the request only has to exist. The answer is about the one running now, which
// the player is entered in if needed, so a client still holding an ended tournament moves on to
// the next.
Answer TournamentService::NewData(const TournamentQuery& request) {
    const PlayerCard card = RequireUser(request.userId);
    (void)RequireTournament(request.tournamentId);
    const std::int64_t now = clock_.NowMs();
    const TournamentRecord tournament = CurrentTournament(now);
    const auto board = Board(tournament);
    EnsureJoined(*board, request.userId, card.hidden, now);
    const Standings::Position position = board->PositionOf(request.userId);
    return NewDataAnswer{DataFor(tournament, request.userId, now), position.bestScore, position.rank};
}

// Unlike NewData, this answers for the tournament named, even a closed one, and enters nobody.
Answer TournamentService::RefreshRank(const TournamentQuery& request) {
    RequireKnownUser(request.userId);
    const TournamentRecord tournament = RequireTournament(request.tournamentId);
    const Standings::Position position = Board(tournament)->PositionOf(request.userId);
    return StandingAnswer{position.bestScore, position.rank};
}

// Checks a finished run against the closing time, the player's entry, the score floor and the time
// available, then stores it if it beats the best known. Lower scores are better.
Answer TournamentService::Finish(const FinishRequest& request) {
    const std::int64_t now = clock_.NowMs();
    const TournamentRecord tournament = RequireTournament(request.tournamentId);
    // The grace period lets in runs that were under way at the end: with an end at 1,000,000 and
    // 30 s of grace, a score is still taken at 1,030,000 and refused at 1,030,001.
    if (tournament.closed || now > tournament.endsAt + std::int64_t{settings_.graceSeconds} * 1000) {
        throw ApiError(StatusCode::TournamentClosed);
    }
    const auto board = Board(tournament);
    // The entry is looked up first because having one already proves the player exists. Only when
    // it is missing is the player checked, to tell an unknown user from one who has not joined.
    const auto entry = board->Find(request.userId);
    if (!entry) {
        (void)RequireUser(request.userId);
        throw ApiError(StatusCode::NotJoined);
    }
    // A floor of 20 per round gives 100 in total. It is never less than 1, because a best score of
    // 0 means that there is no result yet.
    const std::int32_t floor = std::max(1, settings_.scoreFloorPerRound * kRounds);
    if (request.score < floor) {
        throw ApiError(StatusCode::ScoreBelowFloor, "score below the floor of " + std::to_string(floor));
    }
    // A run cannot have lasted longer than the time since the player received the tournament.
    const std::int64_t allowedMs = now - entry->joinedAt + std::int64_t{settings_.scoreSlackSeconds} * 1000;
    // One unit of score counts as 10 ms. A player entered 60,000 ms ago, with 5 s of slack, has
    // 65,000 ms: 6500 passes and 6501 is refused. The multiplication is done in 64 bits, so a huge
    // score cannot overflow and slip through.
    if (std::int64_t{request.score} * 10 > allowedMs) throw ApiError(StatusCode::ScoreTooLarge);

    // A score that is equal or worse costs no write and just gets the current position. The entry
    // may be slightly out of date, which does no harm, since OfferScore itself keeps the better of
    // the two.
    const Standings::Position position =
        entry->bestScore == 0 || request.score < entry->bestScore
            ? board->OfferScore(request.userId, request.score, now,
                                [&](CommitTicket* ticket) {
                                    // Passing the ticket on ties the board to the group commit:
                                    // with shared ranks, the pending mark is sent before the
                                    // transaction and the rank update after it.
                                    writes_.Run(
                                        [&](Session& s) {
                                            Repository::SendScoreOffer(s, tournament.tournamentId,
                                                                       request.userId, request.score, now);
                                        },
                                        ticket);
                                })
            : board->PositionOf(request.userId);
    return StandingAnswer{position.bestScore, position.rank};
}

Answer TournamentService::Leaderboard(const LeaderboardRequest& request) {
    RequireKnownUser(request.userId);
    const TournamentRecord tournament = RequireTournament(request.tournamentId);
    if (request.rangeFrom < 0) throw ApiError(StatusCode::InvalidRange);
    const auto board = Board(tournament);
    const Standings::Page page = board->PageAt(request.rangeFrom, settings_.leaderboardPageSize);
    const auto& rows = page.rows;
    LeaderboardAnswer answer;
    answer.leaderboardMax = page.total;
    answer.rows.reserve(rows.size());
    // Kept in the same order as the rows, so that one index serves ids, rows and answer alike. The
    // callback counts on being called once per id, in this order, also for ids without a card.
    std::vector<std::int32_t> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) ids.push_back(row.userId);
    // One pass under one lock of the directory (a lock per row was shared by every
    // request thread); a player who joined through another server since this one
    // loaded is read once afterwards.
    std::vector<std::size_t> unknown;
    std::size_t i = 0;
    directory_.ForEach(ids, [&](std::int32_t userId, const PlayerCard* card) {
        const RankEntry& row = rows[i];
        TournamentUserOut out;
        // Another player's id is their only key: never publish it.
        out.userId = userId == request.userId ? userId : 0;
        // Positions count from 0 and ranks from 1: with rangeFrom 20, the first row has rank 21.
        out.rank = request.rangeFrom + static_cast<std::int32_t>(i) + 1;
        out.score = row.score;
        if (card) {
            out.name = card->name;
            out.country = card->country;
            out.avatar = card->avatar;
        } else {
            unknown.push_back(i);
        }
        answer.rows.push_back(std::move(out));
        ++i;
    });
    // Done after the pass over the directory because RequireUser may query the database and then
    // puts the card into that same directory.
    for (const std::size_t at : unknown) {
        const PlayerCard card = RequireUser(ids[at]);
        TournamentUserOut& out = answer.rows[at];
        out.name = card.name;
        out.country = card.country;
        out.avatar = card.avatar;
    }
    return answer;
}

// The database is written first, then this server's directory, and only then is the change
// announced, so whoever reads the card on the announcement finds the new avatar.
Answer TournamentService::ChangeAvatar(const AvatarRequest& request) {
    if (request.avatar < 1 || request.avatar > 30) throw ApiError(StatusCode::InvalidAvatar);
    (void)RequireUser(request.userId);
    const std::int64_t now = clock_.NowMs();
    writes_.Run([&](Session& s) { Repository::SetAvatar(s, request.userId, request.avatar, now); });
    directory_.SetAvatar(request.userId, request.avatar);
    PublishCard(request.userId);
    return DoneAnswer{};
}

Answer TournamentService::SetNickName(const NameRequest& request) {
    const auto checked = NameRules::Check(request.name);
    if (const auto* refusal = std::get_if<NameRules::Refusal>(&checked)) {
        throw ApiError(StatusCode::InvalidName, refusal->reason);
    }
    // The name that Check returned is what gets stored, not the text of the request. This is a
    // reference into `checked`, which therefore has to outlive it.
    const std::string& name = std::get<std::string>(checked);
    (void)RequireUser(request.userId);
    const std::int64_t now = clock_.NowMs();
    writes_.Run([&](Session& s) { Repository::SetName(s, request.userId, name, now); });
    directory_.SetName(request.userId, name);
    PublishCard(request.userId);
    return DoneAnswer{};
}

// Lets the update itself decide: it reports one changed row to the call that accepted the reward,
// so of two concurrent requests only one succeeds.
Answer TournamentService::AcceptReward(const RewardRequest& request) {
    (void)RequireUser(request.userId);
    (void)RequireTournament(request.tournamentId);
    if (request.rewardId <= 0) throw ApiError(StatusCode::UnknownReward);
    const std::int64_t now = clock_.NowMs();
    std::int64_t changed = 0;
    writes_.Run(
        [&](Session& s) { changed = Repository::AcceptReward(s, request.rewardId, request.userId, now); });
    if (changed == 1) return DoneAnswer{};
    // Nothing was changed, so the reward is read to find out why. One that belongs to another
    // player is reported as unknown, just like one that does not exist.
    const auto reward = reads_.With([&](Session& s) { return Repository::FindReward(s, request.rewardId); });
    if (!reward || reward->userId != request.userId) throw ApiError(StatusCode::UnknownReward);
    throw ApiError(StatusCode::RewardAlreadyAccepted);
}

// Closes one tournament and stores the rewards of its top ranks. The record passed in may be out
// of date by the time the mutex is held, so the scheduler is asked again and a tournament closed
// meanwhile is left alone.
void TournamentService::Close(const TournamentRecord& tournament, std::int64_t now) {
    std::lock_guard lock(closeMutex_);
    const auto fresh = scheduler_.Find(tournament.tournamentId);
    if (!fresh || fresh->closed) return;
    const auto board = Board(*fresh);
    // Read before the write job starts. If the ranks cannot be answered right now this throws with
    // nothing written, the tournament stays open, and Tick tries again later.
    const auto winners = board->PageAt(0, settings_.rewardRanks).rows;
    bool closedHere = true;
    writes_.Run([&](Session& s) {
        // The row lock makes this exactly-once across servers on one database: a second
        // closer waits for the first to commit, then finds the tournament closed.
        closedHere = Repository::CloseTournament(s, fresh->tournamentId) == 1;
        if (!closedHere) return;
        // Winners come in rank order, so counting up from 1 gives each reward its rank. The
        // rewards go into the same job as the close, and a server that finds the tournament
        // already closed inserts none.
        std::int32_t rank = 0;
        for (const auto& winner : winners) {
            RewardRecord reward;
            do {
                reward.rewardId = RandomIds::NextId();
            } while (Repository::RewardIdTaken(s, reward.rewardId));
            reward.userId = winner.userId;
            reward.tournamentId = fresh->tournamentId;
            reward.rank = ++rank;
            reward.createdAt = now;
            Repository::InsertReward(s, reward);
        }
    });
    // Done whichever server closed it, so that this one stops listing the tournament as due.
    scheduler_.MarkClosed(fresh->tournamentId);
    if (!closedHere) {
        spdlog::info("tournament {} was closed by another server", fresh->tournamentId);
        EvictOldBoards();
        return;
    }
    spdlog::info("tournament {} closed: {} ranked, {} rewards", fresh->tournamentId, board->RankedCount(),
                 winners.size());
    EvictOldBoards();
}

// Keeps the boards of the live tournaments and the current one and drops the rest. The ids to keep
// are collected before boardsMutex_ is taken, so the scheduler's lock is not acquired while
// holding it.
void TournamentService::EvictOldBoards() {
    std::set<std::int32_t> keep;
    for (const auto& tournament : scheduler_.Live()) keep.insert(tournament.tournamentId);
    keep.insert(currentId_.load());
    std::lock_guard lock(boardsMutex_);
    for (auto it = boards_.begin(); it != boards_.end();) {
        it = keep.contains(it->first) ? std::next(it) : boards_.erase(it);
    }
    // The boards listed here were neither live nor current when loaded, so the loop has dropped
    // them and the list starts afresh.
    olderBoards_.clear();
}

void TournamentService::PublishCard(std::int32_t userId) {
    // The callback is optional; without one, a changed card stays known to this server and the
    // database alone.
    if (announce_) announce_(userId);
}

// Replaces cached cards with what the database holds, so it has to run after the change was
// committed. It updates the directory only: the hidden state on the boards is changed by
// SyncAdminChanges.
void TournamentService::ReloadCards(const std::vector<std::int32_t>& userIds) {
    for (const std::int32_t userId : userIds) {
        // Only players this server has met: the others are read when first needed.
        if (!directory_.Contains(userId)) continue;
        const auto player = reads_.With([&](Session& s) { return Repository::FindPlayer(s, userId); });
        if (player) directory_.Put(userId, PlayerCard{player->name, player->country, player->avatar, player->hidden});
    }
}
