// The scene list, scene files and templates.
//
// content/scenes.json lists the scenes by index; each is content/scenes/<Name>.json.
// Templates (reusable object trees) are content/templates/<Name>.json. A scene file:
//
//   { "objects": [ { "name": "RoadCanvas", "id": "hud", "tag": "Untagged", "active": true,
//                    "position": [0,0,0], "rotation": [0,0,0], "scale": [1,1,1],
//                    "components": [ { "type": "Uicontrol", "enabled": true,
//                                      "fields": { "Coins": "coinText" } } ],
//                    "children": [ ... ] },
//                  { "template": "Coin", "name": "Coin 1", "position": [4,1,0] } ] }
//
// An object or component field refers to another object by its "id", or by its name when
// no object has that id and exactly one has that name. A component field takes the first
// component of its type on the object referred to. Unknown keys, field and operation
// names, values of the wrong type and dangling references are load errors naming the
// file and the JSON path; nothing is silently dropped.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/assets.h"

namespace engine {

// A background load of a scene by name. Progress moves over frames and holds at 0.9 while
// activation is not allowed; once allowed, the scene switches at the end of that frame.
class AsyncLoad {
  public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowSceneActivation = true;
    int sceneIndex() const { return index_; }
    bool failed() const { return failed_; }

  private:
    friend class World;
    int index_ = -1;
    float progress_ = 0;
    bool done_ = false;
    bool failed_ = false;
    int stage_ = 0;
    std::shared_ptr<const nlohmann::json> document;
};

struct ContentProblem {
    std::string file;
    std::string path;
    std::string message;
    std::string text() const { return file + ": " + (path.empty() ? "/" : path) + ": " + message; }
};

// Parsed content: the scene list, scene documents and templates, read from a folder.
class Content {
  public:
    explicit Content(std::filesystem::path root) : root_(std::move(root)) {}
    const std::filesystem::path& root() const { return root_; }

    // Reads content/scenes.json; problems are returned, not thrown.
    std::vector<ContentProblem> loadSceneList();
    const std::vector<std::string>& sceneNames() const { return sceneNames_; }
    int indexOf(std::string_view name) const;  // -1 when not in the list
    std::filesystem::path sceneFile(int index) const;

    // Parses a JSON file; nullopt and a problem when it cannot be read or parsed.
    static std::optional<nlohmann::json> readJson(const std::filesystem::path& file,
                                                  std::vector<ContentProblem>& problems);
    // Templates are read once and kept.
    const nlohmann::json* templateDocument(const std::string& name,
                                           std::vector<ContentProblem>* problems = nullptr);
    bool templateExists(const std::string& name) const;
    std::filesystem::path templateFile(const std::string& name) const;

  private:
    std::filesystem::path root_;
    std::vector<std::string> sceneNames_;
    std::map<std::string, std::optional<nlohmann::json>, std::less<>> templates_;
};

}  // namespace engine
