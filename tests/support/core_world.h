// Shared helpers for the engine core's behaviour tests: a world on the core fixture
// content, a script that records every callback in the trace, and trace queries.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/world.h"

namespace coretest {

std::filesystem::path fixtureDir();  // tests/fixtures/core

// A folder under /tmp, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Leaves a "cb" trace record {"who": label or object name, "cb": callback} for each
// callback, so tests read the lifecycle back from the trace.
class Probe : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<Probe>& c);

    std::string label;
    bool frames = true;  // also record fixedUpdate, update and lateUpdate
    engine::Object target;
    engine::Array<engine::Object> items;
    engine::Ref<Probe> peer;
    int32_t count = 0;
    float speed = 0;
    bool flag = false;
    glm::vec3 offset{0};
    static int32_t shared;
    static engine::Object sharedTarget;

    std::string who() const;
    void note(std::string_view cb) const;

    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void onDisable() override { note("onDisable"); }
    void start() override { note("start"); }
    void update() override;
    void fixedUpdate() override;
    void lateUpdate() override;
    void onDestroy() override { note("onDestroy"); }

    // Operations for buttons, timed calls and automation.
    void Ping() { note("Ping"); }
    void Pong() { note("Pong"); }
    void UseTarget();         // notes "before", reads target's name, notes "after"
    void UseItem(int32_t i);  // notes "before", reads items[i], notes "after"
    void SetCount(int32_t v) { count = v; }
    void SetSpeed(float v) { speed = v; }
    void SetFlag(bool v) { flag = v; }
    void SetLabel(const std::string& v) { label = v; }
};

// A world on the core fixture content with Probe declared and the trace kept in memory.
class TestWorld {
  public:
    explicit TestWorld(const std::function<void(engine::Registry&)>& declare = {},
                       std::filesystem::path saveDir = {},
                       std::filesystem::path contentDir = fixtureDir());
    engine::World& world() { return *world_; }
    engine::World* operator->() { return world_.get(); }

    bool load(std::string_view scene);  // loadSceneNow by name
    void frames(int n, double realDelta = 1.0 / 60.0);

    // Records whose "ev" is `ev`, in order.
    std::vector<nlohmann::json> records(std::string_view ev) const;
    // "who.cb" for every "cb" record, in order; only those of `cb` when given.
    std::vector<std::string> callbacks(std::string_view cb = {}) const;
    // Frame numbers of the "cb" records of `who` and `cb`.
    std::vector<uint64_t> framesOf(std::string_view who, std::string_view cb) const;
    std::vector<std::string> errors() const;  // "error" texts
    void clear() { world_->trace().clearRecords(); }

    engine::Object object(std::string_view name);      // a ScriptError when there is none
    engine::Ref<Probe> probe(std::string_view label);  // the Probe with that label or name

  private:
    std::unique_ptr<engine::World> world_;
};

}  // namespace coretest
