/*
 * Reads JSON content from one root folder: the list of scenes, and templates on demand.
 * loadSceneList fills sceneNames_, which indexOf and sceneFile then search, so it has to run
 * before them. Templates are parsed at first use and kept in templates_, failures included.
 * Mistakes in the data are handed back as ContentProblem entries.
 */
#include <fmt/format.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/scenes.h"

namespace engine {

// Scene and template names are plain identifiers, so neither the scene list nor a scene can
// point outside the content folder.
static bool plainName(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    // The cast is needed because isalnum is undefined for a negative char, which a byte of
    // non-ASCII text can be. Dots and slashes fail the test, so "../x" is refused.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' '))
            return false;
    return true;
}

// A nullopt comes with exactly one added problem, so callers pass the list on without a message of
// their own. A file holding just null is a success: the optional then holds a JSON null.
std::optional<nlohmann::json> Content::readJson(const std::filesystem::path& file,
                                                std::vector<ContentProblem>& problems) {
    std::ifstream in(file);
    if (!in) {
        problems.push_back({file.string(), "", "cannot be read"});
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        return nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::exception& e) {
        // Syntax errors, and numbers the parser cannot hold (1e3000 overflows a double).
        problems.push_back({file.string(), "", fmt::format("not valid JSON ({})", e.what())});
        return std::nullopt;
    }
}

std::vector<ContentProblem> Content::loadSceneList() {
    std::vector<ContentProblem> problems;
    sceneNames_.clear();
    auto file = root_ / "scenes.json";
    auto doc = readJson(file, problems);
    if (!doc) return problems;
    auto it = doc->find("scenes");
    if (!doc->is_object() || it == doc->end() || !it->is_array()) {
        problems.push_back({file.string(), "/scenes", "expected an array of scene names"});
        return problems;
    }
    for (size_t i = 0; i < it->size(); ++i) {
        const auto& n = (*it)[i];
        if (!n.is_string()) {
            problems.push_back(
                {file.string(), fmt::format("/scenes/{}", i), "expected a scene name"});
            // A rejected entry still takes up its slot, so positions match the file: if entry 1 is
            // bad, entry 2 stays scene 2.
            sceneNames_.push_back("");
            continue;
        }
        if (!plainName(n.get<std::string>())) {
            problems.push_back({file.string(), fmt::format("/scenes/{}", i),
                                "not a scene name (letters, digits, '_', '-' and spaces)"});
            sceneNames_.push_back("");
            continue;
        }
        sceneNames_.push_back(n.get<std::string>());
    }
    return problems;
}

int Content::indexOf(std::string_view name) const {
    if (!plainName(name)) return -1;
    for (size_t i = 0; i < sceneNames_.size(); ++i)
        if (sceneNames_[i] == name) return static_cast<int>(i);
    return -1;
}

std::filesystem::path Content::sceneFile(int index) const {
    if (index < 0 || index >= static_cast<int>(sceneNames_.size())) return {};
    if (!plainName(sceneNames_[static_cast<size_t>(index)])) return {};
    return root_ / "scenes" / (sceneNames_[static_cast<size_t>(index)] + ".json");
}

std::filesystem::path Content::templateFile(const std::string& name) const {
    return root_ / "templates" / (name + ".json");
}

bool Content::templateExists(const std::string& name) const {
    return plainName(name) && std::filesystem::is_regular_file(templateFile(name));
}

// The result points into the cache. The loader goes on reading it while nested templates are
// loaded through this same method, so adding an entry must not move those already there.
const nlohmann::json* Content::templateDocument(const std::string& name,
                                                std::vector<ContentProblem>* problems) {
    auto it = templates_.find(name);
    if (it == templates_.end()) {
        std::vector<ContentProblem> local;
        std::optional<nlohmann::json> doc;
        if (!plainName(name))
            local.push_back({templateFile(name).string(), "", "not a template name"});
        else if (!std::filesystem::is_regular_file(templateFile(name)))
            local.push_back({templateFile(name).string(), "", "no such template"});
        else
            doc = readJson(templateFile(name), local);
        if (problems) problems->insert(problems->end(), local.begin(), local.end());
        // A failure is stored as nullopt, so the file is not tried again while the entry lasts.
        it = templates_.emplace(name, std::move(doc)).first;
        if (!it->second) return nullptr;
    }
    // Reached for a cached failure: the detailed message went out at first use, and later callers
    // get this short one.
    if (!it->second && problems)
        problems->push_back({templateFile(name).string(), "", "cannot be read"});
    return it->second ? &*it->second : nullptr;
}

}  // namespace engine
