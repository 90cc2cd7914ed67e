#pragma once

namespace engine {

// Which clock a timed step reads: the game clock (scaled by World::timeScale, also
// drives physics) or the real clock (ignores the time scale).
enum class Clock { Game, Real };

}  // namespace engine
