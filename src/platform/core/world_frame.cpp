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
            startRunning(*s);
            world.guard(s, "start", [&] { s->start(); });
        }
    }
}

void World::Impl::startRunning(Script& s) {
    const ClassInfo& info = s.classInfo();
    s.updateSlot_ = static_cast<int>(running.size());
    running.push_back({&s, info.hasFixedUpdate, info.hasUpdate, info.hasLateUpdate});
}

void World::Impl::stopRunning(Script& s) {
    if (s.updateSlot_ < 0) return;
    running[static_cast<size_t>(s.updateSlot_)] = RunningScript{};
    s.updateSlot_ = -1;
    ++runningHoles;
}

void World::Impl::runFixedUpdates() {
    size_t n = running.size();
    for (size_t i = 0; i < n; ++i) {
        const RunningScript& r = running[i];
        if (!r.fixedUpdate) continue;
        Script* s = r.script;
        world.guard(s, "fixedUpdate", [&] { s->fixedUpdate(); });
    }
}

void World::Impl::runUpdates(bool late) {
    size_t n = running.size();
    for (size_t i = 0; i < n; ++i) {
        const RunningScript& r = running[i];
        if (!(late ? r.lateUpdate : r.update)) continue;
        Script* s = r.script;
        if (late)
            world.guard(s, "lateUpdate", [&] { s->lateUpdate(); });
        else
            world.guard(s, "update", [&] { s->update(); });
    }
}

void World::Impl::compactRunning() {
    if (runningHoles == 0) return;
    std::vector<RunningScript> next;
    next.reserve(running.size() - runningHoles);
    for (const RunningScript& r : running) {
        if (!r.script) continue;
        r.script->updateSlot_ = static_cast<int>(next.size());
        next.push_back(r);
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
    FrameProfile* profile = impl.profile.get();
    if (profile) profile->endFrame();

    {
        ProfileTimer scripts(profile, ProfileSection::Scripts);
        impl.runStarts();
    }
    // A time scale set by this frame's start-ups (a level that opens paused) applies to
    // this frame already: its game time is taken again at the new scale. Start-ups saw the
    // time at the old scale; what they scheduled with a positive delay keeps its due time.
    if (realDelta * t.timeScale != t.deltaTime) {
        t.time -= t.deltaTime;
        t.deltaTime = realDelta * t.timeScale;
        t.time += t.deltaTime;
    }

    impl.input.clearFed();
    guard(nullptr, "ad service", [&] { impl.ads.tick(realDelta, !impl.config.headless); });
    for (auto& s : impl.subsystems) s->input();

    impl.physicsAccumulator += t.deltaTime;
    int steps = 0;
    while (impl.physicsAccumulator + kTimeEpsilon >= t.fixedDeltaTime && steps < kMaxPhysicsSteps) {
        impl.physicsAccumulator -= t.fixedDeltaTime;
        ++steps;
        t.inPhysicsStep = true;
        {
            ProfileTimer scripts(profile, ProfileSection::Scripts);
            impl.runFixedUpdates();
        }
        for (auto& s : impl.subsystems) s->physicsStep(t.fixedDeltaTime);
        t.inPhysicsStep = false;
    }
    if (steps == kMaxPhysicsSteps)
        impl.physicsAccumulator = std::min(impl.physicsAccumulator, t.fixedDeltaTime);

    {
        ProfileTimer scripts(profile, ProfileSection::Scripts);
        impl.runUpdates(false);
        impl.runTimedCalls();
        impl.runRoutines();
        impl.runUpdates(true);
    }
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
