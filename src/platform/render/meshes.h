// The primitive shapes as flat-shaded triangle lists: each triangle has its own three
// vertices carrying the face normal, so faces read as facets in the sun.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "platform/render.h"

namespace engine::render {

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
};

// Triangles wound counter-clockwise about their outward normal (right-hand rule). The coarse
// version (for things far away and for shadows) has fewer sides where a shape is round.
std::vector<MeshVertex> buildShape(Shape shape, bool coarse = false);
bool hasCoarseVersion(Shape shape);

// The same triangles with corners that share a position and a normal merged, so each
// face's vertices are shaded once.
struct IndexedMesh {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};
IndexedMesh indexed(const std::vector<MeshVertex>& triangles);
// Radius of a sphere around the origin that holds the unit shape.
float boundingRadius(Shape shape);

}  // namespace engine::render
