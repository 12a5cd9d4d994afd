/*
 * Generates the primitive shapes on the CPU as positions, normals and triangle indices. Each Make
 * function assembles its shape from Builder's parts (quads, fans, sphere bands, tubes), which
 * append vertices and pass their faces through Triangle, where the winding is settled. Finish then
 * computes the bounds and hands the data over, and GetMeshData keeps the results in a table
 * indexed by MeshShape.
 */
#include "platform/render/Mesh.hpp"

#include <array>
#include <cmath>

namespace ih {
namespace {

// Loops run from 0 to SEGMENTS inclusive, so a ring has 25 vertices, the last one on top of the
// first.
constexpr int SEGMENTS = 24;  // around the y axis
constexpr int RINGS = 16;     // pole to pole

// Collects one mesh. Parts may be added in sequence, because indices are computed from the
// vertices already present. Finish moves the data out, so a builder makes one mesh.
class Builder {
public:
    MeshData mesh;

    // Returns the new vertex's index. `n` may have any length except zero, which cannot be
    // normalized.
    uint32_t Vertex(const Vec3& p, const Vec3& n) {
        mesh.positions.push_back(p);
        mesh.normals.push_back(glm::normalize(n));
        return uint32_t(mesh.positions.size() - 1);
    }
    // Orders the triangle so that it faces along `outward`.
    void Triangle(uint32_t a, uint32_t b, uint32_t c, const Vec3& outward) {
        // The cross product points to the side from which a, b, c run counter-clockwise. If that
        // is against `outward`, swapping two corners turns the triangle round, so callers need not
        // care about order.
        const Vec3& pa = mesh.positions[a];
        const Vec3 n = glm::cross(mesh.positions[b] - pa, mesh.positions[c] - pa);
        if (glm::dot(n, outward) < 0) std::swap(b, c);
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    }
    // The corners must follow the edge of the quad, in either direction, because a to c is taken
    // as the diagonal.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, const Vec3& outward) {
        Triangle(a, b, c, outward);
        Triangle(a, c, d, outward);
    }
    // Flat polygon fan around `center` (caps, discs).
    void Fan(const Vec3& center, float radius, const Vec3& normal) {
        // The rim lies in the xz plane whatever `normal` is; the normal sets shading and facing.
        // One fan adds 26 vertices and 24 triangles.
        const uint32_t mid = Vertex(center, normal);
        uint32_t prev = 0;
        for (int i = 0; i <= SEGMENTS; ++i) {
            const float a = 2.0f * math::PI * float(i) / SEGMENTS;
            const uint32_t v =
                Vertex(center + Vec3(std::cos(a) * radius, 0, std::sin(a) * radius), normal);
            if (i > 0) Triangle(mid, prev, v, normal);
            prev = v;
        }
    }
    // Latitude band of a sphere of `radius` centred at `center`, from polar angle t0 to t1.
    void SphereBand(const Vec3& center, float radius, float t0, float t1, int rings) {
        const uint32_t base = uint32_t(mesh.positions.size());
        for (int r = 0; r <= rings; ++r) {
            // Theta is 0 at the +y pole and pi at the −y pole, so r = 0 is the top row of the
            // band.
            const float theta = t0 + (t1 - t0) * float(r) / float(rings);
            for (int s = 0; s <= SEGMENTS; ++s) {
                const float phi = 2.0f * math::PI * float(s) / SEGMENTS;
                const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta),
                             std::sin(theta) * std::sin(phi));
                Vertex(center + n * radius, n);
            }
        }
        const uint32_t row = SEGMENTS + 1;
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < SEGMENTS; ++s) {
                // Corners a and b sit on the upper row, d and c below them. For r = 1, s = 2 they
                // are base + 27, 28, 53 (c) and 52 (d). At the top pole a and b coincide, at the
                // bottom pole c and d do, and just one triangle remains there.
                const uint32_t a = base + uint32_t(r) * row + uint32_t(s);
                const uint32_t b = a + 1, c = a + row + 1, d = a + row;
                // The sum of two opposite corner normals points out of the sphere near the middle
                // of the patch.
                const Vec3 out = mesh.normals[a] + mesh.normals[c];
                // Degenerate triangles at the poles are skipped.
                if (glm::length(mesh.positions[a] - mesh.positions[b]) > 1e-6f)
                    Triangle(a, b, c, out);
                if (glm::length(mesh.positions[c] - mesh.positions[d]) > 1e-6f)
                    Triangle(a, c, d, out);
            }
    }
    // Open tube of `radius` from y0 to y1.
    void Tube(float radius, float y0, float y1) {
        const uint32_t base = uint32_t(mesh.positions.size());
        for (int s = 0; s <= SEGMENTS; ++s) {
            const float a = 2.0f * math::PI * float(s) / SEGMENTS;
            const Vec3 n(std::cos(a), 0, std::sin(a));
            Vertex(Vec3(n.x * radius, y0, n.z * radius), n);
            Vertex(Vec3(n.x * radius, y1, n.z * radius), n);
        }
        for (int s = 0; s < SEGMENTS; ++s) {
            // Vertices alternate between y0 and y1, so even offsets are on the y0 edge; a, a + 2,
            // a + 3, a + 1 walks round one side panel.
            const uint32_t a = base + uint32_t(s) * 2;
            Quad(a, a + 2, a + 3, a + 1, mesh.normals[a] + mesh.normals[a + 2]);
        }
    }

    // Starting the bounds at a real vertex keeps the origin from being counted in; a mesh without
    // vertices keeps zero bounds.
    MeshData Finish(bool doubleSided = false) {
        mesh.doubleSided = doubleSided;
        if (!mesh.positions.empty()) {
            mesh.boundsMin = mesh.boundsMax = mesh.positions[0];
            for (const Vec3& p : mesh.positions) {
                mesh.boundsMin = glm::min(mesh.boundsMin, p);
                mesh.boundsMax = glm::max(mesh.boundsMax, p);
            }
        }
        return std::move(mesh);
    }
};

MeshData MakeBox() {
    Builder b;
    static const Vec3 normals[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                    {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    // Faces do not share vertices, since each corner needs three different normals: 6 * 4 = 24
    // vertices in total.
    for (const Vec3& n : normals) {
        // Two axes spanning the face.
        const Vec3 u = std::fabs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        // `u` must not be parallel to `n`, or this product would be zero; that is why the y faces
        // use the x axis. For n = (1, 0, 0), u is +y, v is +z and the first corner is (0.5, −0.5,
        // −0.5).
        const Vec3 v = glm::cross(n, u);
        const Vec3 c = n * 0.5f;
        const uint32_t a = b.Vertex(c - u * 0.5f - v * 0.5f, n);
        const uint32_t bb = b.Vertex(c + u * 0.5f - v * 0.5f, n);
        const uint32_t cc = b.Vertex(c + u * 0.5f + v * 0.5f, n);
        const uint32_t d = b.Vertex(c - u * 0.5f + v * 0.5f, n);
        b.Quad(a, bb, cc, d, n);
    }
    return b.Finish();
}

MeshData MakeSphere() {
    Builder b;
    b.SphereBand(Vec3(0), 0.5f, 0, math::PI, RINGS);
    return b.Finish();
}

// The caps bring their own rim vertices, so the edge between side and cap stays sharp in the
// shading.
MeshData MakeCylinder() {
    Builder b;
    b.Tube(0.5f, -1, 1);
    b.Fan(Vec3(0, 1, 0), 0.5f, Vec3(0, 1, 0));
    b.Fan(Vec3(0, -1, 0), 0.5f, Vec3(0, -1, 0));
    return b.Finish();
}

// The half spheres sit at y = ±0.5 with radius 0.5, which gives the full height of 2. At the joins
// both parts have horizontal normals, so no seam shows in the lighting.
MeshData MakeCapsule() {
    Builder b;
    b.Tube(0.5f, -0.5f, 0.5f);
    b.SphereBand(Vec3(0, 0.5f, 0), 0.5f, 0, math::PI / 2, RINGS / 2);
    b.SphereBand(Vec3(0, -0.5f, 0), 0.5f, math::PI / 2, math::PI, RINGS / 2);
    return b.Finish();
}

// Finish(true) marks the shape double-sided, for which the renderer turns culling off.
MeshData MakePlane() {
    Builder b;
    const Vec3 up(0, 1, 0);
    const uint32_t a = b.Vertex({-5, 0, -5}, up), bb = b.Vertex({5, 0, -5}, up);
    const uint32_t c = b.Vertex({5, 0, 5}, up), d = b.Vertex({-5, 0, 5}, up);
    b.Quad(a, bb, c, d, up);
    return b.Finish(true);
}

MeshData MakeDisc() {
    Builder b;
    b.Fan(Vec3(0), 0.5f, Vec3(0, 1, 0));
    return b.Finish(true);
}

MeshData MakeCone() {
    Builder b;
    // Side: one triangle per segment, each vertex with the slanted normal of its angle.
    for (int s = 0; s < SEGMENTS; ++s) {
        const float a0 = 2.0f * math::PI * float(s) / SEGMENTS;
        const float a1 = 2.0f * math::PI * float(s + 1) / SEGMENTS;
        const float am = (a0 + a1) * 0.5f;
        // The side rises 1 while its radius shrinks by 0.5, so (cos, 0.5, sin) is perpendicular to
        // it: −0.5 + 0.5 * 1 = 0.
        auto slant = [](float a) { return Vec3(std::cos(a), 0.5f, std::sin(a)); };
        const uint32_t p0 = b.Vertex({std::cos(a0) * 0.5f, -0.5f, std::sin(a0) * 0.5f}, slant(a0));
        const uint32_t p1 = b.Vertex({std::cos(a1) * 0.5f, -0.5f, std::sin(a1) * 0.5f}, slant(a1));
        // The tip is repeated per segment with the normal of the middle angle, since one shared
        // tip could not match every side.
        const uint32_t tip = b.Vertex({0, 0.5f, 0}, slant(am));
        b.Triangle(p0, p1, tip, slant(am));
    }
    b.Fan(Vec3(0, -0.5f, 0), 0.5f, Vec3(0, -1, 0));
    return b.Finish();
}

MeshData MakeQuad() {
    Builder b;
    const Vec3 n(0, 0, -1);
    const uint32_t a = b.Vertex({-0.5f, -0.5f, 0}, n), bb = b.Vertex({0.5f, -0.5f, 0}, n);
    const uint32_t c = b.Vertex({0.5f, 0.5f, 0}, n), d = b.Vertex({-0.5f, 0.5f, 0}, n);
    b.Quad(a, bb, c, d, n);
    return b.Finish(true);
}

}  // namespace

// The table must list the shapes in the order of the enum. An out-of-range value such as COUNT
// yields the box.
const MeshData& GetMeshData(MeshShape shape) {
    static const std::array<MeshData, size_t(MeshShape::COUNT)> meshes = {
        MakeBox(),   MakeSphere(), MakeCylinder(), MakeCapsule(),
        MakePlane(), MakeDisc(),   MakeCone(),     MakeQuad()};
    const size_t i = size_t(shape);
    return meshes[i < meshes.size() ? i : 0];
}

}  // namespace ih
