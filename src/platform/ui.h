// On-screen widgets: canvases, rect layout, images, texts, buttons, press-and-release
// widgets, sliders and joysticks, plus the pointer path that drives them.
//
// Layout. A Canvas marks the root of a widget tree and lays it out against a reference
// screen of 1920 x 1080 units. The canvas is scaled by the smaller of screenWidth / 1920
// and screenHeight / 1080, so the whole reference layout always fits on screen and the
// extra length of a wider (or taller) screen goes to the anchors: corner controls stay in
// their corners, nothing laid out for 1920 x 1080 ever overlaps or runs off screen, and a
// 120-unit touch target keeps its proportion of the short side.
//
// Each widget object may carry a RectTransform: anchors (min, max; 0..1 of the parent rect),
// a pivot (0..1 of its own rect), a position (offset of the pivot from the anchor point, in
// reference units) and a size (added to the anchors' span). These measure from the
// bottom-left, y up, as the scene files lay out the HUD. An object without a
// RectTransform covers its parent's rect. The object's own local scale (x, y) scales its
// subtree about its pivot; its local Z rotation turns an image's drawing about the rect's
// centre (a steering wheel) without changing layout or touch. Object positions play no part.
//
// Screen rects given out (draw list, hit tests, rectOf) are screen pixels with the origin at
// the top-left and y down, like window and touch coordinates.
//
// Order. Canvases draw by sortOrder (lowest first; equal orders in hierarchy order), and
// inside a canvas in hierarchy order, depth first: a parent before its children, earlier
// siblings first. Hit testing runs the other way. A Canvas below another canvas's object
// is only a group of the outer one. Widgets under no canvas are neither drawn nor touched.
//
// Pointers. Every touch is its own pointer, and the mouse is one more. A press takes the
// front-most touchable graphic under it: an Image or Text that is live (enabled, on an
// object active in the scene, under an enabled canvas) and has raycastTarget set (Images by
// default; Texts not, so a label never blocks its button). The handling widget is the first
// Button, PressRelease, Slider or Joystick found on that graphic's object or its ancestors;
// every pointer whose press landed on a graphic is taken by the UI (Input::PointerInfo::
// overUi), whether or not a handler was found, so a panel blocks the game behind it.
//  - Button: a tap is a press and a release on the same button while it is interactable.
//  - PressRelease: "down" when the first pointer presses it, "up" when the last one lets
//    go (wherever it is by then), or in the next input step after the widget stopped being
//    live while held, so a hidden accelerator never sticks. A non-interactable Button on
//    the same object blocks it too.
//  - Slider: the press and every move set the value from the pointer's place along it.
//  - Joystick: while held, writes its two axes each frame (Input::feedAxis), back to 0 the
//    frame it is let go.
// A second pointer on a slider or joystick already held is taken but ignored. All widget
// callbacks run in the frame's input step, in the order the pointer events arrived.
//  - A pointer still held when its widget stopped being live (a HUD hidden for a moment)
//    takes the press-and-release widget, slider or joystick under it as soon as one is live
//    there again (the same one shown again, or the one in its place), as a fresh press of
//    it; a Button waits for a fresh press.
//  - The second tap of a double tap (within 0.4 s and 80 reference units of a finger's or the
//    mouse's tap) whose first tap took its button away (a panel closing) goes to no widget,
//    so it never presses what lay under the button. Automation's taps name their widget and
//    are not held back.
//
// What covers a widget takes its input. A key reaches a widget that names it only where a
// touch at the widget's centre would: a panel in front of it (a full-screen dim image)
// blocks its key as it blocks a tap. In a window (WorldConfig::headless false) the ad
// simulator's full-screen interstitial or rewarded video is drawn over everything and takes
// every input while it is up: no press, key or release reaches a widget under it (the
// window gives the presses on its close button to the ad).
//
// Automation runs between frames. "tap/press/release REF" checks the widget at once (hidden,
// not enabled or not interactable: one "error" trace line and nothing else; so is a release
// of a widget no press holds) and queues a pointer down and/or up at the widget's centre for
// the next frame's input step, where it is hit-tested like a finger and its callbacks run as
// a finger's would: "tap PlayButton" then "wait 1" sees the effect. "slider REF VALUE" is
// queued the same way.
//
// Scene files bind widgets to operations by object, script class and operation name:
//     "onClick": [ { "object": "GameControlId", "script": "GameControl", "op": "FlyingButton" },
//                  { "object": "Menu", "script": "MenuPanel", "op": "Show", "arg": 3 } ]
// Loading checks that the object exists, that it has a component of that class then, that
// the class declares the operation and that "arg" fits it. Calls run inside the callback
// boundary (a script error ends only that call), on the first component of that class on
// the object at call time, live or not.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/input.h"
#include "platform/script.h"
#include "platform/world.h"

namespace engine {

inline constexpr float kReferenceWidth = 1920.0f;
inline constexpr float kReferenceHeight = 1080.0f;

// Screen pixels, origin top-left, y down.
struct UiRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(glm::vec2 p) const;  // edges included
    glm::vec2 centre() const;
    bool operator==(const UiRect&) const = default;
};

// ------------------------------------------------------------------ bindings

// One operation a widget calls: a script class on an object, an operation it declares and
// the argument to pass (none, or one that fits the operation).
struct OpBinding {
    Object target;
    std::string script;
    std::string op;
    OpArg arg;
};

// A slider's change binding: the operation takes a number (given the new value), an integer
// (given the value rounded) or nothing. No "arg" in the scene file.
struct ValueBinding {
    Object target;
    std::string script;
    std::string op;
};

// Calls one binding from `from` (the widget) inside the callback boundary; false when the
// target is missing or the call raised a script error (one "error" trace line).
bool callBinding(World& world, const OpBinding& binding, const Component& from,
                 std::string_view callback);
bool callBinding(World& world, const ValueBinding& binding, float value, const Component& from,
                 std::string_view callback);

template <>
struct FieldTraits<OpBinding> {
    static constexpr const char* name = "operation binding";
    static void load(OpBinding& v, const nlohmann::json& j, LoadContext& ctx,
                     const std::string& path);
    static nlohmann::json print(const OpBinding& v);
    static std::optional<RefTarget> refAt(const OpBinding& v) { return RefTarget{v.target, {}}; }
};

template <>
struct FieldTraits<ValueBinding> {
    static constexpr const char* name = "value binding";
    static void load(ValueBinding& v, const nlohmann::json& j, LoadContext& ctx,
                     const std::string& path);
    static nlohmann::json print(const ValueBinding& v);
    static std::optional<RefTarget> refAt(const ValueBinding& v) { return RefTarget{v.target, {}}; }
};

// ------------------------------------------------------------------ layout

// Marks the root of a widget tree. Disabled: nothing under it is drawn or touched.
class Canvas : public Behaviour {
  public:
    int32_t sortOrder = 0;
    static void describe(ClassBuilder<Canvas>& c);
    // Operations "show" and "hide" activate and deactivate the canvas's own object, so a
    // panel's button can close the panel (a nested Canvas is only a group of the outer one).
    void show();
    void hide();

  protected:
    // The UI keeps the list of live canvases, so laying out never searches the whole scene.
    void onLive() override;
    void onUnlive() override;
};

// Scene fields: "anchorMin", "anchorMax", "pivot", "position", "size" (all [x, y]).
class RectTransform : public Component {
  public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 position{0.0f};        // of the pivot from the anchors' reference point
    glm::vec2 size{100.0f, 100.0f};  // added to the anchors' span (the whole size when they meet)
    static void describe(ClassBuilder<RectTransform>& c);
};

// ------------------------------------------------------------------ graphics

// Something drawn, and touchable when raycastTarget is set. "colour" is [r, g, b, a].
class Graphic : public Behaviour {
  public:
    glm::vec4 colour{1.0f};
    bool raycastTarget = true;
};

// Scene names: "horizontal", "vertical", "radial360".
enum class FillMethod { Horizontal, Vertical, Radial360 };

// A sprite (or, with none, a plain rectangle) tinted by colour. fillAmount below 1 shows
// only part of it: horizontal from the left (fillOrigin 0) or right (1); vertical from the
// bottom (0) or top (1); radial360 sweeping from the bottom (0), right (1), top (2) or
// left (3), clockwise unless fillClockwise is false.
class Image : public Graphic {
  public:
    Sprite sprite;
    float fillAmount = 1.0f;
    FillMethod fillMethod = FillMethod::Horizontal;
    int32_t fillOrigin = 0;
    bool fillClockwise = true;
    static void describe(ClassBuilder<Image>& c);
};

// Scene names: "upperLeft", "upperCenter", "upperRight", "middleLeft", "middleCenter",
// "middleRight", "lowerLeft", "lowerCenter", "lowerRight".
enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// Lines break at '\n' only. fontSize is the line height in reference units. Not touchable
// unless raycastTarget is set in the scene.
class Text : public Graphic {
  public:
    Text() { raycastTarget = false; }
    std::string text;
    float fontSize = 40.0f;
    TextAlign alignment = TextAlign::MiddleCenter;
    bool bold = false;
    bool outline = false;
    glm::vec4 outlineColour{0.0f, 0.0f, 0.0f, 1.0f};
    // "fit": a line wider than the box breaks at spaces, and the text is drawn smaller only
    // when the broken lines are taller than the box, so a long line stays inside its panel.
    bool fit = false;
    static void describe(ClassBuilder<Text>& c);
};

// ------------------------------------------------------------------ handlers

// Taps call onClick's bindings in order. The Image on the button's own object is tinted
// pressedColour while held and disabledColour while not interactable. A "key" (see input.h
// for names) taps it on release too.
class Button : public Behaviour {
  public:
    bool interactable = true;
    Array<OpBinding> onClick;
    glm::vec4 pressedColour{0.78f, 0.78f, 0.78f, 1.0f};
    glm::vec4 disabledColour{0.78f, 0.78f, 0.78f, 0.5f};
    std::optional<Key> key;
    bool held() const { return holders_ > 0; }
    static void describe(ClassBuilder<Button>& c);

  private:
    friend class UiSystem;
    int holders_ = 0;  // pointers pressed on it and still over it
};

// Calls "down" when pressed and "up" when let go: accelerator, brake, steering and fire
// buttons. An optional "key" presses and releases it as well.
class PressRelease : public Behaviour {
  public:
    Array<OpBinding> down;
    Array<OpBinding> up;
    std::optional<Key> key;
    bool held() const { return holders_ > 0; }
    static void describe(ClassBuilder<PressRelease>& c);

  private:
    friend class UiSystem;
    int holders_ = 0;
};

// Scene names: "leftToRight", "rightToLeft", "bottomToTop", "topToBottom".
enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A value between minValue and maxValue set by dragging along the slider's own rect. The
// optional "fillRect" (stretched from the start to the value) and "handleRect" (moved to the
// value) objects are placed through their RectTransform anchors whenever the slider is laid
// out, so they belong below the slider in the hierarchy.
// A drag calls onChange with the new value when it changes; setting `value` from a
// script does not (a script mirroring a setting never loops).
class Slider : public Behaviour {
  public:
    float value = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    SliderDirection direction = SliderDirection::LeftToRight;
    bool wholeNumbers = false;
    bool interactable = true;
    Object fillRect;
    Object handleRect;
    Array<ValueBinding> onChange;
    // `v` clamped to the range (and rounded with wholeNumbers).
    float clampValue(float v) const;
    float normalized() const;  // 0..1 along the range
    bool held() const { return holder_.has_value(); }
    static void describe(ClassBuilder<Slider>& c);

  private:
    friend class UiSystem;
    std::optional<PointerId> holder_;
};

// An on-screen stick: pressed anywhere on its graphics, it measures the pointer from the
// centre of its own rect, `radius` reference units (0: half the rect's smaller side) giving
// full deflection, inside a circle; below deadZone (0..1) it reads 0, rising smoothly to 1
// at the rim. While held it feeds
// horizontalAxis and verticalAxis each frame (up is +). The optional "handle" object (below
// the joystick) is moved by its RectTransform position to show the deflection.
class Joystick : public Behaviour {
  public:
    std::string horizontalAxis;
    std::string verticalAxis;
    float radius = 0.0f;
    float deadZone = 0.0f;
    Object handle;
    glm::vec2 value() const { return value_; }
    bool held() const { return holder_.has_value(); }
    static void describe(ClassBuilder<Joystick>& c);

  private:
    friend class UiSystem;
    std::optional<PointerId> holder_;
    glm::vec2 value_{0.0f};
    float travel_ = 0.0f;  // full deflection in reference units, as last laid out
};

// ------------------------------------------------------------------ the UI subsystem

// One thing to draw, in the draw list's back-to-front order: an image (isText false) or a
// text (isText true); only the fields of that kind apply.
struct DrawItem {
    Object object;
    UiRect rect;             // screen pixels
    glm::vec4 colour{1.0f};  // final tint: the widget's colour times its button state
    float rotation = 0.0f;   // degrees counter-clockwise on screen about the rect's centre
    bool isText = false;
    // Image
    std::string sprite;  // empty: a plain rectangle of `colour`
    float fillAmount = 1.0f;
    FillMethod fillMethod = FillMethod::Horizontal;
    int32_t fillOrigin = 0;
    bool fillClockwise = true;
    // Text
    std::string text;
    float fontPixels = 0.0f;  // line height on screen
    TextAlign alignment = TextAlign::MiddleCenter;
    bool bold = false;
    bool outline = false;
    glm::vec4 outlineColour{0.0f, 0.0f, 0.0f, 1.0f};
};

// What the pointer path did with a widget, for a session recorder: a button tapped, a
// press-and-release widget pressed or let go by a pointer or its key (not when it let go
// because it stopped being live: a replay does that by itself), a slider moved to a new
// value by a drag or by automation. Called in the input step, before the widget's bindings.
struct UiObserver {
    std::function<void(Object widget)> tapped;
    std::function<void(Object widget)> pressed;
    std::function<void(Object widget)> released;
    std::function<void(Object widget, float value)> slid;
};

// Where a text's glyphs land on screen (the union of the glyph boxes as drawn, outline
// included), for a text laid out in `rect`; nothing for a text with no visible glyph.
using TextInk = std::function<std::optional<UiRect>(
    std::string_view text, bool bold, float linePixels, const UiRect& rect, TextAlign align)>;

class UiSystem : public Subsystem {
  public:
    explicit UiSystem(World& world);
    ~UiSystem() override;

    // The window layer. Sizes and positions are screen pixels (origin top-left); events
    // are queued and handled in the next frame's input step.
    void setScreenSize(int width, int height);  // headless: 1920 x 1080
    glm::ivec2 screenSize() const;
    float scale() const;  // screen pixels per reference unit
    void pointerDown(PointerId id, float x, float y);
    void pointerMove(PointerId id, float x, float y);
    void pointerUp(PointerId id, float x, float y);
    void cancelPointers();  // the window lost focus: every held pointer lets go where it is

    // The renderer: every visible widget, back to front, laid out for the current screen.
    // Fully transparent, empty-filled or zero-sized widgets are left out (a transparent
    // image can still be touched).
    std::vector<DrawItem> drawList();
    // The screen rect of a widget object, laid out now; nullopt when it is under no canvas.
    std::optional<UiRect> rectOf(Object object);
    // The object of the front-most touchable graphic at a screen point, if any.
    Object hitTest(glm::vec2 screenPoint);

    // Automation: validates now, then queues the gesture at the widget's centre for the next
    // input step. An error text (and nothing queued) when the widget is hidden, not enabled
    // or not interactable.
    std::optional<std::string> automationPointer(const RefTarget& target, bool down, bool up);
    // "slider REF VALUE": the value is set as a drag would set it (clamped, onChange) in
    // the next input step. A widget that cannot be dragged is an "error" trace line.
    std::optional<std::string> automationSlider(const RefTarget& target, float value);

    void setObserver(UiObserver observer);

    // The font's measure of texts ("fit" texts and the layout report use it); without one,
    // a text's ink is its box.
    void setTextInk(TextInk ink) { textInk_ = std::move(ink); }
    const TextInk& textInk() const { return textInk_; }

    void input() override;
    void sceneUnloading() override;

    struct State;

  private:
    friend class Canvas;
    void trackCanvas(ComponentId canvas, bool live);
    std::unique_ptr<State> state_;
    TextInk textInk_;
};

// Declares Canvas, RectTransform, Image, Text, Button, PressRelease, Slider and Joystick
// (once; later calls do nothing).
void registerUiComponents(Registry& registry);
// Registers the components if needed and adds the UI subsystem (once).
UiSystem& installUi(World& world);
// Every widget drawn this frame, back to front, and then the ad simulator's shapes: one
// {"name", "rect", "ink", "inside", "tap", "ad"} each, rects [x0, y0, x1, y1] in screen
// pixels from the top left. "ink" is what it draws (a text's glyphs), "inside" the box of
// the nearest enclosing widget that draws an image (the screen if none), "tap" whether it
// takes taps, "ad" whether it is an ad's shape.
nlohmann::json layoutReport(World& world);

// Fills hooks.pointer and hooks.slider, and chains hooks.print for "text", "fill",
// "enabled" and "layout" (an empty target) in front of any print hook already set.
void addUiAutomationHooks(World& world, AutomationHooks& hooks);

}  // namespace engine
