/*
 * Feeds leaderboard rows to the recycling list on the same node. The rows live in parameters.data,
 * and the list is told of each change so that its item count matches; it calls back to create a
 * view or fill one by index. Rows may be added before Awake, which then hands their count to the
 * list.
 */
#include "tournament/TournamentScroll.h"

#include "engine/Node.h"
#include "engine/RecyclingView.h"
#include "engine/World.h"
#include "tournament/TLeaderBoardUser.h"

void TournamentScroll::Awake() {
    list_ = GetComponent<engine::RecyclingView>();
    if (list_ == nullptr) return;
    // A template already set on this component wins over the list's own.
    if (parameters.itemTemplate.empty()) parameters.itemTemplate = list_->itemTemplate;
    list_->createView = [this](engine::Node& content) { return CreateViewsHolder(content); };
    list_->bindItem = [this](int index, engine::Node& view) { UpdateViewsHolder(index, view); };
    // Set last, so both callbacks are in place before the list learns of any items.
    list_->SetItemCount(Count());
}

void TournamentScroll::AddItemRange(const std::vector<TournamentUser>& rows) {
    if (rows.empty()) return;
    // Taken before the insert, as the index of the first new row: 10 rows added to 20 are
    // announced at 20.
    const int at = Count();
    parameters.data.insert(parameters.data.end(), rows.begin(), rows.end());
    if (list_ != nullptr) list_->InsertItems(at, static_cast<int>(rows.size()));
}

void TournamentScroll::RemoveAll() {
    if (list_ == nullptr) return;
    parameters.data.clear();
    list_->SetItemCount(0);
}

engine::Node* TournamentScroll::CreateViewsHolder(engine::Node& content) {
    return world().Instantiate(parameters.itemTemplate, &content);
}

void TournamentScroll::UpdateViewsHolder(int index, engine::Node& view) {
    if (index < 0 || index >= Count()) return;
    if (auto* row = view.GetComponent<TLeaderBoardUser>()) row->SetData(parameters.data[static_cast<std::size_t>(index)]);
}

std::vector<TLeaderBoardUser::Shown> TournamentScroll::ShownRows() const {
    std::vector<TLeaderBoardUser::Shown> rows;
    if (list_ == nullptr) return rows;
    for (int index = 0; index < list_->itemCount(); ++index) {
        const engine::Node* view = list_->ViewOf(index);
        // Rows without a view, or with a hidden one, are skipped, so positions in the result are
        // not data indices.
        if (view == nullptr || !view->activeInHierarchy()) continue;
        if (const auto* row = view->GetComponent<TLeaderBoardUser>()) rows.push_back(row->shown());
    }
    return rows;
}

void TournamentScroll::Apply(TournamentScroll& scroll, const engine::PropertyReader& reader) {
    reader.Get("itemTemplate", scroll.parameters.itemTemplate);
}
