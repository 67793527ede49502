/*
 * Drives small engine worlds from the core fixtures and reads back what scripts did through the
 * world's trace. Probe callbacks and ops write "cb" records by way of note(), and TestWorld
 * filters the in-memory trace into callback names, frame numbers or error texts. Probe's static
 * fields are shared by all worlds in the process, so constructing a TestWorld resets them. A scene
 * has to be loaded before its objects or probes can be looked up by name.
 */
#include "support/core_world.h"

#include <stdlib.h>

#include <stdexcept>

namespace coretest {

namespace fs = std::filesystem;

fs::path fixtureDir() {
    return fs::path(PURSUIT_FIXTURES_DIR) / "core";
}

TempDir::TempDir() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string, and
    // path_ is copied only after the call succeeds.
    std::string pattern = (fs::temp_directory_path() / "core_test.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing, which matters in a
    // destructor; the result is dropped.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

int32_t Probe::shared = 0;
engine::Object Probe::sharedTarget;

void Probe::describe(engine::ClassBuilder<Probe>& c) {
    c.field("label", &Probe::label)
        .field("frames", &Probe::frames)
        .field("target", &Probe::target)
        .field("items", &Probe::items)
        .field("peer", &Probe::peer)
        .field("count", &Probe::count)
        .field("speed", &Probe::speed)
        .field("flag", &Probe::flag)
        .field("offset", &Probe::offset)
        .staticField("shared", &Probe::shared)
        .staticField("sharedTarget", &Probe::sharedTarget)
        .op("Ping", &Probe::Ping)
        .op("Pong", &Probe::Pong)
        .op("UseTarget", &Probe::UseTarget)
        .op("UseItem", &Probe::UseItem)
        .op("SetCount", &Probe::SetCount)
        .op("SetSpeed", &Probe::SetSpeed)
        .op("SetFlag", &Probe::SetFlag)
        .op("SetLabel", &Probe::SetLabel);
}

std::string Probe::who() const {
    return label.empty() ? object().name() : label;
}

void Probe::note(std::string_view cb) const {
    world().trace().emit("cb", {{"who", who()}, {"cb", std::string(cb)}});
}

void Probe::update() {
    if (frames) note("update");
}
void Probe::fixedUpdate() {
    if (frames) note("fixedUpdate");
}
void Probe::lateUpdate() {
    if (frames) note("lateUpdate");
}

// If reading the target throws, "after" is not written, so the trace shows how far the call got.
void Probe::UseTarget() {
    note("before");
    (void)target.name();
    note("after");
}

void Probe::UseItem(int32_t i) {
    note("before");
    (void)items[i].name();
    note("after");
}

TestWorld::TestWorld(const std::function<void(engine::Registry&)>& declare, fs::path saveDir,
                     fs::path contentDir) {
    engine::WorldConfig cfg;
    cfg.contentDir = std::move(contentDir);
    cfg.saveDir = std::move(saveDir);
    world_ = std::make_unique<engine::World>(cfg);
    world_->trace().keepInMemory(true);
    world_->registry().declare<Probe>("Probe");
    if (declare) declare(world_->registry());
    Probe::shared = 0;
    Probe::sharedTarget = {};
}

// An unknown scene name throws, while false comes only from loadSceneNow.
bool TestWorld::load(std::string_view scene) {
    int index = world_->content().indexOf(scene);
    if (index < 0) throw std::logic_error("no fixture scene " + std::string(scene));
    return world_->loadSceneNow(index);
}

void TestWorld::frames(int n, double realDelta) {
    for (int i = 0; i < n; ++i) world_->frame(realDelta);
}

std::vector<nlohmann::json> TestWorld::records(std::string_view ev) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : world_->trace().records())
        if (r.value("ev", "") == ev) out.push_back(r);
    return out;
}

// An empty cb matches every callback. A record with who "A" and cb "update" becomes "A.update", in
// trace order.
std::vector<std::string> TestWorld::callbacks(std::string_view cb) const {
    std::vector<std::string> out;
    for (const auto& r : records("cb")) {
        std::string name = r["cb"];
        if (cb.empty() || name == cb) out.push_back(r["who"].get<std::string>() + "." + name);
    }
    return out;
}

// Holds one entry per matching record, so a callback that ran twice in frame 3 gives 3 twice.
// note() passes no frame number; the trace supplies it.
std::vector<uint64_t> TestWorld::framesOf(std::string_view who, std::string_view cb) const {
    std::vector<uint64_t> out;
    for (const auto& r : records("cb"))
        if (r["who"] == who && r["cb"] == cb) out.push_back(r["frame"]);
    return out;
}

std::vector<std::string> TestWorld::errors() const {
    std::vector<std::string> out;
    for (const auto& r : records("error")) out.push_back(r["text"]);
    return out;
}

engine::Object TestWorld::object(std::string_view name) {
    engine::Object o = world_->find(name);
    if (!o.alive()) throw engine::ScriptError("no object named " + std::string(name));
    return o;
}

engine::Ref<Probe> TestWorld::probe(std::string_view label) {
    // Generation 0 stands for "nothing found yet". The walk continues after a match, so the gen
    // check keeps the first probe when labels repeat.
    engine::ComponentId found{};
    world_->forEachObject([&](engine::Object o) {
        for (engine::ComponentId id : o.componentIds())
            if (auto* p = dynamic_cast<Probe*>(world_->componentAt(id));
                p && found.gen == 0 && p->who() == label)
                found = id;
    });
    if (found.gen == 0) throw engine::ScriptError("no probe " + std::string(label));
    return engine::Ref<Probe>(world_.get(), found);
}

}  // namespace coretest
