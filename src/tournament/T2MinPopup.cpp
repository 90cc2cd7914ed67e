/*
 * Connects the OK button to closing when the popup starts.
 */
#include "tournament/T2MinPopup.h"

#include "tournament/TournamentViews.h"

void T2MinPopup::Start() {
    QePopup::Start();
    tournament_views::OnClick(btnOk, [this] { OnClickOk(); });
}
