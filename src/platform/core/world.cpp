#include <fmt/format.h>

#include <algorithm>

#include "platform/core/loader.h"
#include "platform/core/world_impl.h"

namespace engine {

namespace {
constexpr int kMaxPhysicsSteps = 5;
constexpr double kTimeEpsilon = 1e-7;  // absorbs rounding of summed 1/60 s frames
}  // namespace

// ---------------------------------------------------------------- services

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
    return d(engine_);
}

float Random::range(float minInclusive, float maxInclusive) {
    if (maxInclusive <= minInclusive) return minInclusive;
    std::uniform_real_distribution<float> d(minInclusive, maxInclusive);
    return d(engine_);
}

void Prefs::setInt(std::string_view key, int32_t value) {
    store_.set(key, value);
    if (trace_.enabled()) trace_.emit("key", {{"key", std::string(key)}, {"value", value}});
}

World::Impl::Impl(World& w, WorldConfig c)
    : world(w), config(std::move(c)), content(config.contentDir) {
    trace.setClock(&time);
    random.seed(config.seed);
    auto logLine = [this](std::string_view s) { log.line(s); };
    if (config.saveDir.empty()) {
        store = SettingsStore::inMemory(logLine);
    } else {
        std::error_code ec;
        std::filesystem::create_directories(config.saveDir, ec);
        log.openFile(config.saveDir / "game.log");
        store = SettingsStore::open(config.saveDir, logLine);
    }
    prefs = std::make_unique<Prefs>(*store, trace);
    links.setHeadless(config.headless);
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

World::~World() {
    // Scene scripts get their disable and remove callbacks; then what they wrote lands.
    impl_->unloadScene();
    impl_->store->commit();
    // Class-wide handles (`inst`) that point into this world read as missing from now on.
    for (const auto& info : impl_->registry.classes())
        for (const auto& f : info->fields)
            if (f.isStatic && f.forgetWorld) f.forgetWorld(this);
}

Registry& World::registry() { return impl_->registry; }
const Time& World::time() const { return impl_->time; }
Trace& World::trace() { return impl_->trace; }
Log& World::log() { return impl_->log; }
Prefs& World::prefs() { return *impl_->prefs; }
Random& World::random() { return impl_->random; }
Links& World::links() { return impl_->links; }
AdService& World::ads() { return impl_->ads; }
Input& World::input() { return impl_->input; }
Content& World::content() { return impl_->content; }
AssetCatalog& World::assets() { return impl_->assets; }
const WorldConfig& World::config() const { return impl_->config; }

void World::setTimeScale(double scale) {
    if (!(scale >= 0)) scale = 0;  // negative or NaN freezes rather than reverses
    if (scale == impl_->time.timeScale) return;
    impl_->time.timeScale = scale;
    impl_->trace.emit("timescale", {{"value", scale}});
}

float World::listenerVolume() const { return impl_->listenerVolume; }

void World::setListenerVolume(float volume) {
    if (!(volume >= 0)) volume = 0;
    volume = std::min(volume, 1.0f);
    if (volume == impl_->listenerVolume) return;
    impl_->listenerVolume = volume;
    impl_->trace.emit("volume", {{"value", volume}});
}

Subsystem& World::addSubsystem(std::unique_ptr<Subsystem> subsystem) {
    impl_->subsystems.push_back(std::move(subsystem));
    return *impl_->subsystems.back();
}

size_t World::subsystemCount() const { return impl_->subsystems.size(); }
Subsystem* World::subsystemAt(size_t index) const { return impl_->subsystems.at(index).get(); }

void World::quit() {
    if (impl_->quit) return;
    impl_->quit = true;
    impl_->trace.emit("quit");
}
bool World::quitRequested() const { return impl_->quit; }
void World::commitSettings() { impl_->store->commit(); }

// ---------------------------------------------------------------- objects

ObjectData* World::Impl::data(ObjectId id) {
    if (id.gen == 0 || id.index >= objects.size()) return nullptr;
    ObjectData& d = objects[id.index];
    return d.used && d.gen == id.gen ? &d : nullptr;
}

const ObjectData* World::Impl::data(ObjectId id) const {
    return const_cast<Impl*>(this)->data(id);
}

ObjectData& World::Impl::need(ObjectId id, const char* label) {
    ObjectData* d = data(id);
    if (!d) throwMissing(label, "object");
    return *d;
}

const ObjectData& World::Impl::need(ObjectId id, const char* label) const {
    return const_cast<Impl*>(this)->need(id, label);
}

ObjectId World::Impl::newObject(std::string name) {
    uint32_t index;
    if (!freeObjects.empty()) {
        index = freeObjects.back();
        freeObjects.pop_back();
    } else {
        index = static_cast<uint32_t>(objects.size());
        objects.emplace_back();
    }
    ObjectData& d = objects[index];
    uint32_t gen = d.gen;
    d = ObjectData{};
    d.gen = gen;
    d.used = true;
    d.name = std::move(name);
    return ObjectId{index, gen};
}

void World::Impl::link(ObjectId child, ObjectId parent) {
    ObjectData& c = need(child, "child");
    c.parent = parent;
    if (parent.gen == 0) {
        if (!c.staged) roots.push_back(child);
    } else {
        need(parent, "parent").children.push_back(child);
    }
}

void World::Impl::unlink(ObjectId child) {
    ObjectData& c = need(child, "child");
    auto& list = c.parent.gen == 0 ? roots : need(c.parent, "parent").children;
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
    c.parent = {};
}

bool World::Impl::parentActive(const ObjectData& d) const {
    if (d.parent.gen == 0) return true;
    const ObjectData* p = data(d.parent);
    return p && p->activeInScene;
}

Object World::createObject(std::string name, Object parent) {
    ObjectId id = impl_->newObject(std::move(name));
    impl_->link(id, parent.alive() ? parent.id() : ObjectId{});
    ObjectData& d = impl_->need(id, nullptr);
    if (impl_->parentActive(d)) impl_->activateTree(id);
    return Object(this, id);
}

Component* World::componentAt(ComponentId id) const {
    if (id.gen == 0 || id.index >= impl_->components.size()) return nullptr;
    const ComponentSlot& s = impl_->components[id.index];
    return s.gen == id.gen ? s.component.get() : nullptr;
}

ComponentId findComponentOf(World& world, Object object, std::type_index type) {
    const ClassInfo* want = world.registry().find(type);
    for (ComponentId c : object.componentIds()) {
        Component* comp = world.componentAt(c);
        if (!comp) continue;
        if (want ? comp->classInfo().derivesFrom(*want) : std::type_index(typeid(*comp)) == type)
            return c;
    }
    return {};
}

std::string displayTypeName(World& world, std::type_index type) {
    return world.registry().nameOf(type);
}

ComponentId World::attach(Object object, std::unique_ptr<Component> component, const ClassInfo* info) {
    if (!info) throw std::logic_error("component type was never declared in the registry");
    ObjectData& d = impl_->need(object.id(), object.label());
    uint32_t index;
    if (!impl_->freeComponents.empty()) {
        index = impl_->freeComponents.back();
        impl_->freeComponents.pop_back();
    } else {
        index = static_cast<uint32_t>(impl_->components.size());
        impl_->components.emplace_back();
    }
    ComponentSlot& slot = impl_->components[index];
    ComponentId id{index, slot.gen};
    component->world_ = this;
    component->owner_ = object.id();
    component->id_ = id;
    component->info_ = info;
    for (const auto& f : info->fields)
        if (!f.isStatic && f.setLabel) f.setLabel(component.get(), impl_->registry.intern(f.name));
    slot.component = std::move(component);
    d.components.push_back(id);
    if (d.activeInScene && !d.staged) {
        Component& c = *slot.component;
        impl_->ensureCreated(c);
        impl_->refreshLive(c);
    }
    return id;
}

Component* World::addComponent(Object object, const ClassInfo& info) {
    ComponentId id = attach(object, info.create(), &info);
    return componentAt(id);
}

void World::removeComponent(ComponentId id) {
    Component* c = componentAt(id);
    if (!c) return;
    auto* s = dynamic_cast<Script*>(c);
    if (c->live_) {
        c->live_ = false;
        if (s) {
            if (s->updateSlot_ >= 0) {
                impl_->running[static_cast<size_t>(s->updateSlot_)] = nullptr;
                s->updateSlot_ = -1;
                ++impl_->runningHoles;
            }
            guard(c, "onDisable", [&] { s->onDisable(); });
        } else {
            guard(c, "onUnlive", [&] { c->onUnlive(); });
        }
    }
    if (s) stopRoutines(*s);
    if (c->created_) {
        if (s)
            guard(c, "onDestroy", [&] { s->onDestroy(); });
        else
            guard(c, "onRemove", [&] { c->onRemove(); });
    }
    if (ObjectData* d = impl_->data(c->owner_)) {
        auto& list = d->components;
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
    }
    ComponentSlot& slot = impl_->components[id.index];
    slot.component.reset();
    ++slot.gen;
    impl_->freeComponents.push_back(id.index);
}

void World::Impl::ensureCreated(Component& c) {
    if (c.created_) return;
    c.created_ = true;
    if (auto* s = dynamic_cast<Script*>(&c))
        world.guard(&c, "awake", [&] { s->awake(); });
    else
        world.guard(&c, "onCreate", [&] { c.onCreate(); });
}

void World::Impl::refreshLive(Component& c) {
    const ObjectData* d = data(c.owner_);
    bool should = d && !d->staged && d->activeInScene && c.enabled();
    if (should == c.live_) return;
    auto* s = dynamic_cast<Script*>(&c);
    c.live_ = should;
    if (should) {
        ensureCreated(c);
        if (s) {
            if (!s->started_) {
                pendingStart.push_back(c.id_);
            } else if (s->updateSlot_ < 0) {
                s->updateSlot_ = static_cast<int>(running.size());
                running.push_back(s);
            }
            world.guard(&c, "onEnable", [&] { s->onEnable(); });
        } else {
            world.guard(&c, "onLive", [&] { c.onLive(); });
        }
    } else {
        if (s) {
            if (s->updateSlot_ >= 0) {
                running[static_cast<size_t>(s->updateSlot_)] = nullptr;
                s->updateSlot_ = -1;
                ++runningHoles;
            }
            world.guard(&c, "onDisable", [&] { s->onDisable(); });
        } else {
            world.guard(&c, "onUnlive", [&] { c.onUnlive(); });
        }
    }
}

void World::Impl::activateTree(ObjectId id) {
    ObjectData* d = data(id);
    if (!d || d->activeInScene || !d->activeSelf || d->staged) return;
    d->activeInScene = true;
    // Callbacks may add or remove components and objects: iterate over copies and
    // re-check the object after each one.
    std::vector<ComponentId> comps = d->components;
    for (ComponentId cid : comps) {
        Component* c = world.componentAt(cid);
        if (!c) continue;
        ensureCreated(*c);
        d = data(id);
        if (!d || !d->activeInScene) return;
        refreshLive(*c);
        d = data(id);
        if (!d || !d->activeInScene) return;
    }
    std::vector<ObjectId> kids = d->children;
    for (ObjectId k : kids) {
        d = data(id);
        if (!d || !d->activeInScene) return;
        activateTree(k);
    }
}

void World::Impl::deactivateTree(ObjectId id) {
    ObjectData* d = data(id);
    if (!d || !d->activeInScene) return;
    d->activeInScene = false;
    std::vector<ComponentId> comps = d->components;
    for (ComponentId cid : comps) {
        Component* c = world.componentAt(cid);
        if (!c) continue;
        refreshLive(*c);
        // A routine ends with its object's activity, whether or not the script was enabled.
        if (auto* s = dynamic_cast<Script*>(c)) world.stopRoutines(*s);
    }
    d = data(id);
    if (!d) return;
    std::vector<ObjectId> kids = d->children;
    for (ObjectId k : kids) deactivateTree(k);
}

void World::Impl::freeTree(ObjectId id, bool callbacks) {
    ObjectData* d = data(id);
    if (!d) return;
    if (callbacks && d->activeInScene) deactivateTree(id);
    d = data(id);
    if (!d) return;
    std::vector<ObjectId> kids = d->children;
    for (ObjectId k : kids) freeTree(k, callbacks);
    d = data(id);
    if (!d) return;
    std::vector<ComponentId> comps = d->components;
    for (ComponentId cid : comps) {
        Component* c = world.componentAt(cid);
        if (!c) continue;
        if (callbacks) {
            world.removeComponent(cid);
        } else {
            ComponentSlot& slot = components[cid.index];
            slot.component.reset();
            ++slot.gen;
            freeComponents.push_back(cid.index);
        }
    }
    d = data(id);
    if (!d) return;
    if (d->parent.gen == 0) {
        roots.erase(std::remove(roots.begin(), roots.end(), id), roots.end());
    } else if (ObjectData* p = data(d->parent)) {
        p->children.erase(std::remove(p->children.begin(), p->children.end(), id), p->children.end());
    }
    d->used = false;
    ++d->gen;
    d->children.clear();
    d->components.clear();
    freeObjects.push_back(id.index);
}

void World::remove(Object object, double delay) {
    if (!object.alive()) return;
    if (delay > 0) {
        impl_->delayedRemovals.emplace_back(impl_->time.time + delay, object.id());
        return;
    }
    ObjectData& d = impl_->need(object.id(), object.label());
    if (d.removing) return;
    d.removing = true;
    impl_->removals.push_back(object.id());
}

Object World::find(std::string_view name) const {
    Object firstAny;
    Object found;
    forEachObject([&](Object o) {
        if (found.alive()) return;
        const ObjectData& d = impl_->need(o.id(), nullptr);
        if (d.name != name) return;
        if (d.activeInScene)
            found = o;
        else if (!firstAny.alive())
            firstAny = o;
    });
    return found.alive() ? found : firstAny;
}

Object World::findWithTag(std::string_view tag) const {
    Object found;
    forEachObject([&](Object o) {
        if (found.alive()) return;
        const ObjectData& d = impl_->need(o.id(), nullptr);
        if (d.activeInScene && d.tag == tag) found = o;
    });
    return found;
}

std::vector<Object> World::findAllWithTag(std::string_view tag) const {
    std::vector<Object> out;
    forEachObject([&](Object o) {
        const ObjectData& d = impl_->need(o.id(), nullptr);
        if (d.activeInScene && d.tag == tag) out.push_back(o);
    });
    return out;
}

std::vector<Object> World::roots() const {
    std::vector<Object> out;
    for (ObjectId id : impl_->roots) out.emplace_back(const_cast<World*>(this), id);
    return out;
}

void World::forEachObject(const std::function<void(Object)>& visit) const {
    auto* self = const_cast<World*>(this);
    std::function<void(ObjectId)> walk = [&](ObjectId id) {
        const ObjectData* d = impl_->data(id);
        if (!d) return;
        visit(Object(self, id));
        d = impl_->data(id);
        if (!d) return;
        std::vector<ObjectId> kids = d->children;
        for (ObjectId k : kids) walk(k);
    };
    std::vector<ObjectId> roots = impl_->roots;
    for (ObjectId r : roots) walk(r);
}

std::vector<Component*> World::liveInstances(const ClassInfo& info) const {
    std::vector<Component*> out;
    forEachObject([&](Object o) {
        for (ComponentId c : o.componentIds()) {
            Component* comp = componentAt(c);
            if (comp && comp->live() && comp->classInfo().derivesFrom(info)) out.push_back(comp);
        }
    });
    return out;
}

// ---------------------------------------------------------------- errors and calls

void World::reportScriptError(const Component* who, std::string_view callback, std::string_view what) {
    std::string where;
    if (who) {
        const ObjectData* d = impl_->data(who->owner_);
        where = fmt::format("{}.{} on '{}'", who->typeName(), callback, d ? d->name : "?");
    } else {
        where = std::string(callback);
    }
    impl_->log.error(fmt::format("script error in {}: {}", where, what));
}

bool World::callOperation(Component& target, const OpInfo& op, const OpArg& arg, std::string_view) {
    return guard(&target, op.name, [&] { op.call(target, arg); });
}

// ---------------------------------------------------------------- timed calls

void World::invoke(Script& script, std::string_view operation, double delay) {
    const OpInfo* op = script.classInfo().op(operation);
    if (!op) throw ScriptError(fmt::format("no operation '{}' to call later", operation));
    if (op->arg != ArgKind::None)
        throw ScriptError(fmt::format("operation '{}' takes an argument", operation));
    auto& impl = *impl_;
    TimedCall call{impl.nextSeq++, impl.time.time + delay, impl.time.frame, script.id(), op};
    if (delay <= 0) {
        impl.timedNextFrame.push_back(call.seq);
    } else {
        impl.timedHeap.push({call.due, call.seq, call.seq});
    }
    impl.timedCalls.emplace(call.seq, call);
}

void World::cancelInvoke(Script& script, std::string_view operation) {
    for (auto it = impl_->timedCalls.begin(); it != impl_->timedCalls.end();) {
        if (it->second.script == script.id() && (operation.empty() || it->second.op->name == operation))
            it = impl_->timedCalls.erase(it);
        else
            ++it;
    }
}

size_t World::pendingTimedCalls() const { return impl_->timedCalls.size(); }

void World::Impl::runTimedCalls() {
    std::vector<uint64_t> due;
    if (!timedNextFrame.empty()) {
        std::vector<uint64_t> keep;
        for (uint64_t seq : timedNextFrame) {
            auto it = timedCalls.find(seq);
            if (it == timedCalls.end()) continue;
            (it->second.issueFrame < time.frame ? due : keep).push_back(seq);
        }
        timedNextFrame.swap(keep);
    }
    std::vector<DueEntry> notYet;
    while (!timedHeap.empty() && timedHeap.top().due <= time.time + kTimeEpsilon) {
        DueEntry e = timedHeap.top();
        timedHeap.pop();
        auto it = timedCalls.find(e.id);
        if (it == timedCalls.end()) continue;
        if (it->second.issueFrame < time.frame)
            due.push_back(e.id);
        else
            notYet.push_back(e);
    }
    for (const auto& e : notYet) timedHeap.push(e);
    if (due.empty()) return;
    std::sort(due.begin(), due.end());
    for (uint64_t seq : due) {
        auto it = timedCalls.find(seq);
        if (it == timedCalls.end()) continue;
        TimedCall call = it->second;
        timedCalls.erase(it);
        // Dropped once the script's object has been removed; runs whatever its activity.
        Component* c = world.componentAt(call.script);
        if (!c) continue;
        world.callOperation(*c, *call.op, OpArg{}, "timed call");
    }
}

// ---------------------------------------------------------------- routines

RoutineId World::startRoutine(Script& script, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return {};
    auto& impl = *impl_;
    uint64_t id = impl.nextRoutineId++;
    h.promise().world = this;
    h.promise().slot = id;
    impl.routines.emplace(id, RoutineRecord{h, script.id(), 0, impl.time.frame});
    // A routine on an inactive object does not start at all.
    const ObjectData* d = impl.data(script.owner_);
    if (!d || !d->activeInScene) {
        impl.routines.erase(id);
        h.destroy();
        return {};
    }
    impl.resumeRoutine(id);
    return RoutineId{impl.routines.count(id) ? id : 0};
}

void World::stopRoutine(RoutineId id) {
    auto it = impl_->routines.find(id.value);
    if (it == impl_->routines.end()) return;
    Routine::Handle h = it->second.handle;
    bool running = it->second.running;
    impl_->routines.erase(it);
    if (!running) h.destroy();
}

void World::stopRoutines(const Script& script) {
    auto& r = impl_->routines;
    if (r.empty()) return;
    std::vector<uint64_t> ids;
    for (auto& [id, rec] : r)
        if (rec.owner == script.id()) ids.push_back(id);
    for (uint64_t id : ids) stopRoutine(RoutineId{id});
}

size_t World::pendingRoutines() const { return impl_->routines.size(); }

void World::Impl::resumeRoutine(uint64_t id) {
    auto it = routines.find(id);
    if (it == routines.end()) return;
    Routine::Handle h = it->second.handle;
    ComponentId ownerId = it->second.owner;
    it->second.running = true;
    h.resume();
    if (h.promise().error) {
        // Looked up again: the step may have removed its own script.
        const Component* owner = world.componentAt(ownerId);
        try {
            std::rethrow_exception(h.promise().error);
        } catch (const std::exception& e) {
            world.reportScriptError(owner, "routine", e.what());
        } catch (...) {
            world.reportScriptError(owner, "routine", "unknown error");
        }
    }
    // The routine may have stopped itself (or deactivated its object) while it ran: the
    // record is gone and the coroutine, now at rest, is destroyed here.
    it = routines.find(id);
    if (it == routines.end()) {
        h.destroy();
        return;
    }
    it->second.running = false;
    if (h.done()) {
        routines.erase(it);
        h.destroy();
        return;
    }
    scheduleRoutineWait(id, it->second);
}

void World::Impl::scheduleRoutineWait(uint64_t id, RoutineRecord& r) {
    const RoutineWait& w = r.handle.promise().wait;
    r.waitSeq = nextSeq++;
    r.issueFrame = time.frame;
    switch (w.kind) {
        case WaitKind::Frame:
            routineNextFrame.push_back({0, r.waitSeq, id});
            break;
        case WaitKind::GameSeconds:
            if (w.seconds <= 0)
                routineNextFrame.push_back({0, r.waitSeq, id});
            else
                routineGameHeap.push({time.time + w.seconds, r.waitSeq, id});
            break;
        case WaitKind::RealSeconds:
            if (w.seconds <= 0)
                routineNextFrame.push_back({0, r.waitSeq, id});
            else
                routineRealHeap.push({time.realtime + w.seconds, r.waitSeq, id});
            break;
    }
}

void World::Impl::runRoutines() {
    std::vector<DueEntry> due;
    auto current = [&](const DueEntry& e) {
        auto it = routines.find(e.id);
        return it != routines.end() && it->second.waitSeq == e.seq;
    };
    if (!routineNextFrame.empty()) {
        std::vector<DueEntry> keep;
        for (const auto& e : routineNextFrame) {
            if (!current(e)) continue;
            (routines[e.id].issueFrame < time.frame ? due : keep).push_back(e);
        }
        routineNextFrame.swap(keep);
    }
    auto drain = [&](DueHeap& heap, double now) {
        std::vector<DueEntry> notYet;
        while (!heap.empty() && heap.top().due <= now + kTimeEpsilon) {
            DueEntry e = heap.top();
            heap.pop();
            if (!current(e)) continue;
            (routines[e.id].issueFrame < time.frame ? due : notYet).push_back(e);
        }
        for (const auto& e : notYet) heap.push(e);
    };
    drain(routineGameHeap, time.time);
    drain(routineRealHeap, time.realtime);
    if (due.empty()) return;
    std::sort(due.begin(), due.end(), [](const DueEntry& a, const DueEntry& b) { return a.seq < b.seq; });
    for (const auto& e : due)
        if (current(e)) resumeRoutine(e.id);
}

// ---------------------------------------------------------------- the frame

void World::Impl::runStarts() {
    while (!pendingStart.empty()) {
        std::vector<ComponentId> batch;
        batch.swap(pendingStart);
        for (ComponentId id : batch) {
            auto* s = dynamic_cast<Script*>(world.componentAt(id));
            if (!s || s->started_ || !s->live()) continue;
            s->started_ = true;
            s->updateSlot_ = static_cast<int>(running.size());
            running.push_back(s);
            world.guard(s, "start", [&] { s->start(); });
        }
    }
}

void World::Impl::runFixedUpdates() {
    size_t n = running.size();
    for (size_t i = 0; i < n; ++i) {
        Script* s = running[i];
        if (s && s->classInfo().hasFixedUpdate) world.guard(s, "fixedUpdate", [&] { s->fixedUpdate(); });
    }
}

void World::Impl::runUpdates(bool late) {
    size_t n = running.size();
    for (size_t i = 0; i < n; ++i) {
        Script* s = running[i];
        if (!s) continue;
        if (late) {
            if (s->classInfo().hasLateUpdate) world.guard(s, "lateUpdate", [&] { s->lateUpdate(); });
        } else if (s->classInfo().hasUpdate) {
            world.guard(s, "update", [&] { s->update(); });
        }
    }
}

void World::Impl::compactRunning() {
    if (runningHoles == 0) return;
    std::vector<Script*> next;
    next.reserve(running.size() - runningHoles);
    for (Script* s : running) {
        if (!s) continue;
        s->updateSlot_ = static_cast<int>(next.size());
        next.push_back(s);
    }
    running.swap(next);
    runningHoles = 0;
}

void World::frame(double realDelta) {
    auto& impl = *impl_;
    Time& t = impl.time;
    realDelta = std::clamp(realDelta, 0.0, 0.1);
    ++t.frame;
    t.unscaledDeltaTime = realDelta;
    t.realtime += realDelta;
    t.deltaTime = realDelta * t.timeScale;
    // Game time moves at the start of the frame, so every step of a frame (start-ups
    // included) sees the same time and a delay counts from the frame it was issued in.
    t.time += t.deltaTime;

    impl.runStarts();

    impl.input.clearFed();
    guard(nullptr, "ad service", [&] { impl.ads.tick(realDelta, !impl.config.headless); });
    for (auto& s : impl.subsystems) s->input();

    impl.physicsAccumulator += t.deltaTime;
    int steps = 0;
    while (impl.physicsAccumulator + kTimeEpsilon >= t.fixedDeltaTime && steps < kMaxPhysicsSteps) {
        impl.physicsAccumulator -= t.fixedDeltaTime;
        ++steps;
        t.inPhysicsStep = true;
        impl.runFixedUpdates();
        for (auto& s : impl.subsystems) s->physicsStep(t.fixedDeltaTime);
        t.inPhysicsStep = false;
    }
    if (steps == kMaxPhysicsSteps) impl.physicsAccumulator = std::min(impl.physicsAccumulator, t.fixedDeltaTime);

    impl.runUpdates(false);
    impl.runTimedCalls();
    impl.runRoutines();
    impl.runUpdates(true);
    for (auto& s : impl.subsystems) s->afterLateUpdate();

    impl.endOfFrame();
}

void World::Impl::endOfFrame() {
    if (!delayedRemovals.empty()) {
        std::vector<std::pair<double, ObjectId>> keep;
        for (auto& [due, id] : delayedRemovals) {
            if (due <= time.time + kTimeEpsilon)
                world.remove(Object(&world, id));
            else
                keep.emplace_back(due, id);
        }
        delayedRemovals.swap(keep);
    }
    while (!removals.empty()) {
        std::vector<ObjectId> batch;
        batch.swap(removals);
        for (ObjectId id : batch) freeTree(id, true);
    }
    compactRunning();
    for (auto& s : subsystems) s->endOfFrame();
    store->commit();
    advanceAsyncLoads();
    if (pendingSceneIndex) {
        int index = *pendingSceneIndex;
        pendingSceneIndex.reset();
        world.loadSceneNow(index);  // an index outside the list is refused with a log line
    }
    trace.flush();
}

// ---------------------------------------------------------------- scenes

int World::sceneIndex() const { return impl_->sceneIndex; }
const std::string& World::sceneName() const { return impl_->sceneName; }

void World::Impl::unloadScene() {
    for (auto& s : subsystems) s->sceneUnloading();
    std::vector<ObjectId> all = roots;
    for (ObjectId id : all) freeTree(id, true);
    // Whatever the old scene's scripts left scheduled goes with them.
    timedCalls.clear();
    timedHeap = {};
    timedNextFrame.clear();
    for (auto& [id, rec] : routines)
        if (!rec.running) rec.handle.destroy();  // a running one is destroyed by its resumer
    routines.clear();
    routineGameHeap = {};
    routineRealHeap = {};
    routineNextFrame.clear();
    removals.clear();
    delayedRemovals.clear();
    pendingStart.clear();
    compactRunning();
}

void World::loadScene(int index) { impl_->pendingSceneIndex = index; }

bool World::loadSceneNow(int index) {
    auto& impl = *impl_;
    const auto& names = impl.content.sceneNames();
    if (index < 0 || index >= static_cast<int>(names.size())) {
        impl.log.line(fmt::format("scene {} is not in the scene list; staying in the current scene", index));
        return false;
    }
    std::vector<ContentProblem> problems;
    auto doc = Content::readJson(impl.content.sceneFile(index), problems);
    SceneBuild build;
    if (doc) build = buildScene(*this, *doc, impl.content.sceneFile(index).string(), problems);
    if (!problems.empty()) {
        discardBuild(*this, build);
        impl.log.line(fmt::format("scene '{}' refused: {}", names[static_cast<size_t>(index)],
                                  problems.front().text()));
        return false;
    }
    impl.unloadScene();
    impl.sceneIndex = index;
    impl.sceneName = names[static_cast<size_t>(index)];
    impl.physicsAccumulator = 0;
    impl.trace.emit("scene", {{"index", index}, {"name", impl.sceneName}});
    commitBuild(*this, build);
    return true;
}

std::vector<ContentProblem> World::validateScene(int index) {
    std::vector<ContentProblem> problems;
    auto file = impl_->content.sceneFile(index);
    auto doc = Content::readJson(file, problems);
    if (!doc) return problems;
    SceneBuild build = buildScene(*this, *doc, file.string(), problems);
    discardBuild(*this, build);
    return problems;
}

std::vector<ContentProblem> World::validateTemplate(const std::string& name) {
    std::vector<ContentProblem> problems;
    const nlohmann::json* doc = impl_->content.templateDocument(name, &problems);
    if (!doc) return problems;
    SceneBuild build = buildTemplate(*this, name, problems);
    discardBuild(*this, build);
    return problems;
}

std::shared_ptr<AsyncLoad> World::loadSceneAsync(std::string_view name) {
    auto load = std::make_shared<AsyncLoad>();
    load->index_ = impl_->content.indexOf(name);
    if (load->index_ < 0) {
        impl_->log.line(fmt::format("scene '{}' is not in the scene list; nothing loads", name));
        load->failed_ = true;
        return load;
    }
    impl_->asyncLoads.push_back(load);
    return load;
}

// Background loading is spread over frames: read the file, check it, then hold at 0.9
// until activation is allowed, and switch at the end of the frame in which it is.
void World::Impl::advanceAsyncLoads() {
    for (size_t i = 0; i < asyncLoads.size();) {
        auto& load = *asyncLoads[i];
        bool finished = false;
        switch (load.stage_) {
            case 0: {
                std::vector<ContentProblem> problems;
                auto doc = Content::readJson(content.sceneFile(load.index_), problems);
                if (!doc) {
                    log.line(fmt::format("scene load failed: {}", problems.front().text()));
                    load.failed_ = true;
                    finished = true;
                    break;
                }
                load.document = std::make_shared<const nlohmann::json>(std::move(*doc));
                load.progress_ = 0.3f;
                load.stage_ = 1;
                break;
            }
            case 1: {
                // Checked now, so a scene that would be refused fails before it holds.
                std::vector<ContentProblem> problems;
                SceneBuild build = buildScene(world, *load.document,
                                              content.sceneFile(load.index_).string(), problems);
                discardBuild(world, build);
                if (!problems.empty()) {
                    log.line(fmt::format("scene '{}' refused: {}",
                                         content.sceneNames()[static_cast<size_t>(load.index_)],
                                         problems.front().text()));
                    load.failed_ = true;
                    finished = true;
                    break;
                }
                load.progress_ = 0.6f;
                load.stage_ = 2;
                break;
            }
            case 2:
                load.progress_ = 0.9f;
                load.stage_ = 3;
                break;
            default:
                if (load.allowSceneActivation) {
                    if (world.loadSceneNow(load.index_)) {
                        load.progress_ = 1.0f;
                        load.done_ = true;
                    } else {
                        load.failed_ = true;
                    }
                    finished = true;
                }
                break;
        }
        if (finished)
            asyncLoads.erase(asyncLoads.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

Object World::instantiate(const Template& tpl, Object parent) {
    std::vector<ContentProblem> problems;
    SceneBuild build = buildTemplate(*this, tpl.name, problems);
    if (!problems.empty()) {
        discardBuild(*this, build);
        throw ScriptError(fmt::format("template '{}' cannot be copied: {}", tpl.name, problems.front().text()));
    }
    return commitTemplate(*this, build, parent);
}

Object World::instantiate(const Template& tpl, glm::vec3 position, glm::quat rotation, Object parent) {
    std::vector<ContentProblem> problems;
    SceneBuild build = buildTemplate(*this, tpl.name, problems);
    if (!problems.empty()) {
        discardBuild(*this, build);
        throw ScriptError(fmt::format("template '{}' cannot be copied: {}", tpl.name, problems.front().text()));
    }
    return commitTemplate(*this, build, parent, &position, &rotation);
}

// ---------------------------------------------------------------- script helpers

void Script::invoke(std::string_view operation, double delay) { world().invoke(*this, operation, delay); }
void Script::cancelInvoke(std::string_view operation) { world().cancelInvoke(*this, operation); }
RoutineId Script::startRoutine(Routine routine) { return world().startRoutine(*this, std::move(routine)); }
void Script::stopRoutine(RoutineId id) { world().stopRoutine(id); }
void Script::stopAllRoutines() { world().stopRoutines(*this); }
const Time& Script::time() const { return world().time(); }
Object Script::find(std::string_view name) const { return world().find(name); }
Object Script::findWithTag(std::string_view tag) const { return world().findWithTag(tag); }
void Script::remove(Object object, double delay) const { world().remove(object, delay); }

}  // namespace engine
