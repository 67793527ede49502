/*
 * Generates the unit shapes as lists of triangles, each centred on the origin and at most one unit
 * across on each axis. buildShape() picks a generator, which describes its faces to a Builder; the
 * Builder works out each normal and fixes the winding, so the generators may give corners in
 * either direction as long as they name a point on the inner side. indexed() then turns such a
 * list into shared vertices and indices, and boundingRadius() gives a matching sphere for the same
 * shapes.
 */
#include "platform/render/meshes.h"

#include <array>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <map>

namespace engine::render {

namespace {

struct Builder {
    std::vector<MeshVertex> out;

    // One triangle facing away from `inside` (a point on the inner side of the face).
    void tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 inside) {
        glm::vec3 n = glm::cross(b - a, c - a);
        float len = glm::length(n);
        // The length is twice the triangle's area; a collapsed triangle has no usable normal and
        // is dropped.
        if (len < 1e-9f) return;
        n /= len;
        // The normal should point from the inner point towards the face's centre. If it does not,
        // swapping two corners reverses the winding so that it agrees with the flipped normal.
        if (glm::dot(n, (a + b + c) / 3.0f - inside) < 0.0f) {
            std::swap(b, c);
            n = -n;
        }
        out.push_back({a, n});
        out.push_back({b, n});
        out.push_back({c, n});
    }
    // Both halves of a flat quad carry one normal, so its corners can be shared.
    void quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 inside) {
        // Crossing the diagonals gives the normal of a flat quad whose corners are listed in order
        // around its edge.
        glm::vec3 n = glm::cross(c - a, d - b);
        float len = glm::length(n);
        if (len < 1e-9f) return;
        n /= len;
        if (glm::dot(n, (a + b + c + d) / 4.0f - inside) < 0.0f) {
            // Swapping b and d reverses the winding and keeps a-c as the diagonal along which the
            // quad is cut.
            std::swap(b, d);
            n = -n;
        }
        for (glm::vec3 p : {a, b, c, a, c, d}) out.push_back({p, n});
    }
};

glm::vec3 circle(int i, int n, float radius, float y) {
    float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(n);
    return {std::cos(a) * radius, y, std::sin(a) * radius};
}

void box(Builder& b) {
    const glm::vec3 o(0.0f);
    // For each axis, n reaches the face's centre and u and v span it along the other two axes,
    // giving six quads or 36 vertices, which indexed() reduces to 24.
    for (int axis = 0; axis < 3; ++axis) {
        for (float s : {-0.5f, 0.5f}) {
            glm::vec3 n(0.0f), u(0.0f), v(0.0f);
            n[axis] = s;
            u[(axis + 1) % 3] = 0.5f;
            v[(axis + 2) % 3] = 0.5f;
            b.quad(n - u - v, n + u - v, n + u + v, n - u + v, o);
        }
    }
}

// Twelve sides near: round enough for wheels and trunks, few enough for a street of them.
void cylinder(Builder& b, int n) {
    for (int i = 0; i < n; ++i) {
        glm::vec3 a0 = circle(i, n, 0.5f, -0.5f), a1 = circle(i + 1, n, 0.5f, -0.5f);
        glm::vec3 t0 = circle(i, n, 0.5f, 0.5f), t1 = circle(i + 1, n, 0.5f, 0.5f);
        b.quad(a0, a1, t1, t0, {0, 0, 0});
        b.tri({0, 0.5f, 0}, t0, t1, {0, 0, 0});
        b.tri({0, -0.5f, 0}, a0, a1, {0, 0, 0});
    }
}

void cone(Builder& b, int n) {
    const glm::vec3 tip(0, 0.5f, 0), base(0, -0.5f, 0);
    for (int i = 0; i < n; ++i) {
        glm::vec3 a0 = circle(i, n, 0.5f, -0.5f), a1 = circle(i + 1, n, 0.5f, -0.5f);
        b.tri(a0, a1, tip, {0, -0.2f, 0});
        b.tri(base, a0, a1, {0, 0, 0});
    }
}

void sphere(Builder& b, bool split) {
    // An icosahedron split once: 80 facets, evenly sized.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<glm::vec3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                              {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                              {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                              {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    // Only the direction counts, so the corners of v need no common scale and the sum of two
    // points serves as their midpoint.
    auto onSphere = [](glm::vec3 p) { return glm::normalize(p) * 0.5f; };
    for (const auto& f : faces) {
        glm::vec3 a = onSphere(v[f[0]]), c = onSphere(v[f[1]]), e = onSphere(v[f[2]]);
        if (!split) {
            b.tri(a, c, e, {0, 0, 0});
            continue;
        }
        // Cuts the face into three corner triangles and a middle one, with the new points pushed
        // out to the sphere. Without the split the 20 faces are used as they are.
        glm::vec3 ab = onSphere(a + c), ce = onSphere(c + e), ea = onSphere(e + a);
        b.tri(a, ab, ea, {0, 0, 0});
        b.tri(ab, c, ce, {0, 0, 0});
        b.tri(ea, ce, e, {0, 0, 0});
        b.tri(ab, ce, ea, {0, 0, 0});
    }
}

void plane(Builder& b) {
    // The inner point lies below, so the one face looks up (+Y) and has no underside.
    b.quad({-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, -1, 0});
}

void wedge(Builder& b) {
    // The origin lies on the slope itself and could not tell its two sides apart, so the inner
    // point sits lower and further back.
    const glm::vec3 in(0, -0.25f, 0.2f);
    glm::vec3 fl(-0.5f, -0.5f, -0.5f), fr(0.5f, -0.5f, -0.5f);  // front bottom edge
    glm::vec3 bl(-0.5f, -0.5f, 0.5f), br(0.5f, -0.5f, 0.5f);    // back bottom edge
    glm::vec3 tl(-0.5f, 0.5f, 0.5f), tr(0.5f, 0.5f, 0.5f);      // back top edge
    b.quad(fl, fr, br, bl, in);                                 // floor
    b.quad(bl, br, tr, tl, in);                                 // back
    b.quad(fl, fr, tr, tl, in);                                 // slope
    b.tri(fl, bl, tl, in);                                      // sides
    b.tri(fr, br, tr, in);
}

void ring(Builder& b, int n, int m) {
    // Together they make 0.5, the outer radius of the unit shape.
    const float major = 0.42f, minor = 0.08f;
    auto at = [&](int i, int j) {
        float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(n);
        float c = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(m);
        glm::vec3 dir(std::cos(a), std::sin(a), 0.0f);
        return dir * (major + minor * std::cos(c)) + glm::vec3(0, 0, minor * std::sin(c));
    };
    for (int i = 0; i < n; ++i) {
        float mid = glm::two_pi<float>() * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        // The inner point is the middle of this stretch of tube. The origin would not do, because
        // the faces round the hole point towards it.
        glm::vec3 centre = glm::vec3(std::cos(mid), std::sin(mid), 0.0f) * major;
        for (int j = 0; j < m; ++j)
            b.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), centre);
    }
}

}  // namespace

std::vector<MeshVertex> buildShape(Shape shape, bool coarse) {
    Builder b;
    switch (shape) {
        case Shape::Box:
            box(b);
            break;
        case Shape::Cylinder:
            cylinder(b, coarse ? 6 : 12);
            break;
        case Shape::Cone:
            cone(b, coarse ? 6 : 12);
            break;
        case Shape::Sphere:
            sphere(b, !coarse);
            break;
        case Shape::Plane:
            plane(b);
            break;
        case Shape::Wedge:
            wedge(b);
            break;
        case Shape::Ring:
            ring(b, coarse ? 16 : 32, coarse ? 4 : 6);
            break;
    }
    // out is a member, so without the move it would be copied.
    return std::move(b.out);
}

// Has to list exactly the shapes for which buildShape() looks at coarse.
bool hasCoarseVersion(Shape shape) {
    return shape == Shape::Cylinder || shape == Shape::Cone || shape == Shape::Sphere ||
           shape == Shape::Ring;
}

IndexedMesh indexed(const std::vector<MeshVertex>& triangles) {
    IndexedMesh out;
    std::map<std::array<float, 6>, uint16_t> seen;
    for (const auto& v : triangles) {
        std::array<float, 6> key{v.position.x, v.position.y, v.position.z,
                                 v.normal.x,   v.normal.y,   v.normal.z};
        // The new index is the vertex count before the push. Corners merge only when all six
        // floats compare equal. Indices are 16 bits, enough for 65536 distinct vertices; the
        // largest shape here, the fine ring, has 192 quads and so at most 768.
        auto [it, fresh] = seen.try_emplace(key, static_cast<uint16_t>(out.vertices.size()));
        if (fresh) out.vertices.push_back(v);
        out.indices.push_back(it->second);
    }
    return out;
}

// Distances to the farthest corner, rounded up: sqrt(0.75) = 0.86603 for a box, sqrt(0.5) =
// 0.70711 for a cylinder's rim. A change to a generator's size must be carried over here.
float boundingRadius(Shape shape) {
    switch (shape) {
        case Shape::Box:
        case Shape::Wedge:
            return 0.8661f;
        case Shape::Cylinder:
        case Shape::Cone:
        case Shape::Plane:
            return 0.7072f;
        case Shape::Sphere:
        case Shape::Ring:
            return 0.5001f;
    }
    return 1.0f;
}

}  // namespace engine::render
