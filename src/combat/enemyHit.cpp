/*
 * Sets a thief car's starting health from the saved level number and fills its health bar.
 */
#include "combat/enemyHit.h"

#include <array>

#include "platform/world.h"
#include "state/Keys.h"

namespace game {

namespace {
constexpr std::array<int32_t, 17> kHealth = {10, 10, 10, 20, 20, 20, 30, 30, 30,
                                             30, 30, 30, 30, 40, 40, 40, 40};
constexpr int32_t kToughest = 50;
}  // namespace

void enemyHit::describe(engine::ClassBuilder<enemyHit>& c) {
    c.field("health", &enemyHit::health)
        .field("health_bar", &enemyHit::health_bar)
        .field("Level", &enemyHit::Level)
        .required({"health_bar"});
}

int32_t enemyHit::healthForLevel(int32_t level) {
    // The range is tested before the cast, since a negative level would become a huge index. Level
    // 16 reads the last entry, 40; level 17 gets kToughest.
    if (level < 0 || level >= static_cast<int32_t>(kHealth.size())) return kToughest;
    return kHealth[static_cast<size_t>(level)];
}

void enemyHit::awake() {
    Level = world().prefs().getInt(state::keys::Levels);
    health = healthForLevel(Level);
    health_bar->fillAmount = 1.0f;
}

}  // namespace game
