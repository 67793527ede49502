// World: objects and components of the current scene, their handles, lookup and removal.

#include <algorithm>

#include "platform/core/world_impl.h"

namespace engine {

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
        p->children.erase(std::remove(p->children.begin(), p->children.end(), id),
                          p->children.end());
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

}  // namespace engine
