/*
 * Keeps the game's sprites, clips and particle effects in three vectors, found by a linear search
 * on the name. Every add passes through one helper that overwrites an entry of the same name, so
 * names stay unique within a table. Pointers handed out by the lookups point into these vectors,
 * so a later add may invalidate them.
 */
#include <algorithm>
#include <cmath>

#include "platform/assets.h"
#include "platform/script.h"

namespace engine {

namespace {

// Adds an entry, or replaces the one of the same name where it stands.
template <class Def>
void put(std::vector<Def>& table, Def def) {
    // Replacing in place keeps an entry's index, which matters for clips because the index
    // identifies them to the sound backend.
    auto it =
        std::find_if(table.begin(), table.end(), [&](const Def& d) { return d.name == def.name; });
    if (it != table.end())
        *it = std::move(def);
    else
        table.push_back(std::move(def));
}

template <class Def>
const Def* lookUp(const std::vector<Def>& table, std::string_view name) {
    for (const Def& d : table)
        if (d.name == name) return &d;
    return nullptr;
}

}  // namespace

// Rounds to the nearest whole sample: 0.0001 s at 44100 Hz is 4.41, so 4 samples.
int ClipDef::samples() const {
    return static_cast<int>(std::lround(seconds * sampleRate));
}

void AssetCatalog::add(SpriteDef sprite) {
    put(sprites_, std::move(sprite));
}
void AssetCatalog::add(ClipDef clip) {
    put(clips_, std::move(clip));
}
void AssetCatalog::add(ParticleDef effect) {
    put(effects_, std::move(effect));
}

void AssetCatalog::add(std::span<const SpriteDef> table) {
    // Each element picks the by-value overload, so the table is copied and need not outlive the
    // call.
    for (const auto& d : table) add(d);
}
void AssetCatalog::add(std::span<const ClipDef> table) {
    for (const auto& d : table) add(d);
}
void AssetCatalog::add(std::span<const ParticleDef> table) {
    for (const auto& d : table) add(d);
}

const SpriteDef* AssetCatalog::sprite(std::string_view name) const {
    return lookUp(sprites_, name);
}

const ParticleDef* AssetCatalog::effect(std::string_view name) const {
    return lookUp(effects_, name);
}

int AssetCatalog::clipIndex(std::string_view name) const {
    for (size_t i = 0; i < clips_.size(); ++i)
        if (clips_[i].name == name) return static_cast<int>(i);
    return -1;
}

bool AssetCatalog::has(AssetKind kind, std::string_view name) const {
    switch (kind) {
        case AssetKind::Sprite:
            return sprite(name) != nullptr;
        case AssetKind::Clip:
            return clipIndex(name) >= 0;
        // Other kinds answer false, even for a name that effect() would find.
        default:
            return false;
    }
}

std::string AssetCatalog::effectNames() const {
    std::string out;
    for (const auto& e : effects_) out += (out.empty() ? "" : ", ") + e.name;
    return out;
}

}  // namespace engine
