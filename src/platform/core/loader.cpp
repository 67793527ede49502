/*
 * Turns parsed scene and template JSON into world objects in two phases. buildScene or
 * buildTemplate creates the objects staged and gathers problems; the SceneBuild then goes to
 * commitBuild, commitTemplate or discardBuild. Within a build, Builder walks the nodes and creates
 * objects and components, while a BuildContext records ids, names and postponed field values.
 * runFills loads those values once the objects exist, so references may point forward, and then
 * runs the class checks. A mistake in the data is recorded and the build goes on, but a template
 * cycle, or too many objects or levels, refuses the whole build.
 */
#include "platform/core/loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/core/world_impl.h"
#include "platform/math.h"

namespace engine {

namespace detail {
void wrongType(const std::string& path, const char* expected, const nlohmann::json& j) {
    throw LoadError(path, fmt::format("expected {}, found {}", expected, j.type_name()));
}
float toFloat(const nlohmann::json& j, const std::string& path) {
    // The test is made on the double, because casting a value outside float's range is undefined:
    // 1e39 is refused, as the limit is about 3.4e38.
    const double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        throw LoadError(path, fmt::format("{} is beyond the range of a float", j.dump()));
    return static_cast<float>(d);
}
int64_t toInt64(const nlohmann::json& j, const std::string& path) {
    // The parser keeps non-negative integers as unsigned, so 9223372036854775808 arrives intact
    // and could turn negative in the conversion below.
    if (j.is_number_unsigned() &&
        j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        throw LoadError(path, fmt::format("{} is beyond the range of a 64-bit int", j.dump()));
    return j.get<int64_t>();
}
// Returns a message for a value left unset, or an empty string when there is nothing to report.
// For the name targets, null gives "needs targets", [] gives "targets is empty" and [4, null]
// gives "targets[1] is not set".
std::string unsetIn(const std::string& name, const nlohmann::json& v) {
    if (v.is_null()) return "needs " + name;
    if (!v.is_array()) return "";
    if (v.empty()) return name + " is empty";
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].is_null()) return fmt::format("{}[{}] is not set", name, i);
    return "";
}
// Arrays are searched in order, nested ones included, and the first bad element is named, as in
// speeds[2]. Values that are not numbers pass; NaN and infinity count as outside.
std::string outOfRange(const std::string& name, const nlohmann::json& v, double lo, double hi) {
    if (v.is_array()) {
        for (size_t i = 0; i < v.size(); ++i) {
            std::string wrong = outOfRange(fmt::format("{}[{}]", name, i), v[i], lo, hi);
            if (!wrong.empty()) return wrong;
        }
        return "";
    }
    if (!v.is_number()) return "";
    double d = v.get<double>();
    if (std::isfinite(d) && d >= lo && d <= hi) return "";
    // Script fields hold floats: shown as the float the script holds.
    std::string shown = v.is_number_float() && std::fabs(d) <= std::numeric_limits<float>::max()
                            ? fmt::format("{}", static_cast<float>(d))
                            : v.dump();
    return fmt::format("{} is {}, outside {} to {}", name, shown, lo, hi);
}
}  // namespace detail

namespace {

using nlohmann::json;
constexpr int kMaxTemplateDepth = 16;
// Object trees deeper than this, or builds of more objects, are refused: the build (and every
// later walk of the tree) recurses once per level, and each object costs memory.
constexpr int kMaxNesting = 64;
constexpr size_t kMaxObjects = 200000;

// Resolves ids and names inside one scene file or one template copy.
class BuildContext : public LoadContext {
  public:
    BuildContext(World& world, std::string file, std::vector<ContentProblem>& problems)
        : world_(world), file_(std::move(file)), problems_(problems) {}

    World& world() override { return world_; }
    const std::string& file() const { return file_; }

    Object resolveObject(const std::string& id, const std::string& path) override {
        // Ids win over names, and a name has to belong to one object. The lookup sees just the
        // objects registered so far, which is why runFills waits until the walk is over.
        if (auto it = ids_.find(id); it != ids_.end()) return it->second;
        auto [lo, hi] = names_.equal_range(id);
        if (lo == hi) throw LoadError(path, fmt::format("no object with id or name '{}'", id));
        if (std::next(lo) != hi)
            throw LoadError(
                path, fmt::format("'{}' names several objects; give the one meant an id", id));
        return lo->second;
    }

    void checkAsset(AssetKind kind, const std::string& name, const std::string& path) override {
        if (kind == AssetKind::Template) {
            if (!world_.content().templateExists(name))
                throw LoadError(path, fmt::format("no template '{}'", name));
            return;
        }
        if (!world_.assets().has(kind, name))
            throw LoadError(path,
                            fmt::format("no {} named '{}'",
                                        kind == AssetKind::Sprite ? "sprite" : "audio clip", name));
    }

    void problem(const std::string& path, const std::string& message) {
        problems_.push_back({file_, path, message});
    }

    void addId(const std::string& id, Object o, const std::string& path) {
        // emplace keeps the first holder, so references to a doubled id go to the earlier object.
        if (!ids_.emplace(id, o).second) problem(path, fmt::format("id '{}' is used twice", id));
    }
    void addName(const std::string& name, Object o) { names_.emplace(name, o); }
    // A template copy's ids become reachable from its scene as "copy/inner".
    void adopt(const BuildContext& inner, const std::string& prefix) {
        // Ids adopted earlier already carry a prefix, so paths grow with nesting: hand in copy arm
        // inside copy boss becomes boss/arm/hand. Names of inner objects are not adopted. Copies
        // need different prefixes, as emplace keeps the first entry.
        for (const auto& [id, o] : inner.ids_) ids_.emplace(prefix + "/" + id, o);
    }

    struct Fill {
        Component* component;
        // Points into the parsed document, which therefore has to outlive runFills.
        const json* fields;
        std::string path;
    };
    std::vector<Fill> fills;
    std::vector<std::pair<Component*, std::string>> created;

    void runFills() {
        for (const Fill& f : fills) {
            const ClassInfo& info = f.component->classInfo();
            for (const auto& [key, value] : f.fields->items()) {
                std::string path = f.path + "/" + key;
                const FieldInfo* field = info.field(key);
                if (!field) {
                    problem(path, fmt::format("{} has no field '{}'", info.name, key));
                    continue;
                }
                try {
                    field->load(f.component, value, *this, path);
                } catch (const LoadError& e) {
                    // The path comes from the exception because load may have failed deeper inside
                    // the value than the field itself.
                    problem(e.jsonPath, e.what());
                } catch (const std::exception& e) {
                    problem(path, e.what());
                }
            }
        }
        fills.clear();
        // A check looks at the whole component, so it waits until the fills are done. created also
        // lists components that have no fields in the file.
        for (const auto& [component, path] : created)
            for (const auto& check : component->classInfo().checks) {
                std::string wrong = check(*component);
                if (!wrong.empty()) problem(path, wrong);
            }
        created.clear();
    }

  private:
    World& world_;
    std::string file_;
    std::vector<ContentProblem>& problems_;
    std::map<std::string, Object, std::less<>> ids_;
    std::multimap<std::string, Object, std::less<>> names_;
};

// False means absent or bad, and just the second is reported. out may then be half written: [1,
// 1e39, 0] sets x before y fails, so callers use it only on true.
bool readVec3(BuildContext& ctx, const json& node, const char* key, const std::string& path,
              glm::vec3& out) {
    auto it = node.find(key);
    if (it == node.end()) return false;
    const json& v = *it;
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() ||
        !v[2].is_number()) {
        ctx.problem(path + "/" + key, "expected [x, y, z]");
        return false;
    }
    constexpr double kMax = std::numeric_limits<float>::max();
    for (int i = 0; i < 3; ++i) {
        double d = v[static_cast<size_t>(i)].get<double>();
        if (!std::isfinite(d) || std::fabs(d) > kMax) {
            ctx.problem(path + "/" + key, "values must be finite numbers within float range");
            return false;
        }
        out[i] = static_cast<float>(d);
    }
    return true;
}

class Builder {
  public:
    Builder(World& world, std::vector<ContentProblem>& problems)
        : world_(world), problems_(problems) {}

    // Builds one object node (and its subtree) under `parent` (none: a staged root).
    ObjectId node(BuildContext& ctx, const json& n, const std::string& path, ObjectId parent,
                  int depth) {
        if (!n.is_object()) {
            ctx.problem(path, "expected an object");
            return {};
        }
        // The loops over children do not test the flag; after a refusal their remaining nodes end
        // here without creating anything.
        if (refused_) return {};
        // nesting_ counts the node calls now open, across template files too. Placing a template
        // opens two, one for the placing node and one for the template's root, so it uses up two
        // of the 64 levels and counts as two objects.
        if (nesting_ >= kMaxNesting) {
            ctx.problem(path, fmt::format("objects nest more than {} levels deep", kMaxNesting));
            refused_ = true;
            return {};
        }
        if (++objects_ > kMaxObjects) {
            ctx.problem(path, fmt::format("more than {} objects in one build", kMaxObjects));
            refused_ = true;
            return {};
        }
        Nest nest(nesting_);
        if (n.contains("template")) return templateNode(ctx, n, path, parent, depth);

        static const std::set<std::string> keys{"name",   "id",         "tag",
                                                "active", "position",   "rotation",
                                                "scale",  "components", "children"};
        for (const auto& [k, v] : n.items())
            if (!keys.count(k)) ctx.problem(path + "/" + k, fmt::format("unknown key '{}'", k));

        // A missing name is reported but the object is still built, so mistakes further down the
        // subtree show up in the same run.
        std::string name;
        if (auto it = n.find("name"); it == n.end() || !it->is_string())
            ctx.problem(path + "/name", "every object needs a name (a string)");
        else
            name = it->get<std::string>();

        Object o = stage(name, parent);
        applyHeader(ctx, n, path, o);

        if (auto it = n.find("components"); it != n.end()) {
            if (!it->is_array()) {
                ctx.problem(path + "/components", "expected an array");
            } else {
                for (size_t i = 0; i < it->size(); ++i)
                    component(ctx, (*it)[i], fmt::format("{}/components/{}", path, i), o);
            }
        }
        if (auto it = n.find("children"); it != n.end()) {
            if (!it->is_array()) {
                ctx.problem(path + "/children", "expected an array");
            } else {
                // depth is passed on unchanged, because it counts templates within templates, not
                // object levels.
                for (size_t i = 0; i < it->size(); ++i)
                    node(ctx, (*it)[i], fmt::format("{}/children/{}", path, i), o.id(), depth);
            }
        }
        return o.id();
    }

    // A copy of a template, with the node's own name, transform and field overrides.
    ObjectId templateNode(BuildContext& ctx, const json& n, const std::string& path,
                          ObjectId parent, int depth) {
        // components and children are not among the keys: a copy changes component values through
        // fields, which reaches its root alone.
        static const std::set<std::string> keys{"template", "name",     "id",    "tag",   "active",
                                                "position", "rotation", "scale", "fields"};
        for (const auto& [k, v] : n.items())
            if (!keys.count(k)) ctx.problem(path + "/" + k, fmt::format("unknown key '{}'", k));
        const json& t = n["template"];
        if (!t.is_string()) {
            ctx.problem(path + "/template", "expected a template name");
            return {};
        }
        std::string tname = t.get<std::string>();
        // The template gets its own context, so its ids cannot clash with those of the placing
        // file and its problems name the template's file.
        BuildContext inner(world_, world_.content().templateFile(tname).string(), problems_);
        ObjectId root = templateRoot(inner, tname, parent, depth + 1, &ctx, path + "/template");
        if (root.gen == 0) return {};
        Object o(&world_, root);
        // This is the second header for the same object: the template's own was applied while it
        // was built. Keys given here replace those values, and absent ones leave them.
        applyHeader(ctx, n, path, o);
        // Read after applyHeader, so the fallback is the copy's own name: a template called Door,
        // placed as Gate, makes its id hinge reachable as Gate/hinge.
        std::string prefix =
            n.contains("id") && n["id"].is_string() ? n["id"].get<std::string>() : o.name();
        ctx.adopt(inner, prefix);
        // Overrides are queued in the placing file's context, so object references in them resolve
        // there. They load after the template's own values and so win.
        if (auto it = n.find("fields"); it != n.end()) overrides(ctx, *it, path + "/fields", o);
        return root;
    }

    // outer is the context of the file that places the template, or null when buildTemplate starts
    // from a name. outerPath is the spot that named it.
    ObjectId templateRoot(BuildContext& inner, const std::string& name, ObjectId parent, int depth,
                          BuildContext* outer, const std::string& outerPath) {
        BuildContext& report = outer ? *outer : inner;
        // A template placed by a scene starts at depth 1, so 16 nested ones pass and the 17th is
        // left out. Unlike a cycle, this does not refuse the build.
        if (depth > kMaxTemplateDepth) {
            report.problem(outerPath, fmt::format("template '{}' nests too deeply", name));
            return {};
        }
        // A template that places itself, directly or through others, would expand without
        // end (and exponentially when it does so more than once): refuse it at once.
        if (std::find(chain_.begin(), chain_.end(), name) != chain_.end()) {
            // The chain from the repeated name onwards is the cycle: with Room, Door, Lock open
            // and Door named again, the text reads Door -> Lock -> Door.
            std::string cycle;
            for (auto it = std::find(chain_.begin(), chain_.end(), name); it != chain_.end(); ++it)
                cycle += *it + " -> ";
            report.problem(outerPath,
                           fmt::format("template '{}' places itself ({}{})", name, cycle, name));
            refused_ = true;
            return {};
        }
        std::vector<ContentProblem> readProblems;
        const json* doc = world_.content().templateDocument(name, &readProblems);
        if (!doc) {
            // A name that is not in the folder is the naming file's mistake; a template
            // that cannot be read is its own file's.
            if (outer && !world_.content().templateExists(name))
                outer->problem(outerPath, fmt::format("no template '{}'", name));
            else
                for (auto& p : readProblems) problems_.push_back(p);
            return {};
        }
        // The chain holds just the templates now open, so placing the same one twice side by side
        // is no cycle.
        chain_.push_back(name);
        ObjectId root = node(inner, *doc, "", parent, depth);
        chain_.pop_back();
        // These fills need the template's own ids, and they have to run before the overrides that
        // the placing file queues afterwards.
        inner.runFills();
        return root;
    }

    // True once the build met a tree too deep or too large, or a template cycle: what was
    // staged is incomplete and the caller discards it.
    bool refused() const { return refused_; }

  private:
    struct Nest {
        explicit Nest(int& n) : n_(n) { ++n_; }
        ~Nest() { --n_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
        int& n_;
    };

    Object stage(const std::string& name, ObjectId parent) {
        auto& impl = WorldInternals::of(world_);
        ObjectId id = impl.newObject(name);
        // Marked before linking, so link already sees a staged object; the commit clears the mark
        // for the whole tree.
        impl.need(id, nullptr).staged = true;
        impl.link(id, parent);
        return Object(&world_, id);
    }

    void applyHeader(BuildContext& ctx, const json& n, const std::string& path, Object o) {
        auto& d = WorldInternals::of(world_).need(o.id(), nullptr);
        if (auto it = n.find("name"); it != n.end() && it->is_string())
            WorldInternals::of(world_).setName(o.id(), d, it->get<std::string>());
        if (auto it = n.find("tag"); it != n.end()) {
            if (it->is_string())
                WorldInternals::of(world_).setTag(o.id(), d, it->get<std::string>());
            else
                ctx.problem(path + "/tag", "expected a string");
        }
        // The flag is stored without activating anything; that waits for the commit.
        if (auto it = n.find("active"); it != n.end()) {
            if (it->is_boolean())
                d.activeSelf = it->get<bool>();
            else
                ctx.problem(path + "/active", "expected true or false");
        }
        glm::vec3 v;
        if (readVec3(ctx, n, "position", path, v)) d.localPosition = v;
        if (readVec3(ctx, n, "rotation", path, v)) d.localRotation = eulerToQuat(v);
        if (readVec3(ctx, n, "scale", path, v)) d.localScale = v;
        if (auto it = n.find("id"); it != n.end()) {
            if (it->is_string())
                ctx.addId(it->get<std::string>(), o, path + "/id");
            else
                ctx.problem(path + "/id", "expected a string");
        }
        // Taken from d.name after any rename above, so lookups use the final name. Names may
        // repeat; that becomes a problem when a reference uses one.
        ctx.addName(d.name, o);
    }

    void component(BuildContext& ctx, const json& c, const std::string& path, Object o) {
        if (!c.is_object()) {
            ctx.problem(path, "expected an object");
            return;
        }
        static const std::set<std::string> keys{"type", "enabled", "fields"};
        for (const auto& [k, v] : c.items())
            if (!keys.count(k)) ctx.problem(path + "/" + k, fmt::format("unknown key '{}'", k));
        auto t = c.find("type");
        if (t == c.end() || !t->is_string()) {
            ctx.problem(path + "/type", "every component needs a type (a string)");
            return;
        }
        const ClassInfo* info = world_.registry().find(t->get<std::string>());
        if (!info) {
            ctx.problem(path + "/type",
                        fmt::format("unknown component type '{}'", t->get<std::string>()));
            return;
        }
        Component* comp = world_.addComponent(o, *info);
        ctx.created.emplace_back(comp, path);
        if (auto e = c.find("enabled"); e != c.end()) {
            // Just a Behaviour can be disabled, so on another component the key is reported even
            // when its value is true.
            auto* b = dynamic_cast<Behaviour*>(comp);
            if (!e->is_boolean())
                ctx.problem(path + "/enabled", "expected true or false");
            else if (!b)
                ctx.problem(path + "/enabled",
                            fmt::format("{} cannot be switched off", info->name));
            else
                b->setEnabled(e->get<bool>());
        }
        if (auto f = c.find("fields"); f != c.end()) {
            if (!f->is_object())
                ctx.problem(path + "/fields", "expected an object of field values");
            else
                ctx.fills.push_back({comp, &*f, path + "/fields"});
        }
    }

    // "fields": { "Type": { "field": value } } sets fields of the copy's root components.
    void overrides(BuildContext& ctx, const json& f, const std::string& path, Object root) {
        if (!f.is_object()) {
            ctx.problem(path, "expected { \"Type\": { field: value } }");
            return;
        }
        for (const auto& [type, values] : f.items()) {
            // An unregistered type and one that the root lacks give the same message. When several
            // components match, the first gets the values.
            const ClassInfo* info = world_.registry().find(type);
            Component* target = nullptr;
            if (info)
                for (ComponentId cid : root.componentIds())
                    if (Component* c = world_.componentAt(cid);
                        c && c->classInfo().derivesFrom(*info)) {
                        target = c;
                        break;
                    }
            if (!target) {
                ctx.problem(path + "/" + type, fmt::format("the template's root has no {}", type));
                continue;
            }
            if (!values.is_object()) {
                ctx.problem(path + "/" + type, "expected an object of field values");
                continue;
            }
            ctx.fills.push_back({target, &values, path + "/" + type});
            // Listed again so that the class checks also judge the overridden values; the run
            // inside templateRoot saw the template's own.
            ctx.created.emplace_back(target, path + "/" + type);
        }
    }

    World& world_;
    std::vector<ContentProblem>& problems_;
    std::vector<std::string> chain_;  // templates being expanded, outermost first
    int nesting_ = 0;
    size_t objects_ = 0;
    bool refused_ = false;
};

void unstage(World& world, ObjectId id) {
    auto& impl = WorldInternals::of(world);
    ObjectData& d = impl.need(id, nullptr);
    d.staged = false;
    for (ObjectId k : d.children) unstage(world, k);
}

}  // namespace

// Problems do not empty the result: roots may come back together with messages, and the caller
// chooses between commit and discard.
SceneBuild buildScene(World& world, const json& doc, const std::string& file,
                      std::vector<ContentProblem>& problems) {
    SceneBuild build;
    BuildContext ctx(world, file, problems);
    if (!doc.is_object()) {
        ctx.problem("", "a scene file is an object with an \"objects\" array");
        return build;
    }
    for (const auto& [k, v] : doc.items())
        if (k != "objects" && k != "comment")
            ctx.problem("/" + k, fmt::format("unknown key '{}'", k));
    auto objs = doc.find("objects");
    if (objs == doc.end() || !objs->is_array()) {
        ctx.problem("/objects", "expected an array of objects");
        return build;
    }
    Builder b(world, problems);
    for (size_t i = 0; i < objs->size() && !b.refused(); ++i) {
        ObjectId id = b.node(ctx, (*objs)[i], fmt::format("/objects/{}", i), {}, 0);
        // gen 0 means no object. A root whose subtree was refused half-way still has its id and is
        // listed, so discardBuild can free it.
        if (id.gen) build.roots.push_back(id);
    }
    if (b.refused()) {
        discardBuild(world, build);
        return build;
    }
    // Runs after the last root, so a field in the first one may refer to an object in any other.
    ctx.runFills();
    return build;
}

SceneBuild buildTemplate(World& world, const std::string& name,
                         std::vector<ContentProblem>& problems) {
    SceneBuild build;
    BuildContext ctx(world, world.content().templateFile(name).string(), problems);
    Builder b(world, problems);
    // Kept so that a failure that added no message still gets one below.
    size_t before = problems.size();
    // templateRoot runs the fills and checks itself, so unlike buildScene there is no runFills
    // here.
    ObjectId root = b.templateRoot(ctx, name, {}, 0, nullptr, "");
    if (root.gen) build.roots.push_back(root);
    if (b.refused()) {
        discardBuild(world, build);
        return build;
    }
    if (!root.gen && problems.size() == before)
        ctx.problem("", fmt::format("no template '{}'", name));
    return build;
}

void discardBuild(World& world, SceneBuild& build) {
    for (ObjectId id : build.roots) WorldInternals::of(world).freeTree(id, false);
    build.roots.clear();
}

void commitBuild(World& world, SceneBuild& build) {
    auto& impl = WorldInternals::of(world);
    // All roots are unstaged and listed before the first is activated, so activation meets the
    // complete set.
    for (ObjectId id : build.roots) {
        unstage(world, id);
        impl.roots.push_back(id);
    }
    impl.rankDirty = true;
    for (ObjectId id : build.roots) impl.activateTree(id);
    // The objects belong to the world now; a later discardBuild on this build must not free them.
    build.roots.clear();
}

Object commitTemplate(World& world, SceneBuild& build, Object parent, const glm::vec3* position,
                      const glm::quat* rotation) {
    auto& impl = WorldInternals::of(world);
    // at throws std::out_of_range for a build without a root, so callers have to check for one
    // first.
    ObjectId id = build.roots.at(0);
    build.roots.clear();
    unstage(world, id);
    impl.link(id, parent.alive() ? parent.id() : ObjectId{});
    Object o(&world, id);
    // Placed after linking, when the parent is known, and before activation, so the copy does not
    // become active in the wrong spot. A null pointer keeps the template's value.
    if (position) o.setPosition(*position);
    if (rotation) o.setRotation(*rotation);
    // Under an inactive parent the copy is linked and placed but not activated here.
    if (impl.parentActive(impl.need(id, nullptr))) impl.activateTree(id);
    return o;
}

}  // namespace engine
