// The tournament run on the game screen: the lobby transitions, the countdown, the
// five timed rounds, the finish report and the popups that follow it.
#include "game/GameScene.h"

#include "tournament/TournamentClient.h"
