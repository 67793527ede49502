// World: loading, switching and unloading scenes, and checking scene documents.

#include <fmt/format.h>

#include "platform/core/loader.h"
#include "platform/core/world_impl.h"

namespace engine {

// ---------------------------------------------------------------- scenes

int World::sceneIndex() const {
    return impl_->sceneIndex;
}
const std::string& World::sceneName() const {
    return impl_->sceneName;
}

// Empties the world in a fixed order: subsystems are told while the objects still exist, then the
// object trees go, then everything scheduled. loadSceneNow calls it only once the next scene has
// been built without problems.
void World::Impl::unloadScene() {
    for (auto& s : subsystems) s->sceneUnloading();
    // The loop walks a copy, so it stays valid even if freeing a tree edits roots.
    std::vector<ObjectId> all = roots;
    for (ObjectId id : all) freeTree(id, true);
    // Whatever the old scene's scripts left scheduled goes with them.
    timedCalls.clear();
    timedHeap = {};
    timedNextFrame.clear();
    for (auto& [id, rec] : routines)
        if (!rec.running) rec.handle.destroy();  // a running one is destroyed by its resumer
    // The records go only after the loop has destroyed their handles; clearing first would leave
    // the suspended routines with nothing to destroy them.
    routines.clear();
    routineGameHeap = {};
    routineRealHeap = {};
    routineNextFrame.clear();
    removals.clear();
    delayedRemovals.clear();
    pendingStart.clear();
    compactRunning();
}

// Only notes the request: the index is not checked here and nothing is unloaded. A later call made
// before the switch replaces the earlier index.
void World::loadScene(int index) {
    impl_->pendingSceneIndex = index;
}

// Builds the new scene beside the current one and unloads only when that worked, so a false return
// leaves the old scene, its index and its name as they were.
bool World::loadSceneNow(int index) {
    auto& impl = *impl_;
    const auto& names = impl.content.sceneNames();
    // Must come before the index is used for sceneFile and names. With 3 scenes, 0 to 2 pass while
    // -1 and 3 are refused; the cast keeps the comparison signed.
    if (index < 0 || index >= static_cast<int>(names.size())) {
        impl.log.line(
            fmt::format("scene {} is not in the scene list; staying in the current scene", index));
        return false;
    }
    std::vector<ContentProblem> problems;
    auto doc = Content::readJson(impl.content.sceneFile(index), problems);
    SceneBuild build;
    if (doc) build = buildScene(*this, *doc, impl.content.sceneFile(index).string(), problems);
    // The problem list alone decides, so a document that could not be read has to have left a
    // problem there. The build is then still the empty default, and discardBuild takes that too.
    if (!problems.empty()) {
        discardBuild(*this, build);
        impl.log.line(fmt::format("scene '{}' refused: {}", names[static_cast<size_t>(index)],
                                  problems.front().text()));
        return false;
    }
    // No refusal is possible past this point. Index, name and trace entry are set before
    // commitBuild, so anything the commit runs already reads the new scene.
    impl.unloadScene();
    impl.sceneIndex = index;
    impl.sceneName = names[static_cast<size_t>(index)];
    impl.physicsAccumulator = 0;
    impl.trace.emit("scene", {{"index", index}, {"name", impl.sceneName}});
    commitBuild(*this, build);
    return true;
}

namespace {
// "Root/Child/Grandchild": where a requirement or rule found its problem.
std::string objectPath(Object o) {
    // Climbs to the root, putting each parent in front: Grandchild becomes Child/Grandchild, then
    // Root/Child/Grandchild, and the return adds a leading slash.
    std::string path = o.name();
    for (Object p = o.parent(); p; p = p.parent()) path = p.name() + "/" + path;
    return "/" + path;
}

// Parents are visited before their children, and children in index order, so problems are listed
// from the top of the tree down.
void visitTree(Object o, const std::function<void(Object)>& visit) {
    visit(o);
    for (int i = 0; i < o.childCount(); ++i) visitTree(o.child(i), visit);
}
}  // namespace

// A built (staged) tree checked for play: every component's declared requirements, then the
// registry's scene rules.
void World::Impl::checkForPlay(const SceneBuild& build, const std::string& file, bool scene,
                               std::vector<ContentProblem>& problems) {
    std::vector<Object> built;
    for (ObjectId id : build.roots) built.emplace_back(&world, id);
    for (Object root : built)
        visitTree(root, [&](Object o) {
            for (ComponentId id : o.componentIds()) {
                const Component* c = world.componentAt(id);
                if (!c) continue;
                for (const auto& need : c->classInfo().requirements) {
                    // A template may be completed by the scene it is placed in, so only
                    // requirements marked inTemplates count for it.
                    if (!scene && !need.inTemplates) continue;
                    // An empty string means the requirement is met; other text is written to
                    // follow the class name in the message.
                    std::string wrong = need.check(*c);
                    if (!wrong.empty())
                        problems.push_back(
                            {file, objectPath(o), c->classInfo().name + " " + wrong});
                }
            }
        });
    // Rules get all the roots in one call, so they can compare objects across trees. They run for
    // templates as well and report path and message; the file is added here.
    std::vector<SceneProblem> found;
    for (const auto& rule : registry.sceneRules()) rule(built, found);
    for (auto& p : found) problems.push_back({file, p.path, p.message});
}

// Builds the scene only to collect its problems and discards it on success too, so the scene being
// played stays in place.
std::vector<ContentProblem> World::validateScene(int index, bool forPlay) {
    std::vector<ContentProblem> problems;
    auto file = impl_->content.sceneFile(index);
    auto doc = Content::readJson(file, problems);
    if (!doc) return problems;
    SceneBuild build = buildScene(*this, *doc, file.string(), problems);
    // The play checks wait for a build without problems, since a partly built tree could report
    // faults that only follow from the first one.
    if (forPlay && problems.empty()) impl_->checkForPlay(build, file.string(), true, problems);
    discardBuild(*this, build);
    return problems;
}

std::vector<ContentProblem> World::validateTemplate(const std::string& name, bool forPlay) {
    std::vector<ContentProblem> problems;
    // The document serves only to stop early with its problems; buildTemplate is given the name,
    // not this pointer.
    const nlohmann::json* doc = impl_->content.templateDocument(name, &problems);
    if (!doc) return problems;
    SceneBuild build = buildTemplate(*this, name, problems);
    if (forPlay && problems.empty())
        impl_->checkForPlay(build, impl_->content.templateFile(name).string(), false, problems);
    discardBuild(*this, build);
    return problems;
}

// The caller gets a load object even for an unknown name: that one is already marked failed and is
// never queued. A queued load is shared with the world, so it goes on if the caller lets go of it.
std::shared_ptr<AsyncLoad> World::loadSceneAsync(std::string_view name) {
    auto load = std::make_shared<AsyncLoad>();
    load->index_ = impl_->content.indexOf(name);
    if (load->index_ < 0) {
        impl_->log.line(fmt::format("scene '{}' is not in the scene list; nothing loads", name));
        load->failed_ = true;
        return load;
    }
    impl_->asyncLoads.push_back(load);
    return load;
}

// Background loading is spread over frames: read the file, check it, then hold at 0.9
// until activation is allowed, and switch at the end of the frame in which it is.
void World::Impl::advanceAsyncLoads() {
    // Each load moves at most one stage per call: 0.3 after the first, 0.6 after the second, 0.9
    // after the third, and the switch in the fourth at the earliest. The index stays put after an
    // erase, because the next load has moved into that slot.
    for (size_t i = 0; i < asyncLoads.size();) {
        // This refers to the load itself, not its slot in the vector, so it stays valid if the
        // vector grows while loadSceneNow runs.
        auto& load = *asyncLoads[i];
        bool finished = false;
        switch (load.stage_) {
            case 0: {
                std::vector<ContentProblem> problems;
                auto doc = Content::readJson(content.sceneFile(load.index_), problems);
                if (!doc) {
                    log.line(fmt::format("scene load failed: {}", problems.front().text()));
                    load.failed_ = true;
                    finished = true;
                    break;
                }
                load.document = std::make_shared<const nlohmann::json>(std::move(*doc));
                load.progress_ = 0.3f;
                load.stage_ = 1;
                break;
            }
            case 1: {
                // Checked now, so a scene that would be refused fails before it holds.
                std::vector<ContentProblem> problems;
                // This build is only a trial. Activation goes through loadSceneNow, which reads
                // and builds again, so a file changed during the hold can still be refused there.
                SceneBuild build = buildScene(world, *load.document,
                                              content.sceneFile(load.index_).string(), problems);
                discardBuild(world, build);
                if (!problems.empty()) {
                    log.line(fmt::format("scene '{}' refused: {}",
                                         content.sceneNames()[static_cast<size_t>(load.index_)],
                                         problems.front().text()));
                    load.failed_ = true;
                    finished = true;
                    break;
                }
                load.progress_ = 0.6f;
                load.stage_ = 2;
                break;
            }
            case 2:
                load.progress_ = 0.9f;
                load.stage_ = 3;
                break;
            default:
                // Until activation is allowed nothing changes and the load stays queued at 0.9. A
                // switch that is refused leaves the progress there and sets failed_.
                if (load.allowSceneActivation) {
                    if (world.loadSceneNow(load.index_)) {
                        load.progress_ = 1.0f;
                        load.done_ = true;
                    } else {
                        load.failed_ = true;
                    }
                    finished = true;
                }
                break;
        }
        if (finished)
            asyncLoads.erase(asyncLoads.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

namespace {
// A template's copy built and checked, or a script error naming its first problem.
SceneBuild buildCopy(World& world, const Template& tpl) {
    std::vector<ContentProblem> problems;
    SceneBuild build = buildTemplate(world, tpl.name, problems);
    if (!problems.empty()) {
        // The build is discarded before the throw, because the caller never receives it and could
        // not do so.
        discardBuild(world, build);
        throw ScriptError(
            fmt::format("template '{}' cannot be copied: {}", tpl.name, problems.front().text()));
    }
    return build;
}
}  // namespace

// buildCopy throws before anything is committed, so a template with problems adds nothing under
// the parent.
Object World::instantiate(const Template& tpl, Object parent) {
    SceneBuild build = buildCopy(*this, tpl);
    return commitTemplate(*this, build, parent);
}

Object World::instantiate(const Template& tpl, glm::vec3 position, glm::quat rotation,
                          Object parent) {
    SceneBuild build = buildCopy(*this, tpl);
    // These point at this call's own parameters, so commitTemplate must not keep them after it
    // returns.
    return commitTemplate(*this, build, parent, &position, &rotation);
}

}  // namespace engine
