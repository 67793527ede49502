/*
 * Implements the handle through which scripts read and change scene objects. A handle carries a
 * world pointer, an id and a label; its calls look up the stored ObjectData anew, so the state
 * itself lives in the world. Poses are stored relative to the parent: world getters walk up the
 * parent chain, and world setters convert back to local values. Pose setters also report to the
 * world through noteMove, while activity changes go through activateTree and deactivateTree.
 */
#include <fmt/format.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

#include "platform/core/world_impl.h"

namespace engine {

void throwMissing(const char* label, const char* what) {
    if (label && *label) throw ScriptError(fmt::format("missing reference '{}'", label));
    throw ScriptError(fmt::format("missing {} reference", what));
}

void throwIndex(const char* label, int index, int size) {
    throw ScriptError(fmt::format("index {} outside '{}' ({} entries)", index,
                                  label && *label ? label : "array", size));
}

namespace {

// Indices are column first, as GLM stores matrices, so m[2] is where +Z ends up. For (0, 90, 0) ch
// is about 0 and sh is 1, which makes m[2] equal (1, 0, 0): a yaw of 90 degrees turns +Z towards
// +X.
glm::quat fromEuler(glm::vec3 deg) {
    glm::vec3 r = glm::radians(deg);
    // Yaw about Y, then pitch about X, then roll about Z (applied Z first): the rotation part
    // of glm::eulerAngleYXZ, element for element the same arithmetic.
    const float ch = std::cos(r.y), sh = std::sin(r.y);
    const float cp = std::cos(r.x), sp = std::sin(r.x);
    const float cb = std::cos(r.z), sb = std::sin(r.z);
    glm::mat3 m;
    m[0][0] = ch * cb + sh * sp * sb;
    m[0][1] = sb * cp;
    m[0][2] = -sh * cb + ch * sp * sb;
    m[1][0] = -ch * sb + sh * sp * cb;
    m[1][1] = cb * cp;
    m[1][2] = sb * sh + ch * sp * cb;
    m[2][0] = sh * cp;
    m[2][1] = -sp;
    m[2][2] = ch * cp;
    return glm::quat_cast(m);
}

float wrapDegrees(float d) {
    d = std::fmod(d, 360.0f);
    // fmod keeps the sign of its input, so -90 arrives here as -90 and becomes 270.
    if (d < 0) d += 360.0f;
    if (d >= 359.9995f) d = 0;  // keep 0 rather than 360 after rounding
    return d;
}

glm::vec3 toEuler(glm::quat q) {
    float y = 0, x = 0, z = 0;
    glm::extractEulerAngleYXZ(glm::mat4_cast(glm::normalize(q)), y, x, z);
    glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
    return {wrapDegrees(d.x), wrapDegrees(d.y), wrapDegrees(d.z)};
}

glm::mat4 localMatrix(const ObjectData& d) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), d.localPosition);
    m *= glm::mat4_cast(d.localRotation);
    return glm::scale(m, d.localScale);
}

// A handle that was never set (a field no scene filled) has no world: it reads as missing.
World::Impl& implOf(World* world, const char* label) {
    if (!world) throwMissing(label, "object");
    return WorldInternals::of(*world);
}

ObjectData& dataOf(World* world, ObjectId id, const char* label) {
    return implOf(world, label).need(id, label);
}

}  // namespace

glm::quat eulerToQuat(glm::vec3 degrees) {
    return fromEuler(degrees);
}
glm::vec3 quatToEuler(glm::quat q) {
    return toEuler(q);
}

// Tests rather than throws: an unset handle and an id without data both give false.
bool Object::alive() const {
    return world_ && WorldInternals::of(*world_).data(id_) != nullptr;
}

const std::string& Object::name() const {
    return dataOf(world_, id_, label_).name;
}
void Object::setName(std::string name) const {
    implOf(world_, label_).setName(id_, dataOf(world_, id_, label_), std::move(name));
}
const std::string& Object::tag() const {
    return dataOf(world_, id_, label_).tag;
}
void Object::setTag(std::string tag) const {
    implOf(world_, label_).setTag(id_, dataOf(world_, id_, label_), std::move(tag));
}

bool Object::activeSelf() const {
    return dataOf(world_, id_, label_).activeSelf;
}
bool Object::activeInScene() const {
    return dataOf(world_, id_, label_).activeInScene;
}

void Object::setActive(bool active) const {
    auto& impl = implOf(world_, label_);
    ObjectData& d = impl.need(id_, label_);
    if (d.activeSelf == active) return;
    d.activeSelf = active;
    // A staged object, or one under an inactive parent, only records the flag. Calling
    // setActive(true) on a child of an inactive parent thus leaves its activeInScene as it was.
    if (d.staged || !impl.parentActive(d)) return;
    if (active)
        impl.activateTree(id_);
    else
        impl.deactivateTree(id_);
}

Object Object::parent() const {
    return Object(world_, dataOf(world_, id_, label_).parent);
}

int Object::childCount() const {
    return static_cast<int>(dataOf(world_, id_, label_).children.size());
}

Object Object::child(int index) const {
    const auto& kids = dataOf(world_, id_, label_).children;
    // Checked while still signed: -1 converted to size_t would become a huge index.
    if (index < 0 || index >= static_cast<int>(kids.size()))
        throwIndex("children", index, static_cast<int>(kids.size()));
    return Object(world_, kids[static_cast<size_t>(index)]);
}

void Object::setParent(Object parent, bool keepWorldPose) const {
    auto& impl = implOf(world_, label_);
    ObjectData& d = impl.need(id_, label_);
    if (parent.alive()) {
        // Walks from the new parent to the root. Meeting this object on the way means the link
        // would close a loop, and the parent walks in localToWorld and rotation would then never
        // end.
        for (Object p = parent; p.alive(); p = p.parent())
            if (p.id() == id_) throw ScriptError("an object cannot be parented under itself");
    }
    // The world pose and the old activity have to be read before unlinking, since they depend on
    // the current parent chain.
    glm::vec3 pos = position();
    glm::quat rot = rotation();
    bool wasActive = d.activeInScene;
    impl.unlink(id_);
    impl.link(id_, parent.alive() ? parent.id() : ObjectId{});
    // Position and rotation are re-expressed under the new parent. localScale is not touched, so
    // the world size follows the scale of the new ancestors.
    if (keepWorldPose) {
        setPosition(pos);
        setRotation(rot);
    }
    ObjectData& nd = impl.need(id_, label_);
    if (nd.staged) return;
    bool nowActive = nd.activeSelf && impl.parentActive(nd);
    if (nowActive && !wasActive) impl.activateTree(id_);
    if (!nowActive && wasActive) impl.deactivateTree(id_);
}

glm::vec3 Object::localPosition() const {
    return dataOf(world_, id_, label_).localPosition;
}
void Object::setLocalPosition(glm::vec3 p) const {
    ObjectData& d = dataOf(world_, id_, label_);
    d.localPosition = p;
    implOf(world_, label_).noteMove(id_, d);
}
glm::quat Object::localRotation() const {
    return dataOf(world_, id_, label_).localRotation;
}
void Object::setLocalRotation(glm::quat q) const {
    ObjectData& d = dataOf(world_, id_, label_);
    d.localRotation = glm::normalize(q);
    implOf(world_, label_).noteMove(id_, d, true);
}
glm::vec3 Object::localEulerAngles() const {
    return toEuler(localRotation());
}
void Object::setLocalEulerAngles(glm::vec3 degrees) const {
    setLocalRotation(fromEuler(degrees));
}
glm::vec3 Object::localScale() const {
    return dataOf(world_, id_, label_).localScale;
}
void Object::setLocalScale(glm::vec3 s) const {
    ObjectData& d = dataOf(world_, id_, label_);
    d.localScale = s;
    implOf(world_, label_).noteMove(id_, d);
}

glm::mat4 Object::localToWorld() const {
    const auto& impl = implOf(world_, label_);
    glm::mat4 m = localMatrix(impl.need(id_, label_));
    // Each ancestor's matrix multiplies from the left, giving root * ... * parent * local. An id
    // with gen 0 marks the end of the chain.
    for (ObjectId p = impl.need(id_, label_).parent; p.gen != 0;) {
        const ObjectData& pd = impl.need(p, "parent");
        m = localMatrix(pd) * m;
        p = pd.parent;
    }
    return m;
}

glm::vec3 Object::position() const {
    const ObjectData& d = dataOf(world_, id_, label_);
    if (d.parent.gen == 0) return d.localPosition;
    return glm::vec3(parent().localToWorld() * glm::vec4(d.localPosition, 1.0f));
}

void Object::setPosition(glm::vec3 p) const {
    ObjectData& d = dataOf(world_, id_, label_);
    implOf(world_, label_).noteMove(id_, d);
    if (d.parent.gen == 0) {
        d.localPosition = p;
        return;
    }
    // Brings the world point into the parent's space, scale included: with the parent at x = 10
    // and scale 2, a target of x = 14 is stored as 2. A zero scale in an ancestor has no inverse,
    // so scales must be non-zero here.
    d.localPosition = glm::vec3(glm::inverse(parent().localToWorld()) * glm::vec4(p, 1.0f));
}

glm::quat Object::rotation() const {
    const auto& impl = implOf(world_, label_);
    const ObjectData& d = impl.need(id_, label_);
    glm::quat q = d.localRotation;
    for (ObjectId p = d.parent; p.gen != 0;) {
        const ObjectData& pd = impl.need(p, "parent");
        q = pd.localRotation * q;
        p = pd.parent;
    }
    return q;
}

void Object::setRotation(glm::quat q) const {
    ObjectData& d = dataOf(world_, id_, label_);
    implOf(world_, label_).noteMove(id_, d, true);
    q = glm::normalize(q);
    if (d.parent.gen == 0) {
        d.localRotation = q;
        return;
    }
    // Solves parent * local = q for local; normalizing again keeps rounding errors out of the
    // stored quaternion.
    d.localRotation = glm::normalize(glm::inverse(parent().rotation()) * q);
}

glm::vec3 Object::eulerAngles() const {
    return toEuler(rotation());
}
void Object::setEulerAngles(glm::vec3 degrees) const {
    setRotation(fromEuler(degrees));
}

void Object::translate(glm::vec3 delta, Space space) const {
    // In Self space the delta is turned by the world rotation but not scaled, so a delta of length
    // 1 moves one world unit.
    setPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

void Object::rotate(glm::vec3 eulerDegrees, Space space) const {
    glm::quat r = fromEuler(eulerDegrees);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self)
        setLocalRotation(localRotation() * r);
    else
        setRotation(r * rotation());
}

void Object::lookAt(glm::vec3 point, glm::vec3 worldUp) const {
    glm::vec3 dir = point - position();
    // A point at the object's own position gives no direction, and normalizing would divide by
    // zero, so the rotation is kept.
    if (glm::length(dir) < 1e-6f) return;
    dir = glm::normalize(dir);
    glm::vec3 up = worldUp;
    // cross(up, dir) vanishes when the two are parallel. Looking straight down with up = +Y, the
    // dot product is -1, so +Z takes over and right comes out as +X.
    if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = glm::vec3(0, 0, 1);
    // Build a basis whose +Z is the view direction and +Y leans to `up`.
    glm::vec3 right = glm::normalize(glm::cross(up, dir));
    glm::vec3 newUp = glm::cross(dir, right);
    glm::mat3 basis(right, newUp, dir);
    setRotation(glm::quat_cast(basis));
}

std::span<const ComponentId> Object::componentIds() const {
    return dataOf(world_, id_, label_).components;
}

const std::string& Component::typeName() const {
    return info_->name;
}

void Behaviour::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // The flag is set first, so refreshLive sees the new value; an unattached behaviour just keeps
    // the flag.
    if (attached()) WorldInternals::of(world()).refreshLive(*this);
}

}  // namespace engine
