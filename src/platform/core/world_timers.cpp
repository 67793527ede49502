// World: timed calls (invoke) and routines, each run in issue order when due.

#include <fmt/format.h>

#include <algorithm>

#include "platform/core/world_impl.h"

namespace engine {

// ---------------------------------------------------------------- timed calls

void World::invoke(Script& script, std::string_view operation, double delay) {
    // The name is resolved now, so an unknown operation fails at the caller rather than when the
    // call comes due.
    const OpInfo* op = script.classInfo().op(operation);
    if (!op) throw ScriptError(fmt::format("no operation '{}' to call later", operation));
    // A timed call has nowhere to keep an argument: runTimedCalls passes an empty OpArg.
    if (op->arg != ArgKind::None)
        throw ScriptError(fmt::format("operation '{}' takes an argument", operation));
    auto& impl = *impl_;
    TimedCall call{impl.nextSeq++, impl.time.time + delay, impl.time.frame, script.id(), op};
    // Even a zero or negative delay waits for a later frame: a call issued in frame 10 can run in
    // frame 11 at the earliest.
    if (delay <= 0) {
        impl.timedNextFrame.push_back(call.seq);
    } else {
        impl.timedHeap.push({call.due, call.seq, call.seq});
    }
    impl.timedCalls.emplace(call.seq, call);
}

// Erases only the map entries. Sequence numbers left in the list or heap are skipped by
// runTimedCalls when their lookup fails. An empty operation cancels all of the script's timed
// calls.
void World::cancelInvoke(Script& script, std::string_view operation) {
    for (auto it = impl_->timedCalls.begin(); it != impl_->timedCalls.end();) {
        if (it->second.script == script.id() &&
            (operation.empty() || it->second.op->name == operation))
            it = impl_->timedCalls.erase(it);
        else
            ++it;
    }
}

// Counts the map, not the queues, which may still hold cancelled calls.
size_t World::pendingTimedCalls() const {
    return impl_->timedCalls.size();
}

// Collects what is due from both queues before running anything, so operations may invoke or
// cancel further calls without disturbing the queue walks.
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
    // Entries due within their own issuing frame wait here until the loop ends; pushed straight
    // back, they would be popped again forever.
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
    // Sequence order is issue order: call 7 due at 2.0 runs before call 9 due at 1.5 when one pass
    // finds both due.
    std::sort(due.begin(), due.end());
    for (uint64_t seq : due) {
        // An earlier operation in this pass may have cancelled this call.
        auto it = timedCalls.find(seq);
        if (it == timedCalls.end()) continue;
        // Copied and erased before the operation runs, since that operation may change the map and
        // invalidate the iterator.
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
    // From here the world owns the coroutine, so each path must either keep it in a record or
    // destroy it.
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
    // The first step runs inside this call. If the routine finishes or is stopped during it, the
    // returned id is 0.
    impl.resumeRoutine(id);
    return RoutineId{impl.routines.count(id) ? id : 0};
}

void World::stopRoutine(RoutineId id) {
    auto it = impl_->routines.find(id.value);
    if (it == impl_->routines.end()) return;
    Routine::Handle h = it->second.handle;
    bool running = it->second.running;
    impl_->routines.erase(it);
    // A coroutine may be destroyed only while suspended, so one that stops itself is left for
    // resumeRoutine to destroy.
    if (!running) h.destroy();
}

void World::stopRoutines(const Script& script) {
    auto& r = impl_->routines;
    if (r.empty()) return;
    // Ids are gathered first because stopRoutine erases from the map being walked.
    std::vector<uint64_t> ids;
    for (auto& [id, rec] : r)
        if (rec.owner == script.id()) ids.push_back(id);
    for (uint64_t id : ids) stopRoutine(RoutineId{id});
}

size_t World::pendingRoutines() const {
    return impl_->routines.size();
}

void World::Impl::resumeRoutine(uint64_t id) {
    auto it = routines.find(id);
    if (it == routines.end()) return;
    // Handle and owner are copied out because the step may erase the record, leaving the iterator
    // dangling.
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
    // A queue entry counts only while its sequence number matches this one; runRoutines also
    // resumes in this order.
    r.waitSeq = nextSeq++;
    r.issueFrame = time.frame;
    switch (w.kind) {
        case WaitKind::Frame:
            routineNextFrame.push_back({0, r.waitSeq, id});
            break;
        case WaitKind::GameSeconds:
            // No positive wait means the next frame. Otherwise, 2.5 seconds asked at game time 4.0
            // comes due at 6.5.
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

// Merges the frame list and both clocks' heaps into one batch, then resumes it in the order the
// waits were issued.
void World::Impl::runRoutines() {
    std::vector<DueEntry> due;
    auto current = [&](const DueEntry& e) {
        auto it = routines.find(e.id);
        return it != routines.end() && it->second.waitSeq == e.seq;
    };
    if (!routineNextFrame.empty()) {
        std::vector<DueEntry> keep;
        for (const auto& e : routineNextFrame) {
            // This check also guarantees the record exists, so the indexing below never inserts an
            // empty one.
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
    std::sort(due.begin(), due.end(),
              [](const DueEntry& a, const DueEntry& b) { return a.seq < b.seq; });
    // Checked again because a routine resumed earlier in this batch may have stopped this one.
    for (const auto& e : due)
        if (current(e)) resumeRoutine(e.id);
}

}  // namespace engine
