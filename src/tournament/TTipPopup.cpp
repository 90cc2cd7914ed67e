/*
 * Binds the close button to Close(), the same way out that the back key takes.
 */
#include "tournament/TTipPopup.h"

#include "tournament/TournamentViews.h"

void TTipPopup::Start() {
    QePopup::Start();
    tournament_views::OnClick(btnClose, [this] { Close(); });
}
