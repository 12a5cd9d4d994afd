// Procedural meshes: the primitive shapes everything in the game is built from.
//
// Sizes follow the usual engine conventions so content reads naturally: box 1 × 1 × 1,
// sphere of diameter 1, cylinder and capsule of height 2 and diameter 1, plane 10 × 10 on
// the ground (facing up), disc of diameter 1 facing up, cone of height 1 with its base of
// diameter 1 at y = −0.5, quad 1 × 1 facing −z (towards a camera looking along +z).
// All are centred on the origin. Winding: counter-clockwise seen from outside.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/reflect/Enum.hpp"

#include <cstdint>
#include <vector>

namespace ih {

enum class MeshShape { Box, Sphere, Cylinder, Capsule, Plane, Disc, Cone, Quad, COUNT };

struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<uint32_t> indices;
    bool doubleSided = false;  // flat shapes are seen from both sides
    Vec3 boundsMin{0}, boundsMax{0};
};

// Built once per process; the reference stays valid for the whole run.
const MeshData& GetMeshData(MeshShape shape);

}  // namespace ih

IH_ENUM(ih::MeshShape, Box, Sphere, Cylinder, Capsule, Plane, Disc, Cone, Quad)
