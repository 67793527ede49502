// "Every live X" as the world keeps it: right after each activation, deactivation, creation,
// removal, reparenting and switch within one frame, and in hierarchy order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/live_sets.h"
#include "platform/world.h"

namespace {

using engine::Object;
using Seq = std::vector<std::string>;

class Mark : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<Mark>&) {}
};

class Other : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<Other>&) {}
};

// Names the owners of what the world lists as live of a class, in its order.
template <class T>
Seq listed(engine::World& w) {
    Seq out;
    for (engine::Component* c : w.liveInstances(*w.registry().of<T>()))
        out.push_back(c->object().name());
    return out;
}

// The same set as the engine reads it without ordering it, sorted by name here.
template <class T>
Seq unordered(engine::World& w) {
    std::vector<engine::Component*> found;
    engine::appendLiveUnordered(w, *w.registry().of<T>(), found);
    Seq out;
    for (engine::Component* c : found) out.push_back(c->object().name());
    std::sort(out.begin(), out.end());
    return out;
}

Seq sorted(Seq s) {
    std::sort(s.begin(), s.end());
    return s;
}

// The same list found the slow way: every object in pre-order, every component on it.
template <class T>
Seq walked(engine::World& w) {
    Seq out;
    const engine::ClassInfo& info = *w.registry().of<T>();
    std::vector<Object> stack;
    auto roots = w.roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        Object o = stack.back();
        stack.pop_back();
        for (engine::ComponentId id : o.componentIds()) {
            engine::Component* c = w.componentAt(id);
            if (c && c->live() && c->classInfo().derivesFrom(info)) out.push_back(o.name());
        }
        for (int i = o.childCount() - 1; i >= 0; --i) stack.push_back(o.child(i));
    }
    return out;
}

// Runs the given steps inside one frame step, checking both lists after each one.
class Driver : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<Driver>&) {}
    void update() override {
        if (!steps) return;
        for (auto& step : *steps) {
            step.second();
            seen.push_back({step.first, listed<Mark>(world()), walked<Mark>(world()),
                            listed<Other>(world()), walked<Other>(world()),
                            unordered<Mark>(world()), unordered<Other>(world())});
        }
        steps = nullptr;
    }
    struct Seen {
        std::string step;
        Seq marks, marksWalked, others, othersWalked, marksAny, othersAny;
    };
    std::vector<std::pair<std::string, std::function<void()>>>* steps = nullptr;
    std::vector<Seen> seen;
};

struct LiveWorld {
    LiveWorld() {
        w.registry().declare<Mark>("Mark");
        w.registry().declare<Other>("Other");
        w.registry().declare<Driver>("Driver");
        a = w.createObject("A");
        a.add<Mark>();
        b = w.createObject("B");
        b.add<Other>();
        b.add<Mark>();
        c = w.createObject("C", a);
        c.add<Mark>();
        asleep = w.createObject("Asleep");
        asleep.setActive(false);
        d = w.createObject("D", asleep);
        d.add<Mark>();
        driver = w.createObject("Driver").add<Driver>();
        w.frame(1.0 / 60.0);
    }
    engine::World w{engine::WorldConfig{}};
    Object a, b, c, asleep, d;
    engine::Ref<Driver> driver;
};

TEST(CoreLiveSet, FollowsEveryChangeWithinOneFrameInHierarchyOrder) {
    LiveWorld lw;
    auto& w = lw.w;
    EXPECT_EQ(listed<Mark>(w), (Seq{"A", "C", "B"}));
    EXPECT_EQ(listed<Other>(w), (Seq{"B"}));

    Object e;
    std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"activate a tree", [&] { lw.asleep.setActive(true); }},
        {"deactivate a parent", [&] { lw.a.setActive(false); }},
        {"create under an active parent",
         [&] {
             e = w.createObject("E", lw.asleep);
             e.add<Mark>();
             e.add<Other>();
         }},
        {"move an object ahead of others", [&] { lw.b.setParent(lw.asleep, false); }},
        {"switch a script off", [&] { lw.b.get<Mark>()->setEnabled(false); }},
        {"reactivate the parent", [&] { lw.a.setActive(true); }},
        {"remove a component", [&] { w.removeComponent(lw.c.get<Mark>().id()); }},
        {"add one back", [&] { lw.c.add<Mark>(); }},
        {"ask for removal", [&] { w.remove(lw.asleep); }},
    };
    lw.driver->steps = &steps;
    w.frame(1.0 / 60.0);

    const auto& seen = lw.driver->seen;
    ASSERT_EQ(seen.size(), steps.size());
    for (const auto& s : seen) {
        EXPECT_EQ(s.marks, s.marksWalked) << "after: " << s.step;
        EXPECT_EQ(s.others, s.othersWalked) << "after: " << s.step;
        EXPECT_EQ(s.marksAny, sorted(s.marksWalked)) << "after: " << s.step;
        EXPECT_EQ(s.othersAny, sorted(s.othersWalked)) << "after: " << s.step;
    }
    std::vector<Seq> marks;
    for (const auto& s : seen) marks.push_back(s.marks);
    EXPECT_EQ(marks, (std::vector<Seq>{
                         {"A", "C", "B", "D"},
                         {"B", "D"},
                         {"B", "D", "E"},
                         {"D", "E", "B"},
                         {"D", "E"},
                         {"A", "C", "D", "E"},
                         {"A", "D", "E"},
                         {"A", "C", "D", "E"},
                         {"A", "C", "D", "E"},  // removal waits for the end of the frame
                     }));
    EXPECT_EQ(seen[3].others, (Seq{"E", "B"}));

    // Removed at the end of the frame: gone from the lists, and read as missing.
    EXPECT_EQ(listed<Mark>(w), (Seq{"A", "C"}));
    EXPECT_EQ(listed<Mark>(w), walked<Mark>(w));
    EXPECT_TRUE(listed<Other>(w).empty());
    EXPECT_FALSE(e.alive());
}

TEST(CoreLiveSet, StartsEmptyAgainAfterTheSceneIsCleared) {
    LiveWorld lw;
    auto& w = lw.w;
    for (Object o : w.roots()) w.remove(o);
    w.frame(1.0 / 60.0);
    EXPECT_TRUE(listed<Mark>(w).empty());
    EXPECT_TRUE(listed<Other>(w).empty());
    Object f = w.createObject("F");
    f.add<Mark>();
    EXPECT_EQ(listed<Mark>(w), (Seq{"F"}));
}

}  // namespace

namespace {

// Finding by name and by tag as the slow walk would: the first active in hierarchy order
// (by name, else the first of any), after renames, retags, moves and removals.
TEST(CoreLiveSet, FindByNameAndTagFollowRenamesRetagsMovesAndRemovals) {
    engine::World w{engine::WorldConfig{}};
    Object a = w.createObject("Twin");
    Object b = w.createObject("Twin");
    Object box = w.createObject("Box");
    Object c = w.createObject("Other", box);
    a.setTag("Goal");
    c.setTag("Goal");
    auto firstGoal = [&] { return w.findWithTag("Goal"); };

    EXPECT_EQ(w.find("Twin"), a);
    EXPECT_EQ(firstGoal(), a);
    a.setActive(false);
    EXPECT_EQ(w.find("Twin"), b) << "an active one before an inactive one";
    EXPECT_EQ(firstGoal(), c);
    b.setActive(false);
    EXPECT_EQ(w.find("Twin"), a) << "else the first of any";

    c.setName("Twin");
    EXPECT_EQ(w.find("Twin"), c);
    EXPECT_FALSE(w.find("Other").alive());
    a.setActive(true);
    EXPECT_EQ(w.find("Twin"), a);
    a.setParent(box, false);  // now after c under box, behind it in hierarchy order
    EXPECT_EQ(w.find("Twin"), c);
    EXPECT_EQ(w.findAllWithTag("Goal"), (std::vector<Object>{c, a}));

    c.setTag("Untagged");
    EXPECT_EQ(w.findAllWithTag("Goal"), (std::vector<Object>{a}));
    w.remove(a);
    w.frame(1.0 / 60.0);
    EXPECT_FALSE(firstGoal().alive());
    EXPECT_EQ(w.find("Twin"), c);
    Object d = w.createObject("Twin");
    d.setTag("Goal");
    EXPECT_EQ(firstGoal(), d);
    EXPECT_EQ(w.findAllWithTag("Untagged"), (std::vector<Object>{box, c}))
        << "the default tag too, active ones only";
}

}  // namespace
