// Scene objects, components and the handles scripts hold to them.
//
// Conventions, shared by the scene files, the generators and every script:
// +X right, +Y up, +Z forward; Euler angles in degrees, applied Z, then X, then Y.
// Every reference a script keeps is a handle: it reads as missing once its target is
// removed and never dangles. Reading through a missing handle, or indexing an Array out
// of range, throws ScriptError; the runtime catches it at the callback boundary.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class World;
class Component;

// A script-level fault (missing reference, index outside an array). Ends only the
// callback that raised it.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ObjectId {
    uint32_t index = 0;
    uint32_t gen = 0;  // 0 never names a live object
    bool operator==(const ObjectId&) const = default;
};

struct ComponentId {
    uint32_t index = 0;
    uint32_t gen = 0;
    bool operator==(const ComponentId&) const = default;
};

enum class Space { Self, World };

// Handle to a scene object. Cheap to copy; `label` names the field or lookup it came from
// so that a missing-reference error can say which one.
class Object {
  public:
    Object() = default;
    Object(World* world, ObjectId id, const char* label = nullptr)
        : world_(world), id_(id), label_(label) {}

    bool alive() const;
    explicit operator bool() const { return alive(); }
    ObjectId id() const { return id_; }
    World* worldPtr() const { return world_; }
    const char* label() const { return label_; }
    Object withLabel(const char* label) const { return Object(world_, id_, label); }
    bool operator==(const Object& o) const {
        return id_ == o.id_ && (id_.gen == 0 || world_ == o.world_);
    }

    const std::string& name() const;
    void setName(std::string name) const;
    const std::string& tag() const;
    void setTag(std::string tag) const;
    bool compareTag(std::string_view tag) const { return this->tag() == tag; }

    bool activeSelf() const;
    bool activeInScene() const;
    void setActive(bool active) const;

    Object parent() const;
    int childCount() const;
    Object child(int index) const;
    void setParent(Object parent, bool keepWorldPose = true) const;

    glm::vec3 localPosition() const;
    void setLocalPosition(glm::vec3 p) const;
    glm::quat localRotation() const;
    void setLocalRotation(glm::quat q) const;
    glm::vec3 localEulerAngles() const;
    void setLocalEulerAngles(glm::vec3 degrees) const;
    glm::vec3 localScale() const;
    void setLocalScale(glm::vec3 s) const;

    glm::vec3 position() const;
    void setPosition(glm::vec3 p) const;
    glm::quat rotation() const;
    void setRotation(glm::quat q) const;
    glm::vec3 eulerAngles() const;
    void setEulerAngles(glm::vec3 degrees) const;
    glm::mat4 localToWorld() const;

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    void translate(glm::vec3 delta, Space space = Space::Self) const;
    void rotate(glm::vec3 eulerDegrees, Space space = Space::Self) const;
    void lookAt(glm::vec3 point, glm::vec3 worldUp = {0, 1, 0}) const;

    std::span<const ComponentId> componentIds() const;
    // First component of type T on this object (or, for getInParent, on it or an
    // ancestor); a missing handle when there is none.
    template <class T>
    auto get() const;
    template <class T>
    auto getInParent() const;
    template <class T>
    auto add() const;

  private:
    friend class World;
    World* world_ = nullptr;
    ObjectId id_{};
    const char* label_ = nullptr;
};

// Handle to a component of type T.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(World* world, ComponentId id, const char* label = nullptr)
        : world_(world), id_(id), label_(label) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : world_(other.worldPtr()), id_(other.id()), label_(other.label()) {}

    T* get() const;  // nullptr when missing
    bool alive() const { return get() != nullptr; }
    explicit operator bool() const { return alive(); }
    T* operator->() const { return &deref(); }
    T& operator*() const { return deref(); }
    Object object() const;
    ComponentId id() const { return id_; }
    World* worldPtr() const { return world_; }
    const char* label() const { return label_; }
    Ref withLabel(const char* label) const { return Ref(world_, id_, label); }
    bool operator==(const Ref& o) const { return id_ == o.id_; }

  private:
    T& deref() const;
    World* world_ = nullptr;
    ComponentId id_{};
    const char* label_ = nullptr;
};

[[noreturn]] void throwMissing(const char* label, const char* what);

// A scene-filled array. Indexing outside it is a script error naming the field.
template <class T>
class Array {
  public:
    using value_type = T;
    Array() = default;
    Array(std::initializer_list<T> items) : items_(items) {}
    explicit Array(std::vector<T> items) : items_(std::move(items)) {}

    int size() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }
    T& operator[](int i) { return items_[check(i)]; }
    const T& operator[](int i) const { return items_[check(i)]; }
    void push_back(T v) { items_.push_back(std::move(v)); }
    void resize(int n) { items_.resize(static_cast<size_t>(n)); }
    void clear() { items_.clear(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::vector<T>& items() { return items_; }
    const std::vector<T>& items() const { return items_; }
    void setLabel(const char* label) { label_ = label; }
    const char* label() const { return label_; }

  private:
    size_t check(int i) const;
    std::vector<T> items_;
    const char* label_ = nullptr;
};

[[noreturn]] void throwIndex(const char* label, int index, int size);

template <class T>
size_t Array<T>::check(int i) const {
    if (i < 0 || i >= size()) throwIndex(label_, i, size());
    return static_cast<size_t>(i);
}

struct Collision;
class ClassInfo;

// Base of everything that sits on an object.
class Component {
  public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    Object object() const { return Object(world_, owner_); }
    World& world() const { return *world_; }
    bool attached() const { return world_ != nullptr; }
    ComponentId id() const { return id_; }
    const ClassInfo& classInfo() const { return *info_; }
    const std::string& typeName() const;
    // Plain components are always enabled; behaviours can be switched off.
    virtual bool enabled() const { return true; }
    // Live: enabled and on an object that is active in the scene.
    bool live() const { return live_; }

  protected:
    // Engine components (bodies, colliders, widgets) hook these; scripts use Script's.
    virtual void onCreate() {}
    virtual void onLive() {}
    virtual void onUnlive() {}
    virtual void onRemove() {}

  private:
    friend class World;
    World* world_ = nullptr;
    ObjectId owner_{};
    ComponentId id_{};
    const ClassInfo* info_ = nullptr;
    bool created_ = false;
    bool live_ = false;
};

class Behaviour : public Component {
  public:
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled);

  private:
    friend class World;
    bool enabled_ = true;
};

}  // namespace engine
