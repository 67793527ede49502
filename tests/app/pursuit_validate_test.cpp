// `pursuit --validate` on the shipped content with one edit each: content that would break
// play (a briefing that cannot close, an empty per-level table, a route with no waypoints, a
// thief without its health bar or stop volume, a missile faster than any frame can follow, a
// landing pad on a fail zone) is refused with the file, the object and what it needs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "support/core_world.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Outcome of one validator run. The default status of -1 matches neither the 0 nor the 2 the tests
// expect, so a run that could not be started fails the check instead of passing for an answer.
struct Validated {
    int status = -1;
    std::string out;
};

Validated validate(const fs::path& content) {
    // PURSUIT_BINARY is a string literal joined to its neighbours at compile time. The variable is
    // set for this one command, 2>&1 brings problem lines from either stream into the pipe, and
    // the empty stdin keeps the program from waiting on a terminal.
    std::string command =
        "PURSUIT_CONTENT='" + content.string() + "' " PURSUIT_BINARY " --validate 2>&1 </dev/null";
    Validated v;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return v;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) v.out.append(buffer, n);
    // Called after the pipe has been read to its end, so the program can't be cut off while still
    // writing. The result is a wait status, not an exit code: WEXITSTATUS takes the code out of
    // it, and an abnormal end becomes -1.
    int raw = pclose(pipe);
    v.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return v;
}

// A missing or malformed file makes parse throw, which fails the calling test.
json readJson(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in);
}

// Every object node of a document, depth first, until `visit` says it is done.
bool eachNode(json& node, const std::function<bool(json&)>& visit) {
    if (node.is_object()) {
        // A node without a name is not offered to visit, but its lists are still searched, so a
        // nameless document root is passed through. Nodes go by reference, so what visit changes
        // is changed in the document itself.
        if (node.contains("name") && visit(node)) return true;
        for (const char* key : {"objects", "children"})
            if (node.contains(key))
                for (json& child : node[key])
                    if (eachNode(child, visit)) return true;
    }
    return false;
}

// Sets `field` of the first `type` component that names it (or, `named` false, the first of
// them at all), on an object or in a template copy's overrides.
std::function<bool(json&)> setField(std::string type, std::string field, json value,
                                    bool named = true) {
    // Captures by copy because the returned edit is stored in an EditCase and runs long after
    // setField has returned. The inner lambda may capture by reference, as it is used only during
    // the call.
    return [=](json& doc) {
        return eachNode(doc, [&](json& node) {
            if (node.contains("components"))
                for (json& c : node["components"])
                    if (c["type"] == type &&
                        (!named || (c.contains("fields") && c["fields"].contains(field)))) {
                        // Assigning null keeps the key with a null value; it does not remove the
                        // field. With `named` false, indexing creates the field, and "fields" too,
                        // when the component has none.
                        c["fields"][field] = value;
                        return true;
                    }
            // Overrides are keyed by component type and then by field, unlike the component list
            // above. Only an override already present is replaced, whatever `named` says.
            if (node.contains("fields") && node["fields"].contains(type) &&
                node["fields"][type].contains(field)) {
                node["fields"][type][field] = value;
                return true;
            }
            return false;
        });
    };
}

// Removes the first component of that type from the first object of that name that has one.
// Objects of the same name without it are passed over, and false comes back if none match.
std::function<bool(json&)> dropComponent(std::string object, std::string type) {
    return [=](json& doc) {
        return eachNode(doc, [&](json& node) {
            if (node["name"] != object || !node.contains("components")) return false;
            json& list = node["components"];
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i]["type"] == type) {
                    // Erasing shifts the later entries down, so the loop must not go on with its
                    // index; returning at once ensures that.
                    list.erase(i);
                    return true;
                }
            return false;
        });
    };
}

// Moves only the first object of that name in depth-first order. A braced list of three numbers
// such as {-384, 12, -52} arrives as a JSON array, and it is written whether or not the object had
// a position.
std::function<bool(json&)> moveObject(std::string object, json position) {
    return [=](json& doc) {
        return eachNode(doc, [&](json& node) {
            if (node["name"] != object) return false;
            node["position"] = position;
            return true;
        });
    };
}

struct EditCase {
    // Becomes the test's name, so it must be unique and made only of letters, digits and
    // underscores.
    const char* what;
    const char* file;  // under content/
    std::function<bool(json&)> edit;
    const char* refused;  // part of the problem line
};

class ContentEdit : public testing::TestWithParam<EditCase> {};

TEST_P(ContentEdit, IsRefusedByTheValidator) {
    const EditCase& c = GetParam();
    coretest::TempDir dir;
    fs::path content = dir.path() / "content";
    // Each case edits its own copy, so the shipped content stays as it is and the cases can't
    // affect one another.
    fs::copy(PURSUIT_CONTENT_DIR, content, fs::copy_options::recursive);
    json doc = readJson(content / c.file);
    // Without this stop, an edit that no longer matches would leave valid content, and the test
    // would blame the validator for accepting it.
    ASSERT_TRUE(c.edit(doc)) << "the edit found nothing to change in " << c.file;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the validator opens it.
    std::ofstream(content / c.file) << doc.dump();
    Validated v = validate(content);
    // Both checks are needed: the status shows that the content was refused, the text that it was
    // refused for this edit and not for something else.
    EXPECT_EQ(v.status, 2) << v.out.substr(0, 2000);
    EXPECT_NE(v.out.find(c.refused), std::string::npos) << v.out.substr(0, 2000);
}

// Null clears a single value or reference, while the empty array below keeps a table but leaves it
// without entries.
const json kNone = nullptr;
const json kEmpty = json::array();

// Values are picked to reach the intended check. The negative goals fill 20 entries, the number
// the table needs, so the complaint is about entry 0 being -5 and not about the length. The letter
// pause passes `named` false, so it is set even if the first typingTxt leaves it out. The
// missile's 3.4e38 still fits in a float, whose largest value is about 3.4028e38, so it has to be
// refused by range and not as infinity.
INSTANTIATE_TEST_SUITE_P(
    Play, ContentEdit,
    testing::Values(
        EditCase{"ChaseBriefingWithoutOk", "scenes/City.json",
                 setField("typingTxt", "okBtn_mode3", kNone),
                 "/BriefingText: typingTxt needs okBtn or okBtn_mode3"},
        EditCase{"NoThiefGoals", "scenes/City.json",
                 setField("GameControl", "chasedestroy", kEmpty),
                 "GameControl chasedestroy has 0 entries, needs 20"},
        EditCase{"NoThiefCars", "scenes/City.json", setField("GameControl", "theif_cars", kEmpty),
                 "GameControl theif_cars is empty"},
        EditCase{"NoDestroyGoals", "scenes/City.json",
                 setField("GameControl", "cardestroy", kEmpty),
                 "GameControl cardestroy has 0 entries, needs 20"},
        EditCase{"NoHelicopters", "scenes/City.json",
                 setField("GameControl", "helicontroller", kEmpty),
                 "GameControl helicontroller is empty"},
        EditCase{"ANegativeGoal", "scenes/City.json",
                 setField("GameControl", "cardestroy", json(std::vector<int>(20, -5))),
                 "GameControl cardestroy[0] is -5, outside 0 to 1000"},
        EditCase{"RouteWithoutWaypoints", "scenes/City.json",
                 setField("FlyingAi", "WayPoints", kNone), "FlyingAi needs WayPoints"},
        EditCase{"NegativeLetterPause", "scenes/City.json",
                 setField("typingTxt", "letterPause", -1, false),
                 "typingTxt letterPause is -1, outside 0 to 5"},
        EditCase{"PadOnABuildingSite", "scenes/City.json", moveObject("Picking", {-384, 12, -52}),
                 "/Picking: landing zone meets the fail zone /City/Blocks/Block_1_4/SiteZone"},
        EditCase{"ThiefWithoutHealthBar", "templates/ThiefCar0.json",
                 setField("enemyHit", "health_bar", kNone), "enemyHit needs health_bar"},
        EditCase{"StopSensorWithoutItsVolume", "templates/ThiefCar0.json",
                 dropComponent("StopSensor", "BoxCollider"),
                 "/StopSensor: carStop needs the stop volume (a box collider) on its object"},
        EditCase{"ThiefFasterThanAnyFrame", "templates/ThiefCar3.json",
                 setField("FlyingAi", "MoveSpeed", 1e9), "FlyingAi MoveSpeed is 1000000000"},
        EditCase{"MissileAtTheTopOfAFloat", "templates/Missile.json",
                 setField("movetowardEnemy", "speed", 3.4e38),
                 "Missile.json: /Missile: movetowardEnemy speed is 3.4e+38, outside 0 to 1000"}),
    [](const testing::TestParamInfo<EditCase>& p) { return std::string(p.param.what); });

// The baseline for the cases above: they start from this same content, so with this test passing,
// a refusal there comes from the edit.
TEST(ContentEdit, TheShippedContentIsValid) {
    Validated v = validate(PURSUIT_CONTENT_DIR);
    EXPECT_EQ(v.status, 0) << v.out.substr(0, 2000);
    EXPECT_NE(v.out.find("content is valid"), std::string::npos) << v.out;
}

}  // namespace
