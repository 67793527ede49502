// World: objects and components of the current scene, their handles, lookup and removal.

#include <algorithm>

#include "platform/core/live_sets.h"
#include "platform/core/moves.h"
#include "platform/core/world_impl.h"

namespace engine {

// ---------------------------------------------------------------- objects

ObjectId World::Impl::newObject(std::string name) {
    uint32_t index;
    if (!freeObjects.empty()) {
        index = freeObjects.back();
        freeObjects.pop_back();
    } else {
        index = static_cast<uint32_t>(objects.size());
        // Growing the vector can move the stored ObjectData, so a reference or pointer taken
        // before a creation must be fetched again through data() or need().
        objects.emplace_back();
    }
    ObjectData& d = objects[index];
    // The generation outlives the reset. freeTree raised it when the slot was given up, so an old
    // id {5, 1} fails data() once the slot holds {5, 2}.
    uint32_t gen = d.gen;
    d = ObjectData{};
    d.gen = gen;
    d.used = true;
    ObjectId id{index, gen};
    d.name = std::move(name);
    named[d.name].push_back(id);
    return id;
}

// Puts the child last in its new list and marks the ranks stale. It doesn't take the child out of
// an earlier list, so an object that already has a place must go through unlink first, and it
// activates nothing: createObject calls activateTree afterwards.
void World::Impl::link(ObjectId child, ObjectId parent) {
    ObjectData& c = need(child, "child");
    c.parent = parent;
    rankDirty = true;
    noteMove(child, c);
    if (parent.gen == 0) {
        // A staged object without a parent stays out of the roots, so the walks that start there,
        // such as forEachObject and ensureRank, don't reach it.
        if (!c.staged) roots.push_back(child);
    } else {
        need(parent, "parent").children.push_back(child);
    }
}

// Leaves the object in no list at all until link gives it a new place. The remaining siblings keep
// their order, which the hierarchy ranks depend on.
void World::Impl::unlink(ObjectId child) {
    ObjectData& c = need(child, "child");
    auto& list = c.parent.gen == 0 ? roots : need(c.parent, "parent").children;
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
    c.parent = {};
    rankDirty = true;
    ++reparentings;
}

// One level is enough: the parent's activeInScene already accounts for its own ancestors. A root
// counts as having an active parent.
bool World::Impl::parentActive(const ObjectData& d) const {
    if (d.parent.gen == 0) return true;
    const ObjectData* p = data(d.parent);
    return p && p->activeInScene;
}

Object World::createObject(std::string name, Object parent) {
    ObjectId id = impl_->newObject(std::move(name));
    // A parent handle that is empty or whose object is gone makes the new object a root instead of
    // failing.
    impl_->link(id, parent.alive() ? parent.id() : ObjectId{});
    ObjectData& d = impl_->need(id, nullptr);
    if (impl_->parentActive(d)) impl_->activateTree(id);
    return Object(this, id);
}

// Gives null for an id whose component was removed, even after its slot was taken again, because
// removal raises the slot's generation. Generation 0 marks an empty id, as slots start at 1.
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
        // A registered class also matches components derived from it. A type the registry doesn't
        // know can only match by exact dynamic type. Either way the first match in attachment
        // order wins.
        if (want ? comp->classInfo().derivesFrom(*want) : std::type_index(typeid(*comp)) == type)
            return c;
    }
    return {};
}

std::string displayTypeName(World& world, std::type_index type) {
    return world.registry().nameOf(type);
}

ComponentId World::attach(Object object, std::unique_ptr<Component> component,
                          const ClassInfo* info) {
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
    // World, owner, id and class are filled in before any callback can run, since awake and the
    // live lists rely on them.
    component->world_ = this;
    component->owner_ = object.id();
    component->id_ = id;
    component->info_ = info;
    for (const auto& f : info->fields)
        if (!f.isStatic && f.setLabel) f.setLabel(component.get(), impl_->registry.intern(f.name));
    slot.component = std::move(component);
    d.components.push_back(id);
    // On an inactive or staged object the component is only stored, and its awake or onCreate
    // waits until activateTree reaches the object. The callbacks come last because they may add
    // objects or components and so move the storage behind d and slot; c points at the component
    // itself, which stays put.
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

// Takes a component down in a fixed order: out of the live list, onDisable, routines stopped,
// onDestroy, then off its object and out of its slot. The id still resolves during the callbacks,
// and a stale id is ignored.
void World::removeComponent(ComponentId id) {
    Component* c = componentAt(id);
    if (!c) return;
    auto* s = dynamic_cast<Script*>(c);
    if (c->live_) {
        c->live_ = false;
        impl_->dropLive(*c);
        if (s) {
            impl_->stopRunning(*s);
            guard(c, "onDisable", [&] { s->onDisable(); });
        } else {
            guard(c, "onUnlive", [&] { c->onUnlive(); });
        }
    }
    if (s) stopRoutines(*s);
    // A component whose awake or onCreate never ran, for instance on an object that was never
    // active, gets no closing callback either.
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
    // The slot is looked up only now, because the callbacks above may have attached components and
    // moved the vector. Raising the generation before the index is offered for reuse is what makes
    // the old ids stale.
    ComponentSlot& slot = impl_->components[id.index];
    slot.component.reset();
    ++slot.gen;
    impl_->freeComponents.push_back(id.index);
}

void World::Impl::ensureCreated(Component& c) {
    if (c.created_) return;
    // Set before the callback, so that an awake which leads back here, say by activating its own
    // object, doesn't run a second time.
    c.created_ = true;
    if (auto* s = dynamic_cast<Script*>(&c))
        world.guard(&c, "awake", [&] { s->awake(); });
    else
        world.guard(&c, "onCreate", [&] { c.onCreate(); });
}

// Brings live_ in line with the object's state and the component's own switch. It acts only on a
// change, so callers may call it freely after anything that could affect either one.
void World::Impl::refreshLive(Component& c) {
    const ObjectData* d = data(c.owner_);
    bool should = d && !d->staged && d->activeInScene && c.enabled();
    if (should == c.live_) return;
    auto* s = dynamic_cast<Script*>(&c);
    // The flag and the live list change before the callbacks, so a lookup made from onEnable
    // already finds this component and one made from onDisable no longer does.
    c.live_ = should;
    if (should)
        addLive(c);
    else
        dropLive(c);
    if (should) {
        // Keeps awake ahead of onEnable for a component that goes live without having been created
        // yet.
        ensureCreated(c);
        if (s) {
            // A script that has not started waits in pendingStart. One that started earlier and
            // was switched off goes back to the running scripts directly, without a second start.
            if (!s->started_) {
                pendingStart.push_back(c.id_);
            } else if (s->updateSlot_ < 0) {
                startRunning(*s);
            }
            world.guard(&c, "onEnable", [&] { s->onEnable(); });
        } else {
            world.guard(&c, "onLive", [&] { c.onLive(); });
        }
    } else {
        if (s) {
            stopRunning(*s);
            world.guard(&c, "onDisable", [&] { s->onDisable(); });
        } else {
            world.guard(&c, "onUnlive", [&] { c.onUnlive(); });
        }
    }
}

// Works from the top down: an object's own components first, then its children. A child whose
// activeSelf is off stops the descent there, so its subtree stays inactive. The parent's state is
// not checked here; createObject asks parentActive before calling.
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
        // Runs for disabled components too, so a disabled script on an active object gets its
        // awake, while onEnable waits until it is enabled.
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
    // Cleared before the components are visited, because refreshLive reads it to decide that they
    // must stop being live. activeSelf is left alone, so a later activation restores the same
    // children as before.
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

// Frees an object and everything below it, children before the parent. With callbacks, the whole
// subtree is first deactivated, so the onDisable calls that brings come before the first
// onDestroy. Without them, components vanish with no callback but their destructor. The object is
// looked up again after each stage, since a callback may have freed it.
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
            // The live list holds plain pointers, so the component has to leave it before the slot
            // destroys it.
            if (c->live_) {
                c->live_ = false;
                dropLive(*c);
            }
            ComponentSlot& slot = components[cid.index];
            slot.component.reset();
            ++slot.gen;
            freeComponents.push_back(cid.index);
        }
    }
    d = data(id);
    if (!d) return;
    rankDirty = true;
    // Going back to the default tag takes the object out of the tag index; together with unname
    // this leaves no index entry for the freed id.
    setTag(id, *d, std::string(kUntagged));
    unname(id, *d);
    if (d->parent.gen == 0) {
        roots.erase(std::remove(roots.begin(), roots.end(), id), roots.end());
    } else if (ObjectData* p = data(d->parent)) {
        p->children.erase(std::remove(p->children.begin(), p->children.end(), id),
                          p->children.end());
    }
    d->used = false;
    ++d->gen;
    d->children.clear();
    d->components.clear();
    freeObjects.push_back(id.index);
}

// Nothing is destroyed here, so the object stays usable for the rest of the frame. A delay is
// stored as an absolute game time: 1.5 asked for at time 12.0 becomes 13.5.
void World::remove(Object object, double delay) {
    if (!object.alive()) return;
    if (delay > 0) {
        impl_->delayedRemovals.emplace_back(impl_->time.time + delay, object.id());
        return;
    }
    ObjectData& d = impl_->need(object.id(), object.label());
    // Queues an object once, however often its removal is requested. Delayed requests don't set
    // this flag and are stored one by one.
    if (d.removing) return;
    d.removing = true;
    impl_->removals.push_back(object.id());
}

// The first active object of that name in hierarchy order, else the first of any.
Object World::find(std::string_view name) const {
    auto& impl = *impl_;
    auto it = impl.named.find(std::string(name));
    if (it == impl.named.end()) return Object();
    ObjectId best{}, bestAny{};
    bool ranked = false;
    for (ObjectId id : it->second) {
        const ObjectData* d = impl.data(id);
        if (!d || d->staged) continue;
        // Active and inactive matches compete separately. With an inactive match at rank 2 and
        // active ones at ranks 9 and 5, the active slot goes from 9 to 5 and that object is
        // returned; rank 2 would win only if no match were active.
        ObjectId& slot = d->activeInScene ? best : bestAny;
        if (slot.gen == 0) {
            slot = id;
            continue;
        }
        // Ranks are needed only once two candidates of the same kind meet, so a unique name never
        // pays for a rebuild.
        if (!ranked) impl.ensureRank();
        ranked = true;
        if (impl.rank[id.index] < impl.rank[slot.index]) slot = id;
    }
    auto* self = const_cast<World*>(this);
    if (best.gen != 0) return Object(self, best);
    return bestAny.gen != 0 ? Object(self, bestAny) : Object();
}

// Finds the entry through d.name, so it must run while the object still carries the indexed name;
// setName therefore calls it before assigning the new one. Dropping empty lists keeps unused names
// from piling up in the map.
void World::Impl::unname(ObjectId id, const ObjectData& d) {
    auto it = named.find(d.name);
    if (it == named.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
    if (list.empty()) named.erase(it);
}

void World::Impl::setName(ObjectId id, ObjectData& d, std::string name) {
    if (d.name == name) return;
    unname(id, d);
    d.name = std::move(name);
    named[d.name].push_back(id);
}

void World::Impl::setTag(ObjectId id, ObjectData& d, std::string tag) {
    if (d.tag == tag) return;
    if (d.tag != kUntagged) {
        auto it = tagged.find(d.tag);
        if (it != tagged.end()) {
            auto& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), id), list.end());
            if (list.empty()) tagged.erase(it);
        }
    }
    d.tag = std::move(tag);
    // The default tag is never indexed, so a search for it has to walk the hierarchy, as
    // findWithTag and findAllWithTag do.
    if (d.tag != kUntagged) tagged[d.tag].push_back(id);
}

// The active objects carrying a tag other than the default, in hierarchy order.
std::vector<ObjectId> World::Impl::activeTagged(std::string_view tag) {
    std::vector<ObjectId> out;
    auto it = tagged.find(std::string(tag));
    if (it == tagged.end()) return out;
    for (ObjectId id : it->second)
        if (const ObjectData* d = data(id); d && d->activeInScene && !d->staged) out.push_back(id);
    if (out.size() > 1) {
        // The index keeps objects in the order they were tagged, so hierarchy order has to be
        // restored here.
        ensureRank();
        std::sort(out.begin(), out.end(),
                  [&](ObjectId a, ObjectId b) { return rank[a.index] < rank[b.index]; });
    }
    return out;
}

Object World::findWithTag(std::string_view tag) const {
    if (tag != kUntagged) {
        auto ids = impl_->activeTagged(tag);
        return ids.empty() ? Object() : Object(const_cast<World*>(this), ids.front());
    }
    Object found;
    forEachObject([&](Object o) {
        // The walk can't be stopped from inside, so the visits after the first hit just return.
        if (found.alive()) return;
        const ObjectData& d = impl_->need(o.id(), nullptr);
        if (d.activeInScene && d.tag == tag) found = o;
    });
    return found;
}

std::vector<Object> World::findAllWithTag(std::string_view tag) const {
    std::vector<Object> out;
    if (tag != kUntagged) {
        for (ObjectId id : impl_->activeTagged(tag)) out.emplace_back(const_cast<World*>(this), id);
        return out;
    }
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

// Visits parents before children, inactive objects included. A child list is copied after its
// parent's visit, so children added by that visit are walked too, while roots added during the
// walk are not.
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

void World::Impl::addLive(Component& c) {
    auto& list = liveByClass[c.info_];
    components[c.id_.index].livePos = list.size();
    list.push_back(&c);
}

// Fills the gap with the last entry instead of shifting the rest: dropping A from [A, B, C] gives
// [C, B], with C's livePos now 0. The list therefore loses its order, which liveInstances
// restores. A component not found at its recorded place is left alone.
void World::Impl::dropLive(Component& c) {
    auto it = liveByClass.find(c.info_);
    if (it == liveByClass.end()) return;
    auto& list = it->second;
    size_t pos = components[c.id_.index].livePos;
    if (pos >= list.size() || list[pos] != &c) return;
    Component* last = list.back();
    list[pos] = last;
    components[last->id_.index].livePos = pos;
    list.pop_back();
}

void World::Impl::ensureRank() {
    if (!rankDirty) return;
    rankDirty = false;
    rank.assign(objects.size(), 0);
    uint32_t next = 0;
    // Roots and children are pushed in reverse so that the first one is popped first. For roots
    // [A, B] with C under A, the pops are A, C, B and the ranks 0, 1, 2. Slots the walk doesn't
    // reach keep rank 0.
    std::vector<ObjectId> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        ObjectId id = stack.back();
        stack.pop_back();
        const ObjectData* d = data(id);
        if (!d) continue;
        rank[id.index] = next++;
        stack.insert(stack.end(), d->children.rbegin(), d->children.rend());
    }
}

// The same list a walk over the hierarchy would give: by object in pre-order, then by the
// component's place on its object.
std::vector<Component*> World::liveInstances(const ClassInfo& info) const {
    std::vector<Component*> out;
    for (const auto& [cls, list] : impl_->liveByClass)
        if (!list.empty() && cls->derivesFrom(info))
            out.insert(out.end(), list.begin(), list.end());
    if (out.size() < 2) return out;
    impl_->ensureRank();
    std::vector<std::pair<uint64_t, Component*>> keyed;
    keyed.reserve(out.size());
    for (Component* c : out) {
        const ObjectData& d = impl_->objects[c->owner_.index];
        auto at = std::find(d.components.begin(), d.components.end(), c->id_);
        // The rank fills the high 32 bits and the place on the object the low ones, so a single
        // comparison sorts by both: rank 3 and place 1 give 12884901889, after everything of rank
        // 2.
        keyed.emplace_back((uint64_t{impl_->rank[c->owner_.index]} << 32) |
                               static_cast<uint64_t>(at - d.components.begin()),
                           c);
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
    return out;
}

// Adds to out without clearing it. The order follows the hash map and the swapped live lists, so
// only callers that don't depend on order may use it.
void appendLiveUnordered(const World& world, const ClassInfo& info, std::vector<Component*>& out) {
    for (const auto& [cls, list] : WorldInternals::of(world).liveByClass)
        if (!list.empty() && cls->derivesFrom(info))
            out.insert(out.end(), list.begin(), list.end());
}

// A caller can keep the value and compare it later to learn whether any object was unlinked
// meanwhile. Creating or freeing objects doesn't raise it.
uint64_t reparentings(const World& world) {
    return WorldInternals::of(world).reparentings;
}

std::vector<ObjectId> takeMovedObjects(World& world) {
    std::vector<ObjectId> out;
    takeMovedObjects(world, out);
    return out;
}

// The first call switches tracking on, so moves made before it are not reported. The list may name
// objects freed since they moved, so ids need checking before use.
void takeMovedObjects(World& world, std::vector<ObjectId>& out) {
    auto& impl = WorldInternals::of(world);
    impl.trackMoves = true;
    out.clear();
    out.swap(impl.moved);
    // Clearing the flag lets the next move be logged again. turnedOnly is kept on purpose, so that
    // it can still be asked about the objects just taken; the next noteMove overwrites it.
    for (ObjectId id : out)
        if (id.index < impl.objects.size()) impl.objects[id.index].moveLogged = false;
}

namespace {
uint64_t mixChain(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}
}  // namespace

// Climbs from the object to its root, applying each ancestor's local transform in turn. The chain
// value mixes the ancestors' ids, generation included, so it changes with the line of parents and
// not with their transforms. out is untouched when the id is stale.
bool readWorldPose(const World& world, ObjectId id, StoredPose& out) {
    const auto& impl = WorldInternals::of(world);
    const ObjectData* d = impl.data(id);
    if (!d) return false;
    StoredPose p;
    p.position = d->localPosition;
    p.rotation = d->localRotation;
    p.scale = d->localScale;
    for (ObjectId a = d->parent; const ObjectData* ad = impl.data(a); a = ad->parent) {
        glm::quat q = ad->localRotation;
        glm::vec3 s = ad->localScale;
        // Scale, then rotation, then offset. A local (1, 0, 0) under an unrotated parent at (0, 5,
        // 0) with scale 2 becomes (2, 5, 0).
        p.position = ad->localPosition + q * (s * p.position);
        p.rotation = q * p.rotation;
        p.scale = s * p.scale;
        p.chain = mixChain(p.chain, (uint64_t(a.index) << 32) | a.gen);
    }
    out = p;
    return true;
}

bool turnedOnly(const World& world, ObjectId id) {
    const ObjectData* d = WorldInternals::of(world).data(id);
    return d && d->turnedOnly;
}

bool readWorldRotation(const World& world, ObjectId id, glm::quat& out) {
    const auto& impl = WorldInternals::of(world);
    const ObjectData* d = impl.data(id);
    if (!d) return false;
    glm::quat rotation = d->localRotation;
    for (ObjectId a = d->parent; const ObjectData* ad = impl.data(a); a = ad->parent)
        rotation = ad->localRotation * rotation;
    out = rotation;
    return true;
}

// The span looks straight into the object's own list, so it holds only until that list changes or
// the object is freed. Copy it before doing anything that may reparent.
std::span<const ObjectId> childrenOf(const World& world, ObjectId id) {
    const ObjectData* d = WorldInternals::of(world).data(id);
    if (!d) return {};
    return d->children;
}

}  // namespace engine
