// The widgets' scene declarations and their load-time checks.
#include <fmt/format.h>

#include <cmath>

#include "platform/ui/fields.h"

namespace engine {

namespace {

// Image and Text both call this ahead of their own fields, so T must have a vec4 colour and a bool
// raycastTarget.
template <class T>
void graphicFields(ClassBuilder<T>& c) {
    // c depends on T, so without the template keyword the compiler would read the angle bracket as
    // a less-than sign.
    c.template field<glm::vec4>("colour", &T::colour);
    c.template field<bool>("raycastTarget", &T::raycastTarget);
}

// An empty string means the value passed. Both ends count as inside, so 0 and 1 are accepted.
std::string checkUnit(const char* name, float v) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(v >= 0.0f && v <= 1.0f)) return fmt::format("{} must be from 0 to 1 (it is {})", name, v);
    return {};
}

}  // namespace

void Canvas::describe(ClassBuilder<Canvas>& c) {
    // layOut visits top canvases in ascending sortOrder and settles ties by place in the
    // hierarchy. It skips a canvas nested under another, so the sortOrder there has no effect on
    // the order.
    c.field("sortOrder", &Canvas::sortOrder).op("show", &Canvas::show).op("hide", &Canvas::hide);
}

// Switches the object, not just this component, so the layout walk stops at it and its children
// get no rects.
void Canvas::show() {
    object().setActive(true);
}

void Canvas::hide() {
    object().setActive(false);
}

// Paired with onUnlive, which passes false for the same id. In a world without a UiSystem both do
// nothing.
void Canvas::onLive() {
    if (auto* ui = world().subsystem<UiSystem>()) ui->trackCanvas(id(), true);
}

void Canvas::onUnlive() {
    if (auto* ui = world().subsystem<UiSystem>()) ui->trackCanvas(id(), false);
}

void RectTransform::describe(ClassBuilder<RectTransform>& c) {
    c.field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("position", &RectTransform::position)
        .field("size", &RectTransform::size)
        .check([](const RectTransform& r) -> std::string {
            // Each axis is tested separately. Equal anchors pass: place() then finds no span and
            // the size field alone sets the extent. With a parent 1000 wide, anchors 0.25 and 0.75
            // and a size of -20, the width is 500 - 20 = 480.
            for (int i = 0; i < 2; ++i)
                if (r.anchorMin[i] > r.anchorMax[i]) return "anchorMin must not exceed anchorMax";
            return {};
        });
}

void Image::describe(ClassBuilder<Image>& c) {
    graphicFields(c);
    c.field("sprite", &Image::sprite)
        .field("fillAmount", &Image::fillAmount)
        .field("fillMethod", &Image::fillMethod)
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillClockwise", &Image::fillClockwise)
        .check([](const Image& i) { return checkUnit("fillAmount", i.fillAmount); })
        .check([](const Image& i) -> std::string {
            // Radial360 accepts four origins, 0 to 3; the other methods accept two, 0 and 1.
            int most = i.fillMethod == FillMethod::Radial360 ? 3 : 1;
            if (i.fillOrigin < 0 || i.fillOrigin > most)
                return fmt::format("fillOrigin must be from 0 to {} for this fill method", most);
            return {};
        });
}

void Text::describe(ClassBuilder<Text>& c) {
    graphicFields(c);
    c.field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("alignment", &Text::alignment)
        .field("bold", &Text::bold)
        .field("outline", &Text::outline)
        .field("outlineColour", &Text::outlineColour)
        .field("fit", &Text::fit)
        .check([](const Text& t) -> std::string {
            return t.fontSize > 0 ? "" : "fontSize must be above 0";
        });
}

void Button::describe(ClassBuilder<Button>& c) {
    c.field("interactable", &Button::interactable)
        .field("onClick", &Button::onClick)
        .field("pressedColour", &Button::pressedColour)
        .field("disabledColour", &Button::disabledColour)
        .field("key", &Button::key);
}

void PressRelease::describe(ClassBuilder<PressRelease>& c) {
    c.field("down", &PressRelease::down)
        .field("up", &PressRelease::up)
        .field("key", &PressRelease::key);
}

float Slider::clampValue(float v) const {
    // The bounds are sorted because std::clamp is undefined when the low one exceeds the high one,
    // and the fields may hold a reversed range.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN would pass through std::clamp unchanged. Either infinity also lands on the lower bound,
    // even the positive one.
    if (!std::isfinite(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::clamp(std::round(v), std::ceil(lo), std::floor(hi));
    return v;
}

float Slider::normalized() const {
    // An empty range would divide by zero below, so it reads as 0.
    if (maxValue == minValue) return 0.0f;
    // The fraction runs from minValue to maxValue even when they are reversed: from 10 to 0, a
    // value of 2 gives -8 / -10 = 0.8. It follows the clamped value, so with wholeNumbers on a
    // range of 0 to 4, 2.6 counts as 3 and gives 0.75.
    return std::clamp((clampValue(value) - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::describe(ClassBuilder<Slider>& c) {
    c.field("value", &Slider::value)
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("direction", &Slider::direction)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("interactable", &Slider::interactable)
        .field("fillRect", &Slider::fillRect)
        .field("handleRect", &Slider::handleRect)
        .field("onChange", &Slider::onChange)
        .check([](const Slider& s) -> std::string {
            // Comes before the value test, since no value fits inside a reversed range. Equal
            // bounds are refused as well.
            if (!(s.maxValue > s.minValue)) return "maxValue must be above minValue";
            if (s.value < s.minValue || s.value > s.maxValue)
                return fmt::format("value {} is outside {} to {}", s.value, s.minValue, s.maxValue);
            return {};
        });
}

void Joystick::describe(ClassBuilder<Joystick>& c) {
    c.field("horizontalAxis", &Joystick::horizontalAxis)
        .field("verticalAxis", &Joystick::verticalAxis)
        .field("radius", &Joystick::radius)
        .field("deadZone", &Joystick::deadZone)
        .field("handle", &Joystick::handle)
        .check([](const Joystick& j) -> std::string {
            if (j.horizontalAxis.empty() || j.verticalAxis.empty())
                return "a joystick needs both horizontalAxis and verticalAxis (e.g. \"Horizontal\" "
                       "and \"Vertical\")";
            return {};
        })
        .check([](const Joystick& j) -> std::string {
            // Zero is allowed but 1 is not, and the negated form also turns NaN away.
            if (!(j.deadZone >= 0.0f && j.deadZone < 1.0f))
                return "deadZone must be from 0 to below 1";
            if (!(j.radius >= 0.0f)) return "radius must not be negative";
            return {};
        });
}

void registerUiComponents(Registry& registry) {
    // Canvas stands for the whole set, so a repeated call returns here without declaring anything
    // twice. A registry that already holds Canvas gets none of the others from this call.
    if (registry.of<Canvas>()) return;
    registry.declare<Canvas>("Canvas");
    registry.declare<RectTransform>("RectTransform");
    registry.declare<Image>("Image");
    registry.declare<Text>("Text");
    registry.declare<Button>("Button");
    registry.declare<PressRelease>("PressRelease");
    registry.declare<Slider>("Slider");
    registry.declare<Joystick>("Joystick");
}

}  // namespace engine
