// Private to the engine core: building scene and template object trees from JSON.
// A build creates its objects staged (outside the scene, no callbacks); committing it
// puts them in the scene and runs creation and enable callbacks; discarding frees them.
#pragma once

#include <vector>

#include "platform/world.h"

namespace engine {

struct SceneBuild {
    std::vector<ObjectId> roots;
};

SceneBuild buildScene(World& world, const nlohmann::json& doc, const std::string& file,
                      std::vector<ContentProblem>& problems);
SceneBuild buildTemplate(World& world, const std::string& name,
                         std::vector<ContentProblem>& problems);
void discardBuild(World& world, SceneBuild& build);
void commitBuild(World& world, SceneBuild& build);
Object commitTemplate(World& world, SceneBuild& build, Object parent,
                      const glm::vec3* position = nullptr, const glm::quat* rotation = nullptr);

}  // namespace engine
