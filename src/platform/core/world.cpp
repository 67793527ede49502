// World: its services and subsystems, the callback boundary, and the Script helpers that
// forward to it. Objects, timed calls and routines, the frame and scenes each have their
// own world_*.cpp file.

#include <fmt/format.h>

#include <algorithm>

#include "platform/core/world_impl.h"

namespace engine {

// ---------------------------------------------------------------- services

int Random::range(int minInclusive, int maxExclusive) {
    // An empty or reversed range gives the minimum without drawing, so the generator's sequence
    // does not advance. Otherwise the upper bound is left out: range(0, 3) gives 0, 1 or 2.
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
    return d(generator_);
}

float Random::range(float minInclusive, float maxInclusive) {
    if (maxInclusive <= minInclusive) return minInclusive;
    std::uniform_real_distribution<float> d(minInclusive, maxInclusive);
    return d(generator_);
}

int32_t Prefs::getInt(std::string_view key, int32_t fallback) const {
    return store_.get(key, fallback);
}

bool Prefs::hasKey(std::string_view key) const {
    return store_.find(key).has_value();
}

void Prefs::setInt(std::string_view key, int32_t value) {
    store_.set(key, value);
    // Checked first because emit holds records back while the trace is not enabled; a key set that
    // early would use up room in that limited buffer.
    if (trace_.enabled()) trace_.emit("key", {{"key", std::string(key)}, {"value", value}});
}

// content reads config, not c, which has been moved from by then. This relies on config being
// declared before content in Impl.
World::Impl::Impl(World& w, WorldConfig c)
    : world(w), config(std::move(c)), content(config.contentDir) {
    // Until the clock is set, emit stamps records with frame 0 and time 0.
    trace.setClock(&time);
    random.seed(config.seed);
    auto logLine = [this](std::string_view s) { log.line(s); };
    if (config.saveDir.empty()) {
        store = SettingsStore::inMemory(logLine);
    } else {
        // The error code keeps a folder that cannot be created from throwing; if the log file then
        // fails to open, lines still go to the trace. The log is opened before the store so that
        // what the store reports through logLine can reach the file.
        std::error_code ec;
        std::filesystem::create_directories(config.saveDir, ec);
        log.openFile(config.saveDir / "game.log");
        store = SettingsStore::open(config.saveDir, logLine);
    }
    // Prefs works on the store it is given, so this has to follow the choice between the two
    // stores above.
    prefs = std::make_unique<Prefs>(*store, trace);
    links.setHeadless(config.headless);
    // Saves regrowth while a scene is built. It is no upper limit: past it the vector moves, and
    // pointers obtained from data() no longer hold.
    objects.reserve(1024);
    components.reserve(4096);
}

World::World(WorldConfig config) : impl_(std::make_unique<Impl>(*this, std::move(config))) {
    if (!impl_->config.contentDir.empty()) {
        for (const auto& p : impl_->content.loadSceneList()) impl_->log.line(p.text());
        for (const auto& line : impl_->links.load(impl_->config.contentDir / "links.json"))
            impl_->log.line(line);
    }
}

// This body runs before impl_ is destroyed, so callbacks made while the scene unloads still find
// the store, the trace and the objects.
World::~World() {
    // Scene scripts get their disable and remove callbacks; then what they wrote lands.
    impl_->unloadScene();
    impl_->store->commit();
    // Class-wide handles (`inst`) that point into this world read as missing from now on.
    for (const auto& info : impl_->registry.classes())
        for (const auto& f : info->fields)
            if (f.isStatic && f.forgetWorld) f.forgetWorld(this);
}

Registry& World::registry() {
    return impl_->registry;
}
const Time& World::time() const {
    return impl_->time;
}
Trace& World::trace() {
    return impl_->trace;
}
Log& World::log() {
    return impl_->log;
}
Prefs& World::prefs() {
    return *impl_->prefs;
}
Random& World::random() {
    return impl_->random;
}
Links& World::links() {
    return impl_->links;
}
AdService& World::ads() {
    return impl_->ads;
}
Input& World::input() {
    return impl_->input;
}
Content& World::content() {
    return impl_->content;
}
AssetCatalog& World::assets() {
    return impl_->assets;
}
const WorldConfig& World::config() const {
    return impl_->config;
}

// A change made during start-ups applies to the frame in progress, because frame() takes its game
// time again after them; one made later, in an update for instance, counts from the next frame.
// Real time is not scaled.
void World::setTimeScale(double scale) {
    if (!(scale >= 0)) scale = 0;  // negative or NaN freezes rather than reverses
    if (scale == impl_->time.timeScale) return;
    impl_->time.timeScale = scale;
    impl_->trace.emit("timescale", {{"value", scale}});
}

float World::listenerVolume() const {
    return impl_->listenerVolume;
}

bool World::soundMuted() const {
    return impl_->soundMuted;
}

void World::setSoundMuted(bool muted) {
    if (muted == impl_->soundMuted) return;
    impl_->soundMuted = muted;
    impl_->trace.emit("muted", {{"value", muted}});
}

void World::setListenerVolume(float volume) {
    // Written as a negation so that NaN becomes 0 too; NaN equals nothing and would pass the
    // unchanged check below on every call. Clamping comes before that check, so asking for 1.5 at
    // full volume records nothing.
    if (!(volume >= 0)) volume = 0;
    volume = std::min(volume, 1.0f);
    if (volume == impl_->listenerVolume) return;
    impl_->listenerVolume = volume;
    impl_->trace.emit("volume", {{"value", volume}});
}

// The reference stays good as more subsystems are added, since the vector moves only the owning
// pointers. frame() calls subsystems in the order they were added and iterates this vector
// directly, so none may be added from inside those calls.
Subsystem& World::addSubsystem(std::unique_ptr<Subsystem> subsystem) {
    impl_->subsystems.push_back(std::move(subsystem));
    return *impl_->subsystems.back();
}

size_t World::subsystemCount() const {
    return impl_->subsystems.size();
}
Subsystem* World::subsystemAt(size_t index) const {
    return impl_->subsystems.at(index).get();
}

// Only raises a flag: the current frame runs to its end, and repeated requests leave a single
// trace record.
void World::quit() {
    if (impl_->quit) return;
    impl_->quit = true;
    impl_->trace.emit("quit");
}
bool World::quitRequested() const {
    return impl_->quit;
}
void World::commitSettings() {
    impl_->store->commitBeforeExit();
}

// ---------------------------------------------------------------- errors and calls

void World::reportScriptError(const Component* who, std::string_view callback,
                              std::string_view what) {
    std::string where;
    if (who) {
        // Null once the owning object has been freed; the report then names it "?".
        const ObjectData* d = impl_->data(who->owner_);
        where = fmt::format("{}.{} on '{}'", who->typeName(), callback, d ? d->name : "?");
    } else {
        where = std::string(callback);
    }
    // Log counts errors by their whole text, so repeats collapse only while this wording is
    // identical. A null who leaves just the callback, as in "script error in ad service: ...".
    impl_->log.error(fmt::format("script error in {}: {}", where, what));
}

bool World::callOperation(Component& target, const OpInfo& op, const OpArg& arg, std::string_view) {
    return guard(&target, op.name, [&] { op.call(target, arg); });
}

// ---------------------------------------------------------------- script helpers

void Script::invoke(std::string_view operation, double delay) {
    // A delay of zero or less does not run the operation here; it falls due next frame.
    world().invoke(*this, operation, delay);
}
void Script::cancelInvoke(std::string_view operation) {
    world().cancelInvoke(*this, operation);
}
RoutineId Script::startRoutine(Routine routine) {
    return world().startRoutine(*this, std::move(routine));
}
void Script::stopRoutine(RoutineId id) {
    world().stopRoutine(id);
}
void Script::stopAllRoutines() {
    world().stopRoutines(*this);
}
const Time& Script::time() const {
    return world().time();
}
Object Script::find(std::string_view name) const {
    return world().find(name);
}
Object Script::findWithTag(std::string_view tag) const {
    return world().findWithTag(tag);
}
void Script::remove(Object object, double delay) const {
    // A delay is measured in game time, so it does not run down while the time scale is 0.
    world().remove(object, delay);
}

}  // namespace engine
