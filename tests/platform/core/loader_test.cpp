// Scene and template files: every mistake is named by file and JSON path; templates copy
// their objects with references pointing inside the copy.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/math.h"
#include "support/core_world.h"

namespace {

namespace fs = std::filesystem;
using coretest::Probe;
using coretest::TestWorld;
using engine::Object;

// One faulty scene and the single problem it has to produce. The path is compared in full, while
// the message only has to contain the given text.
struct BadScene {
    const char* name;
    const char* document;
    const char* file;  // "scene" or a template name
    const char* path;
    const char* message;  // part of the message
};

// A content folder holding one scene, the fixture templates and one faulty template.
struct BadContent {
    coretest::TempDir dir;
    // Each file is written through a temporary stream, which is closed at the end of its
    // statement, so the files are complete before a world reads them. The templates are copied
    // without the recursive option, so only files directly in that folder come along.
    explicit BadContent(const std::string& scene) {
        fs::create_directories(dir.path() / "scenes");
        fs::copy(coretest::fixtureDir() / "templates", dir.path() / "templates");
        std::ofstream(dir.path() / "scenes.json") << R"({ "scenes": ["Bad"] })";
        std::ofstream(dir.path() / "scenes" / "Bad.json") << scene;
        // No object in this template is called "Gone", so its reference cannot be resolved. The
        // file lies in the folder for every row, yet rows that do not use it still expect exactly
        // one problem: its fault counts only when a scene copies the template.
        std::ofstream(dir.path() / "templates" / "Faulty.json")
            << R"({ "name": "Faulty", "components": [ { "type": "Probe", "fields": { "target": "Gone" } } ] })";
    }
};

class CoreLoaderProblem : public testing::TestWithParam<BadScene> {};

TEST_P(CoreLoaderProblem, IsReportedWithFileAndJsonPath) {
    const BadScene& c = GetParam();
    BadContent content(c.document);
    TestWorld w({}, {}, content.dir.path());
    // Index 0 is the scene "Bad", the only entry in the list. Exactly one problem is required, so
    // a mistake that is also reported a second time elsewhere fails the row.
    auto problems = w->validateScene(0);
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "none" : problems[0].text());
    const auto& p = problems[0];
    // A fault inside a template is reported against the template's own file, with a path that
    // starts at the template's root. That is why the "Faulty" row expects /components/0 and not
    // /objects/0/components/0.
    fs::path want = std::string(c.file) == "scene"
                        ? content.dir.path() / "scenes" / "Bad.json"
                        : content.dir.path() / "templates" / (std::string(c.file) + ".json");
    EXPECT_EQ(fs::path(p.file), want);
    EXPECT_EQ(p.path, c.path);
    EXPECT_NE(p.message.find(c.message), std::string::npos) << p.text();
    // And the scene is refused, with the problem in the log.
    w.clear();
    // Validation only reports; the load itself must refuse the scene as well. No scene was loaded
    // before, so the index has to stay at -1.
    EXPECT_FALSE(w->loadSceneNow(0));
    EXPECT_EQ(w->sceneIndex(), -1);
    auto logs = w.records("log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0]["text"].get<std::string>().find(c.path), std::string::npos);
    EXPECT_TRUE(w.records("cb").empty()) << "no callback of a refused scene runs";
}

// The pieces are joined as adjacent string literals, so the argument must itself be a literal. The
// first object in it is at /objects/0.
#define OBJ(body) R"({ "objects": [ )" body R"( ] })"
// Makes one object "A" with a single Probe, which puts its fields at
// /objects/0/components/0/fields. More objects can follow by adding a literal that starts with a
// comma, as the "Plain" and "Twin" rows do.
#define PROBE(fields) \
    R"({ "name": "A", "components": [ { "type": "Probe", "fields": )" fields R"( } ] })"

// Each row breaks one rule, so that one problem is the right count. IntTooBig uses 3000000000,
// above the 32-bit limit of 2147483647. A repeated id is reported at its second use,
// /objects/1/id, and a bad override at its place in the scene, not in the template. The last
// argument turns the row's name into the test's name, so names must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Core, CoreLoaderProblem,
    testing::Values(
        BadScene{"UnknownTopKey", R"({ "objects": [], "lights": 1 })", "scene", "/lights",
                 "unknown key 'lights'"},
        BadScene{"UnknownObjectKey", OBJ(R"({ "name": "A", "colour": 1 })"), "scene",
                 "/objects/0/colour", "unknown key 'colour'"},
        BadScene{"UnknownComponentKey",
                 OBJ(R"({ "name": "A", "components": [ { "type": "Probe", "field": {} } ] })"),
                 "scene", "/objects/0/components/0/field", "unknown key 'field'"},
        BadScene{"UnknownType", OBJ(R"({ "name": "A", "components": [ { "type": "Nope" } ] })"),
                 "scene", "/objects/0/components/0/type", "unknown component type 'Nope'"},
        BadScene{"UnknownField", OBJ(PROBE(R"({ "speeed": 1 })")), "scene",
                 "/objects/0/components/0/fields/speeed", "Probe has no field 'speeed'"},
        BadScene{"IntAsString", OBJ(PROBE(R"({ "count": "3" })")), "scene",
                 "/objects/0/components/0/fields/count", "expected int, found string"},
        BadScene{"IntAsDecimal", OBJ(PROBE(R"({ "count": 2.5 })")), "scene",
                 "/objects/0/components/0/fields/count", "expected int"},
        BadScene{"IntTooBig", OBJ(PROBE(R"({ "count": 3000000000 })")), "scene",
                 "/objects/0/components/0/fields/count", "32-bit int"},
        BadScene{"FloatAsBool", OBJ(PROBE(R"({ "speed": true })")), "scene",
                 "/objects/0/components/0/fields/speed", "expected float, found boolean"},
        BadScene{"ShortVector", OBJ(PROBE(R"({ "offset": [1, 2] })")), "scene",
                 "/objects/0/components/0/fields/offset", "expected vec3"},
        BadScene{"StaticAsNumber", OBJ(PROBE(R"({ "shared": "x" })")), "scene",
                 "/objects/0/components/0/fields/shared", "expected int"},
        BadScene{"ReferenceAsNumber", OBJ(PROBE(R"({ "target": 5 })")), "scene",
                 "/objects/0/components/0/fields/target", "expected object reference"},
        BadScene{"ArrayEntry", OBJ(PROBE(R"({ "items": ["A", 3] })")), "scene",
                 "/objects/0/components/0/fields/items/1", "expected object reference"},
        BadScene{"Dangling", OBJ(PROBE(R"({ "target": "Nowhere" })")), "scene",
                 "/objects/0/components/0/fields/target", "no object with id or name 'Nowhere'"},
        BadScene{"NoSuchComponent", OBJ(PROBE(R"({ "peer": "Plain" })") R"(, { "name": "Plain" })"),
                 "scene", "/objects/0/components/0/fields/peer", "object 'Plain' has no Probe"},
        BadScene{"DuplicateId", OBJ(R"({ "name": "A", "id": "x" }, { "name": "B", "id": "x" })"),
                 "scene", "/objects/1/id", "id 'x' is used twice"},
        BadScene{
            "AmbiguousName",
            OBJ(PROBE(R"({ "target": "Twin" })") R"(, { "name": "Twin" }, { "name": "Twin" })"),
            "scene", "/objects/0/components/0/fields/target", "'Twin' names several objects"},
        BadScene{"BadPosition", OBJ(R"({ "name": "A", "position": [1, "a", 3] })"), "scene",
                 "/objects/0/position", "expected [x, y, z]"},
        BadScene{"ActiveAsNumber", OBJ(R"({ "name": "A", "active": 1 })"), "scene",
                 "/objects/0/active", "expected true or false"},
        BadScene{"EnabledAsString",
                 OBJ(R"({ "name": "A", "components": [ { "type": "Probe", "enabled": "no" } ] })"),
                 "scene", "/objects/0/components/0/enabled", "expected true or false"},
        BadScene{"NoName", OBJ(R"({ "children": [] })"), "scene", "/objects/0/name",
                 "needs a name"},
        BadScene{"ChildProblem",
                 OBJ(R"({ "name": "A", "children": [ { "name": "B", "tag": 4 } ] })"), "scene",
                 "/objects/0/children/0/tag", "expected a string"},
        BadScene{"NotJson", R"({ "objects": [ )", "scene", "", "not valid JSON"},
        BadScene{"UnknownTemplate", OBJ(R"({ "template": "Nope", "name": "X" })"), "scene",
                 "/objects/0/template", "no template 'Nope'"},
        BadScene{"OverrideUnknownField",
                 OBJ(R"({ "template": "Turret", "fields": { "Probe": { "cout": 1 } } })"), "scene",
                 "/objects/0/fields/Probe/cout", "Probe has no field 'cout'"},
        BadScene{"OverrideMissingComponent",
                 OBJ(R"({ "template": "Battery", "fields": { "Nope": { "count": 1 } } })"), "scene",
                 "/objects/0/fields/Nope", "the template's root has no Nope"},
        BadScene{"InsideTemplate", OBJ(R"({ "template": "Faulty", "name": "F" })"), "Faulty",
                 "/components/0/fields/target", "no object with id or name 'Gone'"}),
    [](const testing::TestParamInfo<BadScene>& test) { return std::string(test.param.name); });

// A scene has to be checked before the running one is touched. The records are cleared after the
// first frame, so everything read below was caused by the refused load or by the one frame after
// it.
TEST(CoreLoader, ARefusedSceneLeavesTheCurrentSceneRunning) {
    TestWorld w;
    ASSERT_TRUE(w.load("Lifecycle"));
    w.frames(1);
    w.clear();
    EXPECT_FALSE(w.load("Broken"));
    EXPECT_EQ(w->sceneName(), "Lifecycle");
    // Switching scenes would leave a "scene" record; its absence shows that no switch was begun.
    EXPECT_TRUE(w.records("scene").empty());
    auto logs = w.records("log");
    ASSERT_EQ(logs.size(), 1u);
    std::string text = logs[0]["text"];
    EXPECT_NE(text.find("Broken"), std::string::npos) << text;
    EXPECT_NE(text.find("/objects/0/components/0/fields/target"), std::string::npos) << text;
    EXPECT_FALSE(w->find("Ghost").alive()) << "nothing of the refused scene is left behind";
    // One more frame shows that the old scene's scripts still run, each once. Together with the
    // missing onDisable records, this means they were not torn down and rebuilt.
    w.frames(1);
    EXPECT_EQ(w.callbacks("update"),
              (std::vector<std::string>{"A.update", "C.update", "F.update"}));
    EXPECT_TRUE(w.callbacks("onDisable").empty());
}

// Scene names, like template names, are plain names inside the content folder: a listed name
// that climbs out of it is a problem of the list, and nothing outside is read.
TEST(CoreLoader, SceneNamesCannotReachOutsideTheContentFolder) {
    coretest::TempDir dir;
    // The content folder sits one level down inside "a" so that the climbing name has a real
    // target: from content/scenes, "../../outside" leads to a/outside.json.
    fs::path content = dir.path() / "a" / "content";
    fs::create_directories(content / "scenes");
    std::ofstream(content / "scenes.json")
        << R"({ "scenes": ["Inside", "../../outside", "sub/Inside"] })";
    std::ofstream(content / "scenes" / "Inside.json") << R"({ "objects": [ { "name": "In" } ] })";
    // The file outside exists and is a valid scene, as is the one in the subfolder. A refusal can
    // then come only from the name, not from a missing or broken file.
    std::ofstream(dir.path() / "a" / "outside.json") << R"({ "objects": [ { "name": "Out" } ] })";
    fs::create_directories(content / "scenes" / "sub");
    std::ofstream(content / "scenes" / "sub" / "Inside.json")
        << R"({ "objects": [ { "name": "Sub" } ] })";
    engine::Content probe(content);
    auto problems = probe.loadSceneList();
    // The list is not rejected as a whole: each bad entry gets its own problem, at its own index,
    // and "Inside" gets none.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].path, "/scenes/1");
    EXPECT_NE(problems[0].message.find("not a scene name"), std::string::npos)
        << problems[0].text();
    EXPECT_EQ(problems[1].path, "/scenes/2");
    // A refused name cannot be looked up, and its index yields an empty path, so neither route
    // leads to a file.
    EXPECT_EQ(probe.indexOf("../../outside"), -1);
    EXPECT_EQ(probe.sceneFile(1), fs::path());

    // The same folder is now used through a world, trying loads by index and by name as well as
    // validation. The objects "Out" and "Sub" would be found if either file had been read.
    TestWorld w({}, {}, content);
    EXPECT_FALSE(w->loadSceneNow(1));
    EXPECT_FALSE(w->find("Out").alive());
    EXPECT_FALSE(w->loadSceneNow(2));
    EXPECT_FALSE(w->find("Sub").alive());
    // The request is returned already failed, without a frame having to run first.
    EXPECT_TRUE(w->loadSceneAsync("../../outside")->failed());
    EXPECT_FALSE(w->validateScene(1).empty());
    // The bad entries do not spoil the good one: index 0 still loads from the same list.
    ASSERT_TRUE(w->loadSceneNow(0));
    EXPECT_TRUE(w->find("In").alive());
}

// Covers plain values, object and component references, arrays, and the object's own settings such
// as tag, rotation and active state.
TEST(CoreLoader, FieldsAreFilledByNameWithTheirTypes) {
    TestWorld w;
    ASSERT_TRUE(w.load("Automation"));
    auto menu = w.probe("menu");
    EXPECT_EQ(menu->count, 3);
    EXPECT_EQ(menu->offset, glm::vec3(1, 2, 3));
    EXPECT_FALSE(menu->frames);
    EXPECT_EQ(menu->target, w.object("Play"));
    // The size is asserted, not just expected, because the next line would index past the end of a
    // shorter list.
    ASSERT_EQ(menu->items.size(), 2);
    EXPECT_EQ(menu->items[1], w.object("Quit Button"));
    EXPECT_EQ(menu->peer.get(), w.probe("hud").get());
    // There is no tolerance here: the angles have to read back as exactly (0, 90, 0).
    EXPECT_EQ(w.object("Play").localEulerAngles(), glm::vec3(0, 90, 0));
    EXPECT_FALSE(w.object("Hidden").activeSelf());
    EXPECT_EQ(w.object("Hud").tag(), "Ui");
    // The position tells which object was chosen: the active twin is the one at (5, 0, 0).
    EXPECT_EQ(w->find("Twin"), w.object("Twin"));
    EXPECT_EQ(w.object("Twin").position(), glm::vec3(5, 0, 0)) << "the active twin";
    EXPECT_FALSE(w.probe("idle")->enabled());
}

// The Muzzle's probe under a turret copy.
engine::Ref<Probe> muzzleOf(Object turret) {
    // Goes by child order, turret to barrel to muzzle, because the copies use the same names and a
    // search by name could land in another copy. Reordering the template's children would break
    // this.
    return turret.child(0).child(0).get<Probe>();
}

// Compares object identity and not names, since a reference into another turret's barrel would
// have the same name. The target and the first item must be this turret's barrel, and the second
// item the barrel's first child.
void expectOwnReferences(Object turret) {
    auto probe = turret.get<Probe>();
    // A failed assertion leaves only this helper, not the calling test, so the turret's name is
    // added to show which copy was at fault.
    ASSERT_TRUE(probe.alive()) << turret.name();
    Object barrel = turret.child(0);
    EXPECT_EQ(probe->target, barrel) << turret.name();
    ASSERT_EQ(probe->items.size(), 2);
    EXPECT_EQ(probe->items[0], barrel);
    EXPECT_EQ(probe->items[1], barrel.child(0));
}

TEST(CoreLoader, TemplateCopiesInASceneGetTheirOwnObjectsAndReferences) {
    TestWorld w;
    ASSERT_TRUE(w.load("Templates"));
    Object a = w.object("Turret A"), b = w.object("Turret B");
    expectOwnReferences(a);
    expectOwnReferences(b);
    // The two copies must not share a barrel; without this, both could pass the checks above with
    // one common object.
    EXPECT_NE(a.child(0), b.child(0));
    EXPECT_EQ(a.get<Probe>()->peer.get(), muzzleOf(a).get());
    EXPECT_EQ(a.position(), glm::vec3(10, 0, 0));
    // The muzzle moves with its root: the root is at (10, 0, 0) and the muzzle at (10, 1, 2), so
    // it lies (0, 1, 2) away from it.
    EXPECT_EQ(a.child(0).child(0).position(), glm::vec3(10, 1, 2));
    // The scene's overrides on the copy, and a reference into it from outside.
    EXPECT_EQ(a.get<Probe>()->count, 1);
    // Only this copy is overridden. Turret A still has 1, so the override must be written to the
    // copy and not to the shared template.
    EXPECT_EQ(b.get<Probe>()->count, 7);
    // Here the scene replaces the peer, which in Turret A still points to its own muzzle. The
    // target and items were not overridden and were already checked to stay inside the copy.
    EXPECT_EQ(b.get<Probe>()->peer.get(), w.probe("Scenery").get());
    EXPECT_EQ(w.probe("Scenery")->target, b.child(0));
    // Copies nested inside a template.
    Object battery = w.object("Battery");
    // These two turrets are copies made by the Battery template, so references have to be kept
    // apart at two levels.
    Object left = w.object("Left"), right = w.object("Right");
    expectOwnReferences(left);
    expectOwnReferences(right);
    EXPECT_EQ(left.parent(), battery);
    // The outer template's references reach into the nested copies: to the barrel of the left
    // turret and to the root of the right one.
    EXPECT_EQ(battery.get<Probe>()->target, left.child(0));
    EXPECT_EQ(battery.get<Probe>()->items[1], right);
}

TEST(CoreLoader, ACopyMadeAtRunTimeIsCreatedAndEnabledInsideTheCall) {
    TestWorld w;
    ASSERT_TRUE(w.load("Templates"));
    // The frame lets the scene's own scripts get past their start, and the clearing drops those
    // records. The callback lists below then hold only what the new copies cause.
    w.frames(1);
    w.clear();
    Object parent = w.object("Scenery");
    Object copy = w->instantiate(engine::Template{"Turret"}, {0, 0, 30},
                                 engine::eulerToQuat({0, 90, 0}), parent);
    // Read before any frame is run, so these callbacks must happen inside instantiate(). The root
    // is both awakened and enabled before the muzzle below it is awakened, and no start appears
    // yet.
    EXPECT_EQ(w.callbacks(), (std::vector<std::string>{"Turret.awake", "Turret.onEnable",
                                                       "Muzzle.awake", "Muzzle.onEnable"}));
    EXPECT_EQ(copy.parent(), parent);
    EXPECT_EQ(copy.position(), glm::vec3(0, 0, 30));
    expectOwnReferences(copy);
    // An older copy is checked again, because making a new one must not redirect references that
    // already exist.
    expectOwnReferences(w.object("Turret A"));
    EXPECT_NE(copy.child(0), w.object("Turret A").child(0));
    // Position, rotation and parent can be left out; the references still have to point inside the
    // copy.
    Object second = w->instantiate(engine::Template{"Turret"});
    expectOwnReferences(second);
    EXPECT_NE(second.child(0), copy.child(0));
    w.frames(1);
    // The start callbacks wait for the next frame. Both copies get theirs there, once each, with
    // the turret before its muzzle.
    EXPECT_EQ(w.callbacks("start"), (std::vector<std::string>{"Turret.start", "Muzzle.start",
                                                              "Turret.start", "Muzzle.start"}));
    // At run time an unknown template is thrown as a script error, whereas a scene file naming one
    // gets a listed problem.
    EXPECT_THROW(w->instantiate(engine::Template{"Nope"}), engine::ScriptError);
}

}  // namespace
