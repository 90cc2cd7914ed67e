#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "player/TournamentRecords.h"
#include "tournament/TLeaderBoardUser.h"

namespace engine {
class RecyclingView;
class Node;
}  // namespace engine

// The ranked list of the leaderboard: a recycling list (engine::RecyclingView on the
// same node) over a list of TournamentUser rows, in list order; only the rows in sight
// have views (TLeaderBoardUser), reused while scrolling.
class TournamentScroll : public engine::Component {
public:
    static constexpr std::string_view kClassName = "TournamentScroll";

    // The list's data and its row template.
    struct MyListParams {
        std::vector<TournamentUser> data;
        std::string itemTemplate;
    };
    MyListParams parameters;

    // Appends `rows` (nothing when empty) and tells the list they were inserted at its end.
    void AddItemRange(const std::vector<TournamentUser>& rows);
    // Empties the list (before set-up, nothing).
    void RemoveAll();
    [[nodiscard]] int Count() const { return static_cast<int>(parameters.data.size()); }
    [[nodiscard]] engine::RecyclingView* list() const { return list_; }
    // What the rows in sight show, top to bottom (the driver's state report).
    [[nodiscard]] std::vector<TLeaderBoardUser::Shown> ShownRows() const;

    static void Apply(TournamentScroll& scroll, const engine::PropertyReader& reader);

protected:
    void Awake() override;

private:
    // A row view made from the row template, and a row view filled from the data.
    engine::Node* CreateViewsHolder(engine::Node& content);
    void UpdateViewsHolder(int index, engine::Node& view);

    engine::RecyclingView* list_ = nullptr;
};
