// Exact ray casts against the simulation's colliders.
//
// Boxes, spheres and capsules are hit exactly, in double precision, in the shape's own frame:
// Bullet's general convex ray test drifts by millimetres on small shapes and by up to a
// metre (or misses) on a ground box kilometres wide. Triangle meshes go through Bullet's
// own exact triangle test. A ray that starts inside a shape does not hit that shape.

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/physics/simulation.h"

namespace engine::physics {

namespace {

using dvec3 = glm::dvec3;

struct LocalRay {
    dvec3 origin;
    dvec3 dir;  // unit length
};

struct ShapeHit {
    double t = 0;
    dvec3 normal{0.0};  // in the shape's frame
};

// Entry through the faces of a box with half extents `h` centred on the origin.
std::optional<ShapeHit> castBox(const LocalRay& r, dvec3 h, double maxT) {
    double enter = -std::numeric_limits<double>::infinity();
    double exit = std::numeric_limits<double>::infinity();
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (r.dir[i] == 0.0) {
            if (std::abs(r.origin[i]) > h[i]) return std::nullopt;
            continue;
        }
        double t0 = (-h[i] - r.origin[i]) / r.dir[i];
        double t1 = (h[i] - r.origin[i]) / r.dir[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
            enter = t0;
            axis = i;
        }
        exit = std::min(exit, t1);
    }
    if (axis < 0 || enter > exit || enter < 0 || enter > maxT) return std::nullopt;
    ShapeHit hit;
    hit.t = enter;
    hit.normal[axis] = r.dir[axis] > 0 ? -1.0 : 1.0;
    return hit;
}

// Entry into a sphere of `radius` around `centre`.
std::optional<ShapeHit> castSphere(const LocalRay& r, dvec3 centre, double radius, double maxT) {
    dvec3 oc = r.origin - centre;
    double c = glm::dot(oc, oc) - radius * radius;
    if (c < 0) return std::nullopt;  // starts inside
    double b = glm::dot(oc, r.dir);
    double disc = b * b - c;
    if (disc < 0) return std::nullopt;
    double t = -b - std::sqrt(disc);
    if (t < 0 || t > maxT) return std::nullopt;
    return ShapeHit{t, (r.origin + r.dir * t - centre) / radius};
}

// Entry into a capsule along `axis`, its cap centres `half` either side of the origin.
std::optional<ShapeHit> castCapsule(const LocalRay& r, int axis, double half, double radius,
                                    double maxT) {
    double along = std::clamp(r.origin[axis], -half, half);
    dvec3 nearest(0.0);
    nearest[axis] = along;
    dvec3 off = r.origin - nearest;
    if (glm::dot(off, off) < radius * radius) return std::nullopt;  // starts inside
    std::optional<ShapeHit> best;
    auto keep = [&](std::optional<ShapeHit> h) {
        if (h && (!best || h->t < best->t)) best = h;
    };
    // The side: an infinite cylinder, kept where the hit lies between the caps.
    dvec3 o = r.origin, d = r.dir;
    o[axis] = 0;
    d[axis] = 0;
    double a = glm::dot(d, d);
    if (a > 1e-18) {
        double b = glm::dot(o, d);
        double c = glm::dot(o, o) - radius * radius;
        double disc = b * b - a * c;
        if (disc >= 0) {
            double t = (-b - std::sqrt(disc)) / a;
            double at = r.origin[axis] + r.dir[axis] * t;
            if (t >= 0 && t <= maxT && std::abs(at) <= half) {
                dvec3 n = (o + d * t) / radius;
                keep(ShapeHit{t, n});
            }
        }
    }
    for (double end : {-half, half}) {
        dvec3 centre(0.0);
        centre[axis] = end;
        keep(castSphere(r, centre, radius, maxT));
    }
    return best;
}

struct RayCallback : btCollisionWorld::RayResultCallback {
    bool hitTriggers = false;
    double length = 0;  // of the whole ray
    const btCollisionObject* object = nullptr;
    int child = -1;
    int castingChild = -1;  // the compound child being cast through Bullet, if any
    btVector3 normal{0, 0, 0};
    double distance = 0;

    bool wanted(const btCollisionObject* o) const {
        const SimTag* t = tagOf(o);
        if (!t || t->empty || t->lingering) return false;
        return !t->trigger || hitTriggers;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return wanted(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    // A hit found here, at `t` metres along the ray.
    void offer(const btCollisionObject* o, int index, double t, const btVector3& worldNormal) {
        if (object && t >= distance) return;
        m_closestHitFraction = btScalar(t / length);
        m_collisionObject = o;
        object = o;
        child = index;
        normal = worldNormal;
        distance = t;
    }
    // A hit from Bullet's own test (triangle meshes and anything else without a shortcut).
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        object = r.m_collisionObject;
        child = castingChild >= 0 ? castingChild
                                  : (r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
        normal = normalInWorld ? r.m_hitNormalLocal
                               : object->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        distance = double(r.m_hitFraction) * length;
        return r.m_hitFraction;
    }
};

// Walks the broadphase along the ray and tests each collision object it passes.
struct RayWalker : btBroadphaseRayCallback {
    RayCallback& result;
    dvec3 from, dir;
    btTransform fromT, toT;

    RayWalker(RayCallback& cb, const btVector3& a, const btVector3& b)
        : result(cb),
          from(a.x(), a.y(), a.z()),
          fromT(btMatrix3x3::getIdentity(), a),
          toT(btMatrix3x3::getIdentity(), b) {
        btVector3 d = b - a;
        dvec3 dd(d.x(), d.y(), d.z());
        dir = dd / glm::length(dd);
        btVector3 unit = d.normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = unit[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / unit[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = unit.dot(d);
    }

    bool process(const btBroadphaseProxy* proxy) override {
        if (result.m_closestHitFraction == 0) return false;
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (result.wanted(o)) cast(o, o->getCollisionShape(), o->getWorldTransform(), -1);
        return true;
    }

    void cast(btCollisionObject* o, const btCollisionShape* shape, const btTransform& t,
              int index) {
        int type = shape->getShapeType();
        if (type == COMPOUND_SHAPE_PROXYTYPE) {
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                cast(o, compound->getChildShape(i), t * compound->getChildTransform(i), i);
            return;
        }
        if (type != BOX_SHAPE_PROXYTYPE && type != SPHERE_SHAPE_PROXYTYPE &&
            type != CAPSULE_SHAPE_PROXYTYPE) {
            result.castingChild = index;
            btCollisionWorld::rayTestSingle(fromT, toT, o, shape, t, result);
            result.castingChild = -1;
            return;
        }
        // Into the shape's frame, in double precision.
        const btMatrix3x3& basis = t.getBasis();
        glm::dmat3 rot;  // columns are the shape's axes in world space
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) rot[c][r] = basis[r][c];
        const btVector3& at = t.getOrigin();
        dvec3 centre(at.x(), at.y(), at.z());
        glm::dmat3 inv = glm::transpose(rot);
        LocalRay ray{inv * (from - centre), inv * dir};
        double maxT = result.object ? result.distance : result.length;
        std::optional<ShapeHit> hit;
        if (type == BOX_SHAPE_PROXYTYPE) {
            btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            hit = castBox(ray, dvec3(h.x(), h.y(), h.z()), maxT);
        } else if (type == SPHERE_SHAPE_PROXYTYPE) {
            hit = castSphere(ray, dvec3(0.0), static_cast<const btSphereShape*>(shape)->getRadius(),
                             maxT);
        } else {
            const auto* cap = static_cast<const btCapsuleShape*>(shape);
            hit = castCapsule(ray, cap->getUpAxis(), cap->getHalfHeight(), cap->getRadius(), maxT);
        }
        if (!hit) return;
        dvec3 n = rot * hit->normal;
        result.offer(o, index, hit->t, btVector3(btScalar(n.x), btScalar(n.y), btScalar(n.z)));
    }
};

}  // namespace

std::optional<RayHit> Simulation::raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                          bool hitTriggers) {
    if (!finite(origin) || !finite(direction) || !(maxDistance > 0)) return std::nullopt;
    float len = glm::length(direction);
    if (!(len > 1e-9f)) return std::nullopt;
    maxDistance = std::min(maxDistance, 1.0e5f);
    flush();
    glm::vec3 dir = direction / len;
    btVector3 from = toBt(origin);
    btVector3 to = toBt(origin + dir * maxDistance);
    RayCallback cb;
    cb.hitTriggers = hitTriggers;
    cb.length = double((to - from).length());
    if (!(cb.length > 0)) return std::nullopt;
    RayWalker walker(cb, from, to);
    broadphase_->rayTest(from, to, walker);
    if (!cb.object) return std::nullopt;
    const SimTag* tag = tagOf(cb.object);
    ColliderRec* c = tag ? colliderAt(*tag, cb.child) : nullptr;
    if (!c) return std::nullopt;
    RayHit hit;
    hit.object = c->object;
    hit.distance = float(cb.distance);
    hit.point = glm::vec3(glm::dvec3(origin) + glm::dvec3(dir) * cb.distance);
    glm::vec3 n = toGlm(cb.normal);
    hit.normal = glm::length(n) > 0 ? glm::normalize(n) : n;
    if (c->owner) hit.body = c->owner->object;
    return hit;
}

}  // namespace engine::physics
