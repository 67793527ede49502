// The UI subsystem: pointer and key events into widget callbacks, joysticks into axes, and
// the draw list for the renderer.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/core/live_sets.h"
#include "platform/profile.h"
#include "platform/ui/layout.h"
#include "platform/ui/live.h"
#include "platform/ui/report.h"

namespace engine {

namespace {

// Turns queued pointer events and key changes into widget callbacks, slider values and joystick
// axes, and turns the laid-out canvases into draw items. Device events and automation commands
// share one queue, which State::step drains after dropping widgets that are no longer live; held
// pointers, keys, axes and the pointer list for Input follow in that order. Hit tests, drags and
// drawing read one cached layout, discarded when callbacks or a new screen size may have moved
// things. Pointers name their widgets by component id while widgets count or name their holders,
// so taking and letting go must stay paired. Callbacks can remove widgets, so components are
// looked up again by id after one has run.
constexpr PointerId kAutomationPointerBase = PointerId(1) << 40;

// A second tap this soon after a tap, this near it, is the same gesture: when the first one
// took its button away (a panel closing), the second goes to nothing rather than to what
// lay under the button.
constexpr double kDoubleTapSeconds = 0.4;
// Multiplied by the canvas scale before it is compared with pixels: at a scale of 1.5 it reaches
// 120 pixels.
constexpr float kDoubleTapReach = 80.0f;  // reference units

using ui::liveOn;

// Unlike liveOn, this also finds disabled components. Automation needs that to answer "not
// enabled" rather than "not a widget", and placeParts to move a part whatever its state.
template <class T>
T* firstOn(World& world, Object o) {
    if (!o.alive()) return nullptr;
    for (ComponentId id : o.componentIds())
        if (auto* c = dynamic_cast<T*>(world.componentAt(id))) return c;
    return nullptr;
}

// Ignores `interactable` on purpose of the climb in handlerOf: a disabled button still counts as
// the handler, so it swallows the press instead of letting a widget above it in the hierarchy
// answer.
bool hasLiveHandler(World& world, Object o) {
    return liveOn<Button>(world, o) || liveOn<PressRelease>(world, o) || liveOn<Slider>(world, o) ||
           liveOn<Joystick>(world, o);
}

}  // namespace

// Holds what outlives one step: the queue, the pointers still down, and the cached layout.
// Anything here that refers to a widget does so by id or Object, because scenes and callbacks can
// destroy the component between two uses.
struct UiSystem::State {
    explicit State(World& w) : world(w) {}

    // A pointer, or a key standing in for one on the widget that names it.
    struct Pointer {
        // Stays 0 for a key press, which is told apart by `key` and kept in keyHolds rather than
        // in the pointer map.
        PointerId id = 0;
        std::optional<Key> key;  // a key press, not a pointer
        glm::vec2 pos{0.0f};
        // `pressed` and `released` last one step and are cleared at the start of the next; both
        // can be set together when a press and its release arrive in the same step.
        bool held = false, pressed = false, released = false, overUi = false;
        // A default id (generation 0) means nothing is held. The widget ids are independent, so
        // one press can hold a button, a press-release and a slider on the same object.
        ComponentId button{};
        // True exactly while this pointer is counted in the button's holders_. Sliding off takes
        // the count back, so letting go must subtract only when this is set.
        bool overButton = false;
        ComponentId pressRelease{};
        ComponentId slider{};
        ComponentId joystick{};
        // Held while its widget stopped being live: it takes the widget under it once one
        // is there again.
        bool orphaned = false;
    };

    // The last tap a finger or the mouse made.
    struct LastTap {
        Object button;
        glm::vec2 pos{0.0f};
        // Starts at -1 so that a press at realtime 0 is already 1 second away from it, beyond
        // kDoubleTapSeconds, and is not mistaken for a second tap.
        double time = -1.0;
    };
    LastTap lastTap;

    // One queued request. SetSlider uses `slider` and `value` and ignores `id` and `pos`; the
    // other kinds do the reverse.
    struct Event {
        enum class Kind { Down, Move, Up, Cancel, SetSlider } kind;
        PointerId id = 0;
        glm::vec2 pos{0.0f};
        ComponentId slider{};
        float value = 0.0f;
    };

    World& world;
    // The reference size until setScreenSize is called.
    glm::ivec2 screen{static_cast<int>(kReferenceWidth), static_cast<int>(kReferenceHeight)};
    // Filled from outside the step and by callbacks during it; step() swaps it out before
    // handling, so what a callback queues waits for the next step.
    std::vector<Event> queue;
    // A std::map keeps references to its entries valid when others are added, which down() and
    // move() rely on while they run callbacks.
    std::map<PointerId, Pointer> pointers;
    // Keys that pressed a widget and have not been released yet. They carry no position, so they
    // are kept apart from the pointers reported to Input.
    std::vector<Pointer> keyHolds;
    std::map<uint64_t, PointerId> automationHolds;  // object -> the pointer "press" left down
    // Goes up by one for each automation press, so a new press never shares an id with one still
    // held.
    PointerId nextAutomationId = kAutomationPointerBase;
    // Empty means stale: lay() builds it again on the next request.
    std::optional<ui::Layout> layout;
    std::vector<ComponentId> canvases;  // live ones, in the order they went live
    UiObserver observer;

    // Observer callbacks are optional; an unset one is skipped.
    template <class F, class... A>
    void notify(const F& f, A&&... args) {
        if (f) f(std::forward<A>(args)...);
    }

    // Null when the id is empty, when its component is gone, or when it is of another type, so
    // callers can use one test for "not holding" and "no longer there".
    template <class T>
    T* get(ComponentId id) const {
        return id.gen ? dynamic_cast<T*>(world.componentAt(id)) : nullptr;
    }

    // --------------------------------------------------------------- layout

    void dirty() { layout.reset(); }

    // Builds the layout on first use after dirty() and hands out the cached one until then. The
    // reference dies at the next dirty(), so it must not be kept across a callback, since fire()
    // and setSlider() both end by discarding the layout.
    const ui::Layout& lay() {
        if (!layout) {
            // Must come before layOut, whose callback searches `placers` for each object it
            // visits.
            findPartPlacers();
            layout = ui::layOut(world, screen, canvases, [this](Object o) {
                if (std::binary_search(placers.begin(), placers.end(), key(o))) placeParts(o);
            });
        }
        return *layout;
    }

    // The objects with a live slider or joystick, from the world's live sets, so that laying
    // out looks for widget parts only where there are some.
    std::vector<uint64_t> placers;  // sorted keys
    // Uses the same packing as Layout::byObject, generation in the high 32 bits and index in the
    // low ones, so these keys can look up nodes directly and a reused index does not match an
    // older object.
    static uint64_t key(Object o) { return ui::Layout::key(o.id()); }
    // Kept between layouts so that its storage is reused.
    std::vector<Component*> liveScratch;
    // Rebuilds `placers` from scratch. An object with both a slider and a joystick is listed
    // twice, which does not disturb the binary search; the sort is what the search depends on.
    void findPartPlacers() {
        liveScratch.clear();
        for (const ClassInfo* info :
             {world.registry().of<Slider>(), world.registry().of<Joystick>()})
            if (info) appendLiveUnordered(world, *info, liveScratch);
        placers.clear();
        for (Component* c : liveScratch) placers.push_back(key(c->object()));
        std::sort(placers.begin(), placers.end());
    }

    // Places a slider's fill and handle, or a joystick's handle, from the widget's value.
    void placeParts(Object o) {
        if (auto* s = liveOn<Slider>(world, o)) {
            // With a value of 0.3, a LeftToRight fill spans anchors 0 to 0.3 with the handle at
            // 0.3; RightToLeft spans 0.7 to 1 with the handle at 0.7. Only the slider's own axis
            // is written, so the parts keep their anchors across it.
            float v = s->normalized();
            bool horizontal = s->direction == SliderDirection::LeftToRight ||
                              s->direction == SliderDirection::RightToLeft;
            // Vertical anchors run upwards, so TopToBottom is the reversed one of that pair.
            bool reversed = s->direction == SliderDirection::RightToLeft ||
                            s->direction == SliderDirection::TopToBottom;
            int axis = horizontal ? 0 : 1;
            if (auto* rt = firstOn<RectTransform>(world, s->fillRect)) {
                rt->anchorMin[axis] = reversed ? 1.0f - v : 0.0f;
                rt->anchorMax[axis] = reversed ? 1.0f : v;
            }
            if (auto* rt = firstOn<RectTransform>(world, s->handleRect))
                rt->anchorMin[axis] = rt->anchorMax[axis] = reversed ? 1.0f - v : v;
        }
        // `value_` runs from -1 to 1 and `travel_` is in reference units, so the handle moves in
        // the same units as its RectTransform. A value of 0.5 with a travel of 50 puts it 25 units
        // from its anchor.
        if (auto* j = liveOn<Joystick>(world, o))
            if (auto* rt = firstOn<RectTransform>(world, j->handle))
                rt->position = j->value_ * j->travel_;
    }

    // Walks the nodes from the last to the first, because they are stored back to front and the
    // frontmost graphic must win. The object returned need not be a widget: a plain panel that
    // takes presses also stops them here. Returns an empty Object when nothing is under the point.
    Object hitTest(glm::vec2 p) {
        const ui::Layout& l = lay();
        for (size_t i = l.nodes.size(); i-- > 0;) {
            const ui::Node& n = l.nodes[i];
            if (!n.rect.contains(p)) continue;
            auto ids = n.object.componentIds();
            for (size_t k = ids.size(); k-- > 0;)
                if (auto* g = dynamic_cast<Graphic*>(world.componentAt(ids[k]));
                    g && g->live() && g->raycastTarget)
                    return n.object;
        }
        return {};
    }

    // The widget object a press on `hit` goes to: it or its nearest ancestor with a live
    // handler, within the same canvas.
    Object handlerOf(Object hit) {
        // The climb ends at the first ancestor without a node, which keeps it inside the laid-out
        // canvas. An empty `hit` skips the loop and gives an empty Object.
        const ui::Layout& l = lay();
        for (Object o = hit; o.alive() && l.find(o); o = o.parent())
            if (hasLiveHandler(world, o)) return o;
        return {};
    }

    // --------------------------------------------------------------- callbacks

    void fire(ComponentId from, const Array<OpBinding>& bindings, std::string_view callback) {
        std::vector<OpBinding> copy = bindings.items();  // a call may change the widget
        for (const OpBinding& b : copy) {
            Component* c = world.componentAt(from);
            if (!c) break;
            callBinding(world, b, *c, callback);
        }
        // The calls may have moved, shown or hidden anything, so the next hit test needs a fresh
        // layout.
        dirty();
    }

    // The one path by which drags and automation change a slider. The new value is stored before
    // anyone is told, so callbacks read the current one.
    void setSlider(Slider& s, float v) {
        float next = s.clampValue(v);
        // Both sides go through clampValue, so a stored value that was out of range and lands on
        // the same result is corrected silently, without onChange.
        bool changed = next != s.clampValue(s.value);
        s.value = next;
        if (!changed) return;
        notify(observer.slid, s.object(), next);
        // Taken before the bindings run, because `s` may no longer exist after the first of them.
        ComponentId id = s.id();
        std::vector<ValueBinding> copy = s.onChange.items();
        for (const ValueBinding& b : copy) {
            Component* c = world.componentAt(id);
            if (!c) break;
            callBinding(world, b, next, *c, "onChange");
        }
        dirty();
    }

    // Reads the pointer's place along the slider's rect as a fraction. For LeftToRight with the
    // rect at x 100 and 200 wide, a pointer at 150 gives 0.25, which is 2.5 in a range of 0 to 10.
    // Without a node the value is left alone.
    void dragSlider(Slider& s, glm::vec2 p) {
        const ui::Node* n = lay().find(s.object());
        if (!n) return;
        const UiRect& r = n->rect;
        float t = 0.0f;
        switch (s.direction) {
            case SliderDirection::LeftToRight:
                // A rect with no extent gives 0 here and in the other directions, which avoids
                // dividing by zero and selects minValue.
                t = r.w > 0 ? (p.x - r.x) / r.w : 0;
                break;
            case SliderDirection::RightToLeft:
                t = r.w > 0 ? 1 - (p.x - r.x) / r.w : 0;
                break;
            case SliderDirection::BottomToTop:
                // Measured from the bottom edge, because screen y runs down: with y 100 and height
                // 200, a pointer at 250 gives (300 - 250) / 200 = 0.25.
                t = r.h > 0 ? (r.y + r.h - p.y) / r.h : 0;
                break;
            case SliderDirection::TopToBottom:
                t = r.h > 0 ? (p.y - r.y) / r.h : 0;
                break;
        }
        // A drag may leave the rect while it still holds the slider, so beyond an end it stays at
        // that end.
        t = std::clamp(t, 0.0f, 1.0f);
        setSlider(s, s.minValue + t * (s.maxValue - s.minValue));
    }

    void moveJoystick(Joystick& j, glm::vec2 p) {
        // Cleared first so that each early return below leaves the stick centred.
        j.value_ = glm::vec2(0.0f);
        const ui::Node* n = lay().find(j.object());
        if (!n) return;
        // The smaller scale keeps the reach a circle when the two axes are scaled differently.
        float unit = std::min(n->unitPixels.x, n->unitPixels.y);
        // In pixels: the joystick's own radius when it has one, otherwise half the shorter side of
        // its rect.
        float radius = j.radius > 0 ? j.radius * unit : std::min(n->rect.w, n->rect.h) * 0.5f;
        if (radius <= 0 || unit <= 0) return;
        // The same reach back in reference units, for placeParts to move the handle by.
        j.travel_ = radius / unit;
        glm::vec2 d = (p - n->rect.centre()) / radius;
        d.y = -d.y;  // screen y runs down; pushing the stick up reads +
        float len = glm::length(d);
        if (len <= j.deadZone || len <= 0) return;
        // Stretches what lies beyond the dead zone over the full range, so the value starts from 0
        // at its edge instead of jumping. With a radius of 100 pixels and a dead zone of 0.2, a
        // pointer 60 pixels to the right gives (0.6 - 0.2) / 0.8 = 0.5; past the radius the length
        // counts as 1.
        float shown = (std::min(len, 1.0f) - j.deadZone) / (1.0f - j.deadZone);
        j.value_ = d / len * shown;
    }

    // --------------------------------------------------------------- what covers what

    // A full-screen ad is drawn over every widget in a window and takes every input while it
    // is up (the window hands it the presses on its close button); headless runs draw none.
    bool adCovers() const {
        return !world.config().headless &&
               (world.ads().interstitialOpen() || world.ads().rewardedOpen());
    }

    // Whether a touch at the widget's centre would reach it: nothing touchable of another
    // widget lies in front of it there (a panel over it blocks its key as it blocks a tap).
    bool reachable(Object widget) {
        const ui::Layout& l = lay();
        auto mine = l.byObject.find(key(widget));
        if (mine == l.byObject.end()) return true;  // under no canvas: only its key reaches it
        Object hit = hitTest(l.nodes[mine->second].rect.centre());
        // Nothing touchable at the centre does not block the key, nor does a graphic that hands
        // its presses to this widget.
        if (!hit.alive() || handlerOf(hit) == widget) return true;
        auto theirs = l.byObject.find(key(hit));
        // Node order is drawing order, so a lower index lies behind. For a widget at node 4, a
        // panel at node 9 blocks the key and a background at node 2 does not.
        return theirs == l.byObject.end() || theirs->second < mine->second;
    }

    // Ids from the base upwards belong to automation. Such pointers take no part in the double-tap
    // rule, so scripted taps may follow one another closely on different buttons.
    static bool isAutomation(PointerId id) { return id >= kAutomationPointerBase; }

    // --------------------------------------------------------------- pointer path

    // `tapToo`: a Button is pressed as well (a fresh press, not a held pointer taking the
    // widget that came back under it).
    void press(Pointer& p, Object h, bool tapToo = true) {
        // Takes hold of what `h` offers before any callback runs, then fires "down" and applies
        // the slider. Used for fresh presses, for keys and by retake().
        if (!h.alive()) return;
        Button* b = liveOn<Button>(world, h);
        // A disabled button also silences a PressRelease on the same object, but not a slider or
        // joystick there.
        bool blocked = b && !b->interactable;
        if (b && !blocked && tapToo) {
            p.button = b->id();
            p.overButton = true;
            ++b->holders_;
        }
        bool firstDown = false;
        if (auto* pr = liveOn<PressRelease>(world, h); pr && !blocked) {
            p.pressRelease = pr->id();
            // Several pointers may hold one PressRelease; "down" fires for the first of them and
            // "up" when the last lets go.
            firstDown = pr->holders_++ == 0;
        }
        // Keys have no position to drag with. A slider or joystick answers to one pointer at a
        // time, and a second finger is ignored while holder_ is set.
        if (!p.key) {
            if (auto* s = liveOn<Slider>(world, h); s && s->interactable && !s->holder_) {
                s->holder_ = p.id;
                p.slider = s->id();
            }
            if (auto* j = liveOn<Joystick>(world, h); j && !j->holder_) {
                j->holder_ = p.id;
                p.joystick = j->id();
                moveJoystick(*j, p.pos);
            }
        }
        // Left until the slider and joystick are taken, so the callback sees the widget fully
        // held.
        if (firstDown)
            if (auto* pr = get<PressRelease>(p.pressRelease)) {
                notify(observer.pressed, pr->object());
                fire(pr->id(), pr->down, "down");
            }
        // Looked up again because the "down" callback may have removed the slider.
        if (auto* s = get<Slider>(p.slider)) dragSlider(*s, p.pos);
    }

    void down(PointerId id, glm::vec2 pos) {
        Pointer& p = pointers[id];
        p.id = id;
        // Let go without a tap, at its old position, so that the holder counts on the earlier
        // widgets do not stay raised.
        if (p.held) up(p, p.pos, false);  // its release never arrived
        p.pos = pos;
        p.held = p.pressed = true;
        p.orphaned = false;
        if (adCovers()) {
            // Reported as over the UI so that the game can ignore the press too; no widget
            // receives it.
            p.overUi = true;
            return;
        }
        Object hit = hitTest(pos);
        p.overUi = hit.alive();
        Object h = handlerOf(hit);
        // A tap followed 0.3 seconds later by a press 50 pixels away, at a scale of 1, stops here
        // when it would reach a different handler. The same button stays open to quick repeated
        // taps.
        if (!isAutomation(id) && world.time().realtime - lastTap.time < kDoubleTapSeconds &&
            glm::length(pos - lastTap.pos) <= kDoubleTapReach * ui::canvasScale(screen) &&
            h != lastTap.button) {
            p.overUi = true;  // the rest of a double tap whose first tap closed its button
            // The pointer stays held with no widget and is not orphaned, so retake() does not give
            // it one later either.
            return;
        }
        press(p, h);
    }

    // A held pointer whose widget went away takes the one under it once there is one (the
    // same widget shown again, or the one in its place); buttons wait for a fresh press.
    void retake(Pointer& p) {
        // Waits until the pointer holds nothing at all; while one widget is still held it keeps
        // that one.
        if (!p.held || !p.orphaned || p.pressRelease.gen || p.slider.gen || p.joystick.gen) return;
        if (adCovers()) return;
        Object h = handlerOf(hitTest(p.pos));
        if (!h.alive() || !(liveOn<PressRelease>(world, h) || liveOn<Slider>(world, h) ||
                            liveOn<Joystick>(world, h)))
            return;
        p.orphaned = false;
        p.overUi = true;
        // With tapToo false no button is taken, so letting go cannot tap something that appeared
        // under a resting finger. The PressRelease can fire "down" again.
        press(p, h, false);
    }

    void move(PointerId id, glm::vec2 pos) {
        Pointer& p = pointers[id];
        p.id = id;
        p.pos = pos;
        // A pointer that is not held, such as a hovering mouse, only has its position recorded.
        if (!p.held) return;
        if (auto* b = get<Button>(p.button)) {
            bool over = handlerOf(hitTest(pos)) == b->object();
            // The count follows the pointer: pressing makes it 1, sliding off 0, coming back 1.
            // Adjusting only on a change prevents counting the same pointer twice.
            if (over != p.overButton) b->holders_ += over ? 1 : -1;
            p.overButton = over;
        }
        if (auto* s = get<Slider>(p.slider)) dragSlider(*s, pos);
        if (auto* j = get<Joystick>(p.joystick)) moveJoystick(*j, pos);
    }

    // Lets go: press-release "up", then a tap when it ends on the button it pressed.
    void up(Pointer& p, glm::vec2 pos, bool mayTap) {
        p.pos = pos;
        if (!p.held) return;
        p.held = false;
        p.released = true;
        p.orphaned = false;
        if (adCovers()) mayTap = false;  // let go on the ad, not on the widget under it
        if (auto* s = get<Slider>(p.slider)) s->holder_.reset();
        if (auto* j = get<Joystick>(p.joystick)) {
            j->holder_.reset();
            j->value_ = glm::vec2(0.0f);
        }
        p.slider = p.joystick = {};
        bool tap = false;
        // Emptied before any callback, so nothing that runs from here on finds this pointer still
        // holding the button.
        ComponentId button = std::exchange(p.button, {});
        if (auto* b = get<Button>(button)) {
            if (p.overButton) --b->holders_;
            // Decided before "up" fires, because that callback may move or hide what lies under
            // the pointer. A key has no position and so needs no hit test.
            tap = mayTap && b->live() && b->interactable &&
                  (p.key || handlerOf(hitTest(pos)) == b->object());
        }
        p.overButton = false;
        if (auto* pr = get<PressRelease>(std::exchange(p.pressRelease, {})))
            if (--pr->holders_ <= 0) {
                pr->holders_ = 0;
                notify(observer.released, pr->object());
                fire(pr->id(), pr->up, "up");
            }
        if (tap)
            if (auto* b = get<Button>(button)) {
                // Recorded before onClick, so the button is noted even if the callback takes it
                // away. Keys and automation leave no mark.
                if (!p.key && !isAutomation(p.id))
                    lastTap = {b->object(), pos, world.time().realtime};
                notify(observer.tapped, b->object());
                fire(b->id(), b->onClick, "onClick");
            }
    }

    // A widget that stopped being live while held lets go of its pointers now.
    void dropUnlive(Pointer& p) {
        bool had = p.button.gen || p.slider.gen || p.joystick.gen || p.pressRelease.gen;
        dropUnliveWidgets(p);
        bool has = p.button.gen || p.slider.gen || p.joystick.gen || p.pressRelease.gen;
        if (had && !has && p.held && !p.key) p.orphaned = true;
    }

    // Lets go of each kind separately, so a pointer can lose its slider and keep its button. A
    // component that still exists but is not live has its holder state undone; one that is gone
    // just has its id forgotten.
    void dropUnliveWidgets(Pointer& p) {
        if (auto* b = get<Button>(p.button); !b || !b->live()) {
            if (b && p.overButton) --b->holders_;
            p.button = {};
            p.overButton = false;
        }
        if (auto* s = get<Slider>(p.slider); !s || !s->live()) {
            if (s) s->holder_.reset();
            p.slider = {};
        }
        if (auto* j = get<Joystick>(p.joystick); !j || !j->live()) {
            if (j) {
                j->holder_.reset();
                j->value_ = glm::vec2(0.0f);
            }
            p.joystick = {};
        }
        if (auto* pr = get<PressRelease>(p.pressRelease); !pr || !pr->live()) {
            // Forgotten before "up" fires, so the callback does not find the pointer still holding
            // it.
            p.pressRelease = {};
            if (pr && --pr->holders_ <= 0) {
                pr->holders_ = 0;
                fire(pr->id(), pr->up, "up");
            }
        }
    }

    // Handles presses before releases, so a key that goes down and up within one step still
    // presses, releases and taps.
    void keys() {
        Input& in = world.input();
        if (!in.anyKeyChanged()) return;
        bool covered = adCovers();
        // Widgets whose key went down, gathered first: a callback may change the scene.
        std::vector<std::pair<Object, Key>> pressedOn;
        for (const ClassInfo* info :
             {world.registry().of<Button>(), world.registry().of<PressRelease>()}) {
            if (!info) continue;
            for (Component* c : world.liveInstances(*info)) {
                std::optional<Key> k = dynamic_cast<Button*>(c)
                                           ? static_cast<Button*>(c)->key
                                           : static_cast<PressRelease*>(c)->key;
                // An ad stops new presses only. Releases below still run, so held widgets are let
                // go.
                if (!k || !in.keyPressed(*k) || covered) continue;
                Object o = c->object();
                if (!reachable(o)) continue;
                // An object with both a Button and a PressRelease on the same key is pressed once,
                // because press() takes both.
                if (std::none_of(pressedOn.begin(), pressedOn.end(),
                                 [&](const auto& e) { return e.first == o; }))
                    pressedOn.emplace_back(o, *k);
            }
        }
        for (const auto& [o, k] : pressedOn) {
            Pointer p;
            p.key = k;
            p.held = true;
            // Worked on as a local and stored afterwards, so the callbacks in press() cannot
            // disturb the entry.
            press(p, o);
            keyHolds.push_back(p);
        }
        for (size_t i = 0; i < keyHolds.size();) {
            if (in.keyReleased(*keyHolds[i].key)) {
                // Copied and removed before up(), whose callbacks could otherwise change the list
                // under it. The index stays put after an erase, since the next entry has moved
                // into its place.
                Pointer p = keyHolds[i];
                keyHolds.erase(keyHolds.begin() + static_cast<long>(i));
                up(p, p.pos, true);
            } else {
                ++i;
            }
        }
    }

    void handle(const Event& e) {
        switch (e.kind) {
            case Event::Kind::Down:
                down(e.id, e.pos);
                break;
            case Event::Kind::Move:
                move(e.id, e.pos);
                break;
            case Event::Kind::Up:
            case Event::Kind::Cancel:
                // A cancel lets go like a release but may not tap.
                if (auto it = pointers.find(e.id); it != pointers.end())
                    up(it->second, e.pos, e.kind == Event::Kind::Up);
                else
                    move(e.id, e.pos);  // a release never pressed only moves it
                break;
            case Event::Kind::SetSlider:
                // Checked again although automationSlider did so when queueing: earlier events in
                // the same step may have disabled the slider.
                if (auto* s = get<Slider>(e.slider); s && s->live() && s->interactable)
                    setSlider(*s, e.value);
                break;
        }
    }

    // The order matters. Edge flags are cleared before anything can set them, dead widgets are
    // dropped before events reach them, and retake() follows the events so that a pointer released
    // in this step takes nothing. Axes are fed after the moves, so they carry this step's stick
    // position.
    void step() {
        dirty();
        for (auto& [id, p] : pointers) p.pressed = p.released = false;
        for (auto& [id, p] : pointers) dropUnlive(p);
        for (auto& p : keyHolds) dropUnlive(p);
        std::vector<Event> events;
        events.swap(queue);
        for (const Event& e : events) handle(e);
        for (auto& [id, p] : pointers) retake(p);
        keys();
        Input& in = world.input();
        for (auto& [id, p] : pointers)
            if (auto* j = get<Joystick>(p.joystick); j && j->live()) {
                in.feedAxis(j->horizontalAxis, j->value_.x);
                in.feedAxis(j->verticalAxis, j->value_.y);
            }
        std::vector<PointerInfo> seen;
        for (auto it = pointers.begin(); it != pointers.end();) {
            const Pointer& p = it->second;
            // Copied before the erase below, so a finished touch is still reported once with
            // `released` set.
            seen.push_back({p.id, p.pos, p.held, p.pressed, p.released, p.overUi});
            // Touches end with their release; the mouse stays.
            if (!p.held && p.id != kMousePointer)
                it = pointers.erase(it);
            else
                ++it;
        }
        in.setPointers(std::move(seen));
    }
};

UiSystem::UiSystem(World& world) : state_(std::make_unique<State>(world)) {
    // Canvases that went live before the UI was installed.
    world.forEachObject([&](Object o) {
        for (ComponentId id : o.componentIds())
            if (auto* c = dynamic_cast<Canvas*>(world.componentAt(id)); c && c->live())
                state_->canvases.push_back(id);
    });
}
// Defined here, where State is a complete type, as the unique_ptr needs it to be.
UiSystem::~UiSystem() = default;

void UiSystem::setScreenSize(int width, int height) {
    // At least 1 in each direction, so a window of size 0 does not give a screen without extent.
    state_->screen = {std::max(width, 1), std::max(height, 1)};
    state_->dirty();
}

glm::ivec2 UiSystem::screenSize() const {
    return state_->screen;
}
float UiSystem::scale() const {
    return ui::canvasScale(state_->screen);
}

// Queued only; widgets react at the next input(). The position is in screen pixels.
void UiSystem::pointerDown(PointerId id, float x, float y) {
    state_->queue.push_back({State::Event::Kind::Down, id, {x, y}});
}
void UiSystem::pointerMove(PointerId id, float x, float y) {
    state_->queue.push_back({State::Event::Kind::Move, id, {x, y}});
}
void UiSystem::pointerUp(PointerId id, float x, float y) {
    state_->queue.push_back({State::Event::Kind::Up, id, {x, y}});
}
void UiSystem::cancelPointers() {
    // Queued rather than applied at once, so events that came earlier are still handled first. The
    // pointer's last known position is used.
    for (const auto& [id, p] : state_->pointers)
        if (p.held) state_->queue.push_back({State::Event::Kind::Cancel, id, p.pos});
}

// Lays out afresh, because values and transforms may have changed since the input step. Items come
// out back to front, and in component order within one object.
std::vector<DrawItem> UiSystem::drawList() {
    State& s = *state_;
    s.dirty();
    const ui::Layout& l = s.lay();
    World& world = s.world;
    std::vector<DrawItem> out;
    out.reserve(l.nodes.size());
    for (const ui::Node& n : l.nodes) {
        Button* button = liveOn<Button>(world, n.object);
        bool tinted = false;
        for (ComponentId id : n.object.componentIds()) {
            Component* c = world.componentAt(id);
            if (auto* img = dynamic_cast<Image*>(c); img && img->live()) {
                glm::vec4 colour = img->colour;
                // The button colours just the first live image on its object; a disabled button
                // uses its disabled colour even while held.
                if (button && !tinted) {
                    if (!button->interactable)
                        colour *= button->disabledColour;
                    else if (button->held())
                        colour *= button->pressedColour;
                }
                // Set before the visibility test, so when the first image is invisible the tint
                // does not pass to the next one.
                tinted = true;
                if (colour.w <= 0.0f || img->fillAmount <= 0.0f || n.rect.w <= 0 || n.rect.h <= 0)
                    continue;
                DrawItem d;
                d.object = n.object;
                d.rect = n.rect;
                d.colour = colour;
                d.sprite = img->sprite.name;
                d.fillAmount = std::clamp(img->fillAmount, 0.0f, 1.0f);
                d.fillMethod = img->fillMethod;
                d.fillOrigin = img->fillOrigin;
                d.fillClockwise = img->fillClockwise;
                float z = n.object.localEulerAngles().z;
                // Brings the angle into a signed range: 350 becomes -10.
                d.rotation = z > 180.0f ? z - 360.0f : z;
                out.push_back(std::move(d));
            } else if (auto* txt = dynamic_cast<Text*>(c); txt && txt->live()) {
                if (txt->colour.w <= 0.0f || txt->text.empty() || n.rect.w <= 0 || n.rect.h <= 0)
                    continue;
                DrawItem d;
                d.object = n.object;
                d.rect = n.rect;
                d.colour = txt->colour;
                d.isText = true;
                d.text = txt->text;
                // Font sizes are in reference units: 20 at 1.5 pixels per unit is 30 pixels.
                d.fontPixels = txt->fontSize * n.unitPixels.y;
                d.alignment = txt->alignment;
                d.bold = txt->bold;
                d.outline = txt->outline;
                d.outlineColour = txt->outlineColour;
                // Comes after the rect and font size are set, as fitText reads both and may change
                // the text and the size.
                if (txt->fit) ui::fitText(d, textInk_);
                out.push_back(std::move(d));
            }
        }
    }
    return out;
}

// Places the path on its own and leaves the cached layout empty. Returns nothing for an object
// that the full layout leaves out.
std::optional<UiRect> UiSystem::rectOf(Object object) {
    State& s = *state_;
    s.dirty();  // scripts may have moved things since the input step
    // One object's rect places only its path, so that asking costs what the path holds.
    auto node =
        ui::layOutOne(s.world, s.screen, s.canvases, object, [&s](Object o) { s.placeParts(o); });
    if (node) return node->rect;
    return std::nullopt;
}

// Gives the frontmost graphic that takes presses, which may be a part of a widget and not the
// widget itself.
Object UiSystem::hitTest(glm::vec2 screenPoint) {
    state_->dirty();
    return state_->hitTest(screenPoint);
}

void UiSystem::setObserver(UiObserver observer) {
    state_->observer = std::move(observer);
}

void UiSystem::input() {
    ProfileTimer timer(frameProfile(state_->world), ProfileSection::Ui);
    state_->step();
}

// Forgets the widgets without calling "up", so no callback runs into a scene that is going away.
// The pointers themselves stay, and a finger that was down is still reported as held and later
// released; having lost its widgets here, it is not marked orphaned by this.
void UiSystem::sceneUnloading() {
    State& s = *state_;
    for (auto& [id, p] : s.pointers) {
        p.button = p.pressRelease = p.slider = p.joystick = {};
        p.overButton = false;
    }
    s.keyHolds.clear();
    s.automationHolds.clear();
    s.dirty();
}

// --------------------------------------------------------------- automation

std::optional<std::string> UiSystem::automationPointer(const RefTarget& target, bool down,
                                                       bool up) {
    // Checks now and acts later: a refusal comes back as text, while success only queues events at
    // the widget's centre. They then take the same path as a finger, so a panel in front can still
    // receive them.
    State& s = *state_;
    World& world = s.world;
    const char* cmd = down && up ? "tap" : down ? "press" : "release";
    Object o = target.object;
    if (!o.alive()) return fmt::format("{}: the object is gone", cmd);
    auto fail = [&](const char* why) { return fmt::format("{} {}: {}", cmd, o.name(), why); };
    if (!o.activeInScene()) return fail("hidden");

    // The widget meant: the component the reference names, else the object's handler,
    // else its graphic.
    Component* widget = nullptr;
    if (Component* c = world.componentAt(target.component);
        c && (dynamic_cast<Button*>(c) || dynamic_cast<PressRelease*>(c) ||
              dynamic_cast<Slider*>(c) || dynamic_cast<Joystick*>(c) || dynamic_cast<Graphic*>(c)))
        widget = c;
    if (!widget) widget = firstOn<Button>(world, o);
    if (!widget) widget = firstOn<PressRelease>(world, o);
    if (!widget) widget = firstOn<Slider>(world, o);
    if (!widget) widget = firstOn<Joystick>(world, o);
    if (!widget) widget = firstOn<Graphic>(world, o);
    if (!widget) return fail("not a widget");
    if (!widget->enabled()) return fail("not enabled");
    if (Image* img = firstOn<Image>(world, o); img && !img->enabled()) return fail("not enabled");
    const ui::Node* node = s.lay().find(o);
    if (!node) return fail("hidden");
    Button* button = firstOn<Button>(world, o);
    // Matches press(), where a disabled button blocks itself and a PressRelease beside it, while a
    // slider or joystick on the same object stays usable.
    if (button && !button->interactable &&
        (widget == button || dynamic_cast<PressRelease*>(widget) || dynamic_cast<Graphic*>(widget)))
        return fail("not interactable");
    if (auto* sl = dynamic_cast<Slider*>(widget); sl && !sl->interactable)
        return fail("not interactable");

    glm::vec2 c = node->rect.centre();
    uint64_t key = ui::Layout::key(o.id());
    auto held = s.automationHolds.find(key);
    if (!down && held == s.automationHolds.end()) return fail("not pressed");
    using K = State::Event::Kind;
    if (down) {
        if (held != s.automationHolds.end()) {
            // Pressing again while a press is still held releases the old pointer first, since its
            // id would be lost once the entry is replaced.
            s.queue.push_back({K::Up, held->second, c});
            s.automationHolds.erase(held);
        }
        PointerId id = s.nextAutomationId++;
        s.queue.push_back({K::Down, id, c});
        // A tap queues both halves for the same step and leaves no hold behind; a press remembers
        // its pointer for the later "release".
        if (up)
            s.queue.push_back({K::Up, id, c});
        else
            s.automationHolds[key] = id;
    } else {
        s.queue.push_back({K::Up, held->second, c});
        s.automationHolds.erase(held);
    }
    return std::nullopt;
}

std::optional<std::string> UiSystem::automationSlider(const RefTarget& target, float value) {
    State& s = *state_;
    World& world = s.world;
    Object o = target.object;
    if (!o.alive()) return std::string("slider: the object is gone");
    Slider* slider = dynamic_cast<Slider*>(world.componentAt(target.component));
    if (!slider) slider = firstOn<Slider>(world, o);
    if (!slider) return fmt::format("'{}' has no slider", o.name());
    // The first reason that applies wins, and the layout is asked for only when the others pass.
    const char* why = !o.activeInScene()      ? "hidden"
                      : !slider->enabled()    ? "not enabled"
                      : !slider->interactable ? "not interactable"
                      : !s.lay().find(o)      ? "hidden"
                                              : nullptr;
    // A slider that exists but cannot be used is reported in the trace, and the call still returns
    // nothing; the returned text is kept for a missing object or slider.
    if (why) {
        world.trace().emit("error", {{"text", fmt::format("slider {}: {}", o.name(), why)}});
        return std::nullopt;
    }
    s.queue.push_back({State::Event::Kind::SetSlider, 0, {}, slider->id(), value});
    return std::nullopt;
}

// Safe to repeat: a canvas already listed keeps its place, and removing an unknown one does
// nothing. New ones go to the end, which keeps the list in the order they went live.
void UiSystem::trackCanvas(ComponentId canvas, bool live) {
    auto& list = state_->canvases;
    auto it = std::find(list.begin(), list.end(), canvas);
    if (live && it == list.end()) list.push_back(canvas);
    if (!live && it != list.end()) list.erase(it);
    state_->dirty();
}

UiSystem& installUi(World& world) {
    // Later calls return the same system, so callers such as layoutReport can use this simply to
    // get hold of it.
    if (auto* ui = world.subsystem<UiSystem>()) return *ui;
    registerUiComponents(world.registry());
    return static_cast<UiSystem&>(world.addSubsystem(std::make_unique<UiSystem>(world)));
}

}  // namespace engine
