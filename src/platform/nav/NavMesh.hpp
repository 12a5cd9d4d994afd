// Navigation: a Recast/Detour mesh built from the level's walkable geometry, path queries
// on it, and NavAgent, a path-following mover.
//
// The geometry is the solid colliders (boxes; spheres and capsules as their boxes) of the
// level, character bodies and triggers excluded: a NavMeshSurface collects them when it
// builds, by default in its Start (so at the load of its scene, before any agent moves).
// Surfaces steeper than the agent's slope, spaces lower than its height and the border
// of its radius are not walkable. One mesh exists per engine: the last surface that built
// replaces the previous mesh, and disabling it clears the mesh.
//
// Agents move their own transform along the mesh (no physics); they steer toward the
// corners of the path with their speed and acceleration, brake before the end and stand
// at `stoppingDistance` from it. Paths are found at once when a destination is set.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/Engine.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace ih {

enum class NavMeshPathStatus {
    PathComplete = 0,  // reaches the destination
    PathPartial = 1,   // ends at the reachable point closest to it
    PathInvalid = 2,   // no path: the agent or the destination is off the mesh
};

struct NavMeshBuildSettings {
    IH_RECORD(NavMeshBuildSettings)
public:
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.4f;  // step height
    float agentMaxSlope = 45;    // degrees
    float cellSize = 0.15f;      // horizontal voxel size
    float cellHeight = 0.1f;
    float minRegionArea = 2;  // square units; smaller islands are dropped
    float maxEdgeLength = 12;
};

// World-space triangles, the builder's input.
struct NavMeshGeometry {
    std::vector<float> vertices;  // x, y, z
    std::vector<int> triangles;   // three vertex indices each, wound so normals face out

    // An oriented box: `world` maps the unit cube [-0.5, 0.5]³ into place.
    void AddBox(const Mat4& world);
    size_t TriangleCount() const { return triangles.size() / 3; }
    void Clear();
};

struct NavMeshHit {
    Vec3 position{0.0f};
    float distance = std::numeric_limits<float>::infinity();
    bool hit = false;
};

struct NavMeshPath {
    std::vector<Vec3> corners;  // from the start to the (reachable) end
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;

    float Length() const;
    void Clear();
};

// A point on the mesh with its polygon (the agents' bookkeeping).
struct NavMeshLocation {
    uint64_t polygon = 0;  // 0: not on the mesh
    Vec3 position{0.0f};
};

class NavMesh final : public EngineService {
public:
    static constexpr int MAX_PATH_POLYGONS = 512;
    static constexpr int MAX_CORNERS = 256;

    NavMesh();
    ~NavMesh() override;
    static NavMesh& Get();
    static NavMesh* Find();

    // Replaces the mesh; false with `error` when nothing walkable could be built (the old
    // mesh is kept then).
    bool Build(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings,
               std::string& error);
    void Clear();
    bool IsBuilt() const;
    // Bumped by every build and clear, so agents know to find their place again.
    uint32_t Version() const { return _version; }
    const NavMeshBuildSettings& Settings() const { return _settings; }
    size_t PolygonCount() const;

    // The nearest point of the mesh within `maxDistance`.
    bool SamplePosition(const Vec3& position, float maxDistance, NavMeshHit& hit) const;
    // The path from `from` (which must be on the mesh) to the point of the mesh nearest
    // `to`; false with status PathInvalid when either end is off the mesh.
    bool CalculatePath(const Vec3& from, const Vec3& to, NavMeshPath& path) const;
    // Places `position` on the mesh within `halfExtents`.
    bool Locate(const Vec3& position, const Vec3& halfExtents, NavMeshLocation& out) const;
    // Moves along the mesh toward `target`, sliding along its border; the height follows
    // the surface. False when `from` is not valid any more.
    bool MoveAlongSurface(NavMeshLocation& from, const Vec3& target) const;
    // How far from an agent's position its place on the mesh may be looked for.
    Vec3 AgentExtents() const;
    // How far from `position` an end point of a path may be looked for.
    Vec3 DestinationExtents() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    NavMeshBuildSettings _settings;
    uint32_t _version = 0;
};

enum class NavCollectObjects { Children = 0, Scene = 1 };

// Builds the engine's navigation mesh from the solid colliders under its object (or in
// its scene).
class NavMeshSurface : public Component {
    IH_CLASS(NavMeshSurface, Component)

public:
    static constexpr int EXECUTION_ORDER = -900;

    NavMeshBuildSettings settings;
    NavCollectObjects collectObjects = NavCollectObjects::Children;
    int layerMask = -1;  // bit n: colliders on layer n count
    bool buildOnStart = true;

    // Collects and builds now; false (with an error line) when nothing walkable was found.
    bool BuildNavMesh();
    void CollectGeometry(NavMeshGeometry& out) const;
    bool HasBuilt() const { return _builtVersion != 0; }

    void Start() override;
    void OnDisable() override;

private:
    uint32_t _builtVersion = 0;  // the mesh version this surface built
};

class NavAgent final : public Component {
    IH_CLASS(NavAgent, Component)

public:
    // After the state managers hand over their targets (10), before the controllers.
    static constexpr int EXECUTION_ORDER = 50;

    float speed = 3.5f;          // units per second
    float angularSpeed = 360;    // degrees per second of turning toward the motion
    float acceleration = 8;      // units per second²
    float stoppingDistance = 0;  // stands this far from the end of its path
    bool autoBraking = true;     // slows down to arrive instead of overshooting
    float baseOffset = 0;        // height of the object's origin above the mesh
    bool updatePosition = true;
    bool updateRotation = true;

    // Finds the path at once. False (status PathInvalid, no path) when the agent or the
    // destination is off the mesh.
    bool SetDestination(const Vec3& target);
    const Vec3& Destination() const { return _destination; }
    // Along the path's corners from the agent to its end; 0 without a path.
    float RemainingDistance() const { return _remaining; }
    NavMeshPathStatus PathStatus() const { return _path.status; }
    bool HasPath() const { return _hasPath; }
    const NavMeshPath& Path() const { return _path; }
    const Vec3& Velocity() const { return _velocity; }
    bool IsStopped() const { return _stopped; }
    void SetIsStopped(bool stopped) { _stopped = stopped; }
    void ResetPath();
    // Puts the agent at the mesh point nearest `position`; false when there is none.
    bool Warp(const Vec3& position);
    bool IsOnNavMesh() const;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    bool EnsureLocated();
    void UpdateRemaining();

    NavMeshPath _path;
    size_t _corner = 0;  // the corner being walked to
    Vec3 _destination{0.0f};
    Vec3 _velocity{0.0f};
    float _remaining = 0;
    bool _hasPath = false;
    bool _stopped = false;
    NavMeshLocation _location;
    uint32_t _meshVersion = 0;
};

}  // namespace ih

IH_ENUM(ih::NavMeshPathStatus, PathComplete, PathPartial, PathInvalid)
IH_ENUM(ih::NavCollectObjects, Children, Scene)
