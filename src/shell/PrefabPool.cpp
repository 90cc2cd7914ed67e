/*
 * Keeps the template entry names that Apply reads from properties, and makes nodes from them.
 * Create is static and takes the name itself, so callers pass one of the pool's fields and it
 * works on whichever world is current.
 */
#include "shell/PrefabPool.h"

#include "engine/ComponentRegistry.h"

engine::Node* PrefabPool::Create(const std::string& entry, engine::Node* parent) {
    engine::World* world = engine::World::Current();
    // When the entry is empty and there is no world either, the log names the empty entry.
    if (entry.empty() || world == nullptr) {
        engine::LogWarning("PrefabPool: {} requested; set the field in QeSingleton/PrefabPool",
                           entry.empty() ? "an empty template field" : "a template without a world");
        return nullptr;
    }
    return world->Instantiate(entry, parent);
}

void PrefabPool::Apply(PrefabPool& pool, const engine::PropertyReader& reader) {
    // Each key is spelled like its field. A new field needs its own line here too; without it the
    // field stays empty and Create refuses it with a warning.
    reader.Get("POPUP_ALL_STAGE_CLEAR", pool.POPUP_ALL_STAGE_CLEAR);
    reader.Get("POPUP_AVATAR", pool.POPUP_AVATAR);
    reader.Get("POPUP_EXIT", pool.POPUP_EXIT);
    reader.Get("POPUP_GIFT", pool.POPUP_GIFT);
    reader.Get("POPUP_INTERNET", pool.POPUP_INTERNET);
    reader.Get("POPUP_MORE_GAMES", pool.POPUP_MORE_GAMES);
    reader.Get("POPUP_NICKNAME", pool.POPUP_NICKNAME);
    reader.Get("POPUP_REVIEW", pool.POPUP_REVIEW);
    reader.Get("POPUP_SETTING", pool.POPUP_SETTING);
    reader.Get("POPUP_SHOP", pool.POPUP_SHOP);
    reader.Get("POPUP_TOURNAMENT_CLEAR", pool.POPUP_TOURNAMENT_CLEAR);
    reader.Get("POPUP_TOURNAMENT_CLEAR_2_MIN", pool.POPUP_TOURNAMENT_CLEAR_2_MIN);
    reader.Get("POPUP_TOURNAMENT_INFO", pool.POPUP_TOURNAMENT_INFO);
    reader.Get("POPUP_TOURNAMENT_WIN", pool.POPUP_TOURNAMENT_WIN);
    reader.Get("EFFECT_HINT_FLY", pool.EFFECT_HINT_FLY);
    reader.Get("GAME_BOARD", pool.GAME_BOARD);
    reader.Get("GAME_CELL", pool.GAME_CELL);
    reader.Get("GAME_CELL_FLAT", pool.GAME_CELL_FLAT);
    reader.Get("TUTORIAL_1", pool.TUTORIAL_1);
    reader.Get("TUTORIAL_2", pool.TUTORIAL_2);
}
