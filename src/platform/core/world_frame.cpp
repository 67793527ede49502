// World: one frame, in the order world.h describes.

#include <algorithm>

#include "platform/core/world_impl.h"

namespace engine {

namespace {
constexpr int kMaxPhysicsSteps = 5;
}  // namespace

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
        if (s && s->classInfo().hasFixedUpdate)
            world.guard(s, "fixedUpdate", [&] { s->fixedUpdate(); });
    }
}

void World::Impl::runUpdates(bool late) {
    size_t n = running.size();
    for (size_t i = 0; i < n; ++i) {
        Script* s = running[i];
        if (!s) continue;
        if (late) {
            if (s->classInfo().hasLateUpdate)
                world.guard(s, "lateUpdate", [&] { s->lateUpdate(); });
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
    if (steps == kMaxPhysicsSteps)
        impl.physicsAccumulator = std::min(impl.physicsAccumulator, t.fixedDeltaTime);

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

}  // namespace engine
