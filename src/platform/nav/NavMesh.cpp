/*
 * Builds a walkable mesh from colliders with Recast, answers path queries on it with Detour and
 * steers agents along the results. NavMeshSurface turns colliders into boxes and hands them to the
 * NavMesh service, which swaps in the new mesh and raises its version. NavAgent keeps a polygon
 * and position on that mesh; when the version changes it locates itself again and repeats its path
 * search. Each frame it picks a corner, adjusts its velocity, slides over the surface and then
 * writes the transform. Queries share scratch buffers inside NavMesh, so they must not run in
 * parallel.
 */
#include "platform/nav/NavMesh.hpp"

#include "platform/log/Log.hpp"
#include "platform/physics/CharacterBody.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

IH_TYPE(ih::NavMeshBuildSettings) {
    using S = ih::NavMeshBuildSettings;
    t.Field("agentRadius", &S::agentRadius);
    t.Field("agentHeight", &S::agentHeight);
    t.Field("agentMaxClimb", &S::agentMaxClimb);
    t.Field("agentMaxSlope", &S::agentMaxSlope);
    t.Field("cellSize", &S::cellSize);
    t.Field("cellHeight", &S::cellHeight);
    t.Field("minRegionArea", &S::minRegionArea);
    t.Field("maxEdgeLength", &S::maxEdgeLength);
}
IH_TYPE(ih::NavMeshSurface) {
    t.Field("settings", &ih::NavMeshSurface::settings);
    t.Field("collectObjects", &ih::NavMeshSurface::collectObjects);
    t.Field("layerMask", &ih::NavMeshSurface::layerMask);
    t.Field("buildOnStart", &ih::NavMeshSurface::buildOnStart);
}
// Only settings are registered; the path, velocity and location are working state that the agent
// rebuilds while it runs.
IH_TYPE(ih::NavAgent) {
    using A = ih::NavAgent;
    t.Field("speed", &A::speed);
    t.Field("angularSpeed", &A::angularSpeed);
    t.Field("acceleration", &A::acceleration);
    t.Field("stoppingDistance", &A::stoppingDistance);
    t.Field("autoBraking", &A::autoBraking);
    t.Field("baseOffset", &A::baseOffset);
    t.Field("updatePosition", &A::updatePosition);
    t.Field("updateRotation", &A::updateRotation);
}

namespace ih {

// --- geometry and paths ----------------------------------------------------------------

void NavMeshGeometry::AddBox(const Mat4& world) {
    // Indices count from the vertices already present, so boxes can be added one after another.
    const int base = int(vertices.size() / 3);
    for (int i = 0; i < 8; ++i) {
        const Vec4 p = world * Vec4((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f,
                                    (i & 4) ? 0.5f : -0.5f, 1.0f);
        vertices.insert(vertices.end(), {p.x, p.y, p.z});
    }
    // Faces as quads of corner indices (bit 0: x, bit 1: y, bit 2: z).
    static constexpr int FACES[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                        {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    const Vec3 centre = Vec3(world * Vec4(0, 0, 0, 1));
    auto vertex = [&](int i) {
        const size_t k = size_t(base + i) * 3;
        return Vec3(vertices[k], vertices[k + 1], vertices[k + 2]);
    };
    for (const auto& f : FACES) {
        for (int tri = 0; tri < 2; ++tri) {
            // Splits the quad as a fan from its first corner: {0, 1, 3, 2} becomes (0, 1, 3) and
            // (0, 3, 2).
            int a = f[0], b = f[1 + tri], c = f[2 + tri];
            // The winding is tested for each triangle, because a mirroring `world` would turn a
            // fixed order inside out, and Recast would then take floors for ceilings.
            const Vec3 pa = vertex(a), pb = vertex(b), pc = vertex(c);
            // Recast reads the normal as (b − a) × (c − a): make it face away from the centre.
            if (glm::dot(glm::cross(pb - pa, pc - pa), (pa + pb + pc) / 3.0f - centre) < 0)
                std::swap(b, c);
            triangles.insert(triangles.end(), {base + a, base + b, base + c});
        }
    }
}

void NavMeshGeometry::Clear() {
    vertices.clear();
    triangles.clear();
}

float NavMeshPath::Length() const {
    float length = 0;
    for (size_t i = 1; i < corners.size(); ++i)
        length += glm::length(corners[i] - corners[i - 1]);
    return length;
}

void NavMeshPath::Clear() {
    corners.clear();
    // An emptied path counts as invalid until a search succeeds; NavAgent::ResetPath sets a
    // different status on purpose.
    status = NavMeshPathStatus::PathInvalid;
}

// --- the mesh --------------------------------------------------------------------------

struct NavMesh::Impl {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    // Scratch for queries (one thread, no allocation per query).
    mutable dtPolyRef polys[MAX_PATH_POLYGONS];
    mutable float straight[MAX_CORNERS * 3];
    // Its size must match the limit of 16 that MoveAlongSurface passes to Detour.
    mutable dtPolyRef visited[16];

    ~Impl() { Free(); }
    void Free() {
        // The query goes first because it refers to the mesh. Clearing both pointers makes a
        // second Free harmless and IsBuilt false.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        query = nullptr;
        mesh = nullptr;
    }
};

namespace {

// Owners of Recast's intermediate structures.
struct RecastScratch {
    // Null until allocated. The destructor releases whatever exists, so Build can return early at
    // each step without cleaning up by hand.
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~RecastScratch() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

// Detour takes points as three consecutive floats. The pointer is only good while the vector
// lives, which covers a temporary within the same call.
const float* V(const Vec3& v) {
    return &v.x;
}

}  // namespace

NavMesh::NavMesh() : _impl(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
NavMesh::~NavMesh() = default;

NavMesh& NavMesh::Get() {
    return Engine::Current().GetService<NavMesh>();
}

// Callers test the result for null, so an agent can update and a surface can be disabled when
// there is no mesh service.
NavMesh* NavMesh::Find() {
    return Engine::FindCurrentService<NavMesh>();
}

bool NavMesh::IsBuilt() const {
    // The query is set together with the mesh and only after both have been initialised, so it
    // stands for the pair.
    return _impl->query != nullptr;
}

size_t NavMesh::PolygonCount() const {
    if (!_impl->mesh) return 0;
    size_t n = 0;
    const dtNavMesh& m = *_impl->mesh;
    // Tile slots without a header are empty. Build creates a single tile, but the count holds for
    // more.
    for (int i = 0; i < m.getMaxTiles(); ++i)
        if (const dtMeshTile* tile = m.getTile(i); tile && tile->header)
            n += size_t(tile->header->polyCount);
    return n;
}

void NavMesh::Clear() {
    _impl->Free();
    // Raising the version tells holders of a location that their polygon is gone.
    ++_version;
}

// Runs the Recast stages on local data and replaces the current mesh only at the very end. A build
// that fails at any stage returns false with `error` set and leaves the old mesh, settings and
// version in use.
bool NavMesh::Build(const NavMeshGeometry& geometry, const NavMeshBuildSettings& s,
                    std::string& error) {
    const int nverts = int(geometry.vertices.size() / 3);
    const int ntris = int(geometry.TriangleCount());
    if (ntris == 0) {
        error = "no walkable geometry";
        return false;
    }
    // The negated comparisons also reject NaN. The cell sizes are divisors further down.
    if (!(s.cellSize > 0) || !(s.cellHeight > 0) || !(s.agentHeight > 0) || s.agentRadius < 0) {
        error = "cell sizes and agent height must be positive";
        return false;
    }
    // False switches off Recast's own logging and timing; failures are reported through `error`
    // instead.
    rcContext ctx(false);
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Sizes become whole cells, rounded towards the stricter side: height and radius up, climb
    // down. With cells 0.3 high, an agent 2 high needs 7 free cells, and a climb of 0.4 allows
    // just 1.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(s.maxEdgeLength / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Converts an area in world units to a number of cells: 2 with a cell size of 0.5 is 2 / 0.25
    // = 8 cells. Regions below ten times that are merged into neighbours where possible.
    cfg.minRegionArea = int(std::max(s.minRegionArea, 0.0f) / (cfg.cs * cfg.cs));
    cfg.mergeRegionArea = cfg.minRegionArea * 10;
    // Six is also the most vertices Detour accepts in a polygon.
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;
    // The grid size is derived from these bounds, so they have to be computed first.
    rcCalcBounds(geometry.vertices.data(), nverts, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // The product is taken in 64 bits, as two large int sides could overflow before the
    // comparison. A grid of 4000 by 4000 is just allowed.
    if (cfg.width <= 0 || cfg.height <= 0 || int64_t(cfg.width) * cfg.height > 16'000'000) {
        error = "the level is too large for the cell size";
        return false;
    }

    RecastScratch r;
    // Zero means not walkable. The marking step below only raises triangles that are flat enough,
    // so steep ones keep this value.
    std::vector<unsigned char> areas(size_t(ntris), 0);
    r.solid = rcAllocHeightfield();
    if (!r.solid || !rcCreateHeightfield(&ctx, *r.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                         cfg.cs, cfg.ch)) {
        error = "out of memory for the height field";
        return false;
    }
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geometry.vertices.data(), nverts,
                            geometry.triangles.data(), ntris, areas.data());
    if (!rcRasterizeTriangles(&ctx, geometry.vertices.data(), nverts, geometry.triangles.data(),
                              areas.data(), ntris, *r.solid, cfg.walkableClimb)) {
        error = "could not rasterise the geometry";
        return false;
    }
    // The order matters: this filter can make spans walkable again, such as low kerbs, while the
    // next two only take walkable spans away. Running it first lets them test what it added for
    // ledges and headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.solid);
    // Erosion pulls the walkable area back from walls and edges by the agent radius, so that paths
    // can treat the agent as a point. It must come before the distance field and the regions,
    // which are computed from what is left.
    r.chf = rcAllocCompactHeightfield();
    if (!r.chf ||
        !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid, *r.chf) ||
        !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.chf) ||
        !rcBuildDistanceField(&ctx, *r.chf) ||
        !rcBuildRegions(&ctx, *r.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) {
        error = "could not build the walkable regions";
        return false;
    }
    r.cset = rcAllocContourSet();
    r.pmesh = rcAllocPolyMesh();
    r.dmesh = rcAllocPolyMeshDetail();
    if (!r.cset || !r.pmesh || !r.dmesh ||
        !rcBuildContours(&ctx, *r.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *r.cset) ||
        !rcBuildPolyMesh(&ctx, *r.cset, cfg.maxVertsPerPoly, *r.pmesh) ||
        !rcBuildPolyMeshDetail(&ctx, *r.pmesh, *r.chf, cfg.detailSampleDist,
                               cfg.detailSampleMaxError, *r.dmesh)) {
        error = "could not build the polygons";
        return false;
    }
    // The stages can all succeed and still leave nothing, for example when every surface is too
    // steep or too narrow for the agent.
    if (r.pmesh->npolys == 0) {
        error = "nothing is walkable";
        return false;
    }
    // Flag 1 is the one the query filter includes at the end of Build; a polygon without it is
    // invisible to searches. The flag is set before the area is overwritten, because both tests
    // read the area.
    for (int i = 0; i < r.pmesh->npolys; ++i) {
        r.pmesh->flags[i] = r.pmesh->areas[i] == RC_WALKABLE_AREA ? 1 : 0;
        if (r.pmesh->areas[i] == RC_WALKABLE_AREA) r.pmesh->areas[i] = 0;
    }
    dtNavMeshCreateParams params{};
    // These pointers are only borrowed: dtCreateNavMeshData copies the arrays into one block, so
    // the scratch structures can be freed on return.
    params.verts = r.pmesh->verts;
    params.vertCount = r.pmesh->nverts;
    params.polys = r.pmesh->polys;
    params.polyAreas = r.pmesh->areas;
    params.polyFlags = r.pmesh->flags;
    params.polyCount = r.pmesh->npolys;
    params.nvp = r.pmesh->nvp;
    params.detailMeshes = r.dmesh->meshes;
    params.detailVerts = r.dmesh->verts;
    params.detailVertsCount = r.dmesh->nverts;
    params.detailTris = r.dmesh->tris;
    params.detailTriCount = r.dmesh->ntris;
    // Detour expects world units here, unlike the cell counts in rcConfig.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    rcVcopy(params.bmin, r.pmesh->bmin);
    rcVcopy(params.bmax, r.pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    // The tree speeds up finding polygons within a box, which each Locate call relies on.
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
        error = "could not create the navigation data (too many vertices per tile?)";
        return false;
    }
    dtNavMesh* mesh = dtAllocNavMesh();
    // On success the mesh owns `data` and frees it with the tile, so the later error path frees
    // only the mesh. When init fails, the block still has to be freed here.
    if (!mesh || dtStatusFailed(mesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
        dtFree(data);
        dtFreeNavMesh(mesh);
        error = "could not initialise the navigation mesh";
        return false;
    }
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    // 2048 is the number of nodes a search may open. One that runs out ends at the best polygon
    // reached, which CalculatePath reports as partial.
    if (!query || dtStatusFailed(query->init(mesh, 2048))) {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        error = "could not initialise the path queries";
        return false;
    }
    // Nothing can fail from here on, so the old mesh is released only now.
    _impl->Free();
    _impl->mesh = mesh;
    _impl->query = query;
    _impl->filter.setIncludeFlags(1);
    _impl->filter.setExcludeFlags(0);
    _settings = s;
    ++_version;
    return true;
}

// Half sizes of the search box around an agent: radius 0.5 and height 2 reach 1 sideways and 2 up
// and down.
Vec3 NavMesh::AgentExtents() const {
    return {_settings.agentRadius * 2, _settings.agentHeight, _settings.agentRadius * 2};
}

// Wider sideways than for the agent itself, so a target slightly off the mesh, for instance close
// to a wall, still finds a polygon.
Vec3 NavMesh::DestinationExtents() const {
    return AgentExtents() + Vec3(0.5f, 0, 0.5f);
}

// Finds the nearest polygon within a box around the position. `out` is reset first, so after a
// failure its polygon is 0, which stands for no location everywhere in this code.
bool NavMesh::Locate(const Vec3& position, const Vec3& halfExtents, NavMeshLocation& out) const {
    out = {};
    if (!_impl->query) return false;
    dtPolyRef ref = 0;
    float nearest[3];
    // Detour also reports success when the box holds no polygon, so the reference has to be
    // checked as well as the status.
    if (dtStatusFailed(_impl->query->findNearestPoly(V(position), V(halfExtents), &_impl->filter,
                                                     &ref, nearest)) ||
        ref == 0)
        return false;
    out.polygon = ref;
    out.position = {nearest[0], nearest[1], nearest[2]};
    return true;
}

bool NavMesh::SamplePosition(const Vec3& position, float maxDistance, NavMeshHit& hit) const {
    hit = {};
    if (!(maxDistance > 0)) return false;
    NavMeshLocation at;
    if (!Locate(position, Vec3(maxDistance), at)) return false;
    // The search box reaches further at its corners than maxDistance. With a limit of 1, a hit
    // offset by 0.8 in both x and z lies 1.13 away and is refused.
    const float d = glm::length(at.position - position);
    if (d > maxDistance) return false;
    hit = {at.position, d, true};
    return true;
}

// Finds a corridor of polygons first and then pulls a straight line through it to get corners.
// Returns true for a partial path too, so callers who care must look at the status; on false the
// path is empty and invalid.
bool NavMesh::CalculatePath(const Vec3& from, const Vec3& to, NavMeshPath& path) const {
    path.Clear();
    if (!_impl->query) return false;
    NavMeshLocation start, end;
    if (!Locate(from, AgentExtents(), start) || !Locate(to, DestinationExtents(), end))
        return false;
    dtNavMeshQuery& q = *_impl->query;
    int count = 0;
    const dtStatus status =
        q.findPath(dtPolyRef(start.polygon), dtPolyRef(end.polygon), V(start.position),
                   V(end.position), &_impl->filter, _impl->polys, &count, MAX_PATH_POLYGONS);
    if (dtStatusFailed(status) || count == 0) return false;
    Vec3 goal = end.position;
    // The corridor also counts as partial when it stops before the end polygon, whatever the
    // status says.
    const bool partial =
        dtStatusDetail(status, DT_PARTIAL_RESULT) || _impl->polys[count - 1] != end.polygon;
    if (partial) {
        // The wanted end lies outside the last polygon reached, so the path aims for the point of
        // that polygon closest to it.
        float closest[3];
        if (dtStatusFailed(
                q.closestPointOnPoly(_impl->polys[count - 1], V(end.position), closest, nullptr)))
            return false;
        goal = {closest[0], closest[1], closest[2]};
    }
    // The first corner is the start position itself, which is why NavAgent begins at corner 1.
    int corners = 0;
    if (dtStatusFailed(q.findStraightPath(V(start.position), V(goal), _impl->polys, count,
                                          _impl->straight, nullptr, nullptr, &corners,
                                          MAX_CORNERS)) ||
        corners == 0)
        return false;
    path.corners.reserve(MAX_CORNERS);
    for (int i = 0; i < corners; ++i)
        path.corners.emplace_back(_impl->straight[i * 3], _impl->straight[i * 3 + 1],
                                  _impl->straight[i * 3 + 2]);
    path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return true;
}

// Slides from `from` towards the target and stops or glides along the mesh border. `from` changes
// only on success, so a caller keeps its old location when this returns false.
bool NavMesh::MoveAlongSurface(NavMeshLocation& from, const Vec3& target) const {
    if (!_impl->query || from.polygon == 0) return false;
    dtNavMeshQuery& q = *_impl->query;
    if (!q.isValidPolyRef(dtPolyRef(from.polygon), &_impl->filter)) return false;
    float result[3];
    int visitedCount = 0;
    if (dtStatusFailed(q.moveAlongSurface(dtPolyRef(from.polygon), V(from.position), V(target),
                                          &_impl->filter, result, _impl->visited, &visitedCount,
                                          16)) ||
        visitedCount == 0)
        return false;
    // The polygons passed are listed in order, so the last one holds the end point.
    const dtPolyRef poly = _impl->visited[visitedCount - 1];
    float h = result[1];
    // Detour's move does not settle the point on the surface height, so that is looked up
    // separately. If the lookup fails, the height from the move stays.
    if (dtStatusSucceed(q.getPolyHeight(poly, result, &h))) result[1] = h;
    from.polygon = poly;
    from.position = {result[0], result[1], result[2]};
    return true;
}

// --- surface ---------------------------------------------------------------------------

void NavMeshSurface::Start() {
    if (buildOnStart) BuildNavMesh();
}

void NavMeshSurface::OnDisable() {
    NavMesh* mesh = NavMesh::Find();
    // Clears the mesh only if it is still the one this surface built. If another build has
    // replaced it since, the version differs and that mesh stays. 0 means that this surface has
    // built nothing.
    if (mesh && _builtVersion != 0 && mesh->Version() == _builtVersion) mesh->Clear();
    _builtVersion = 0;
}

void NavMeshSurface::CollectGeometry(NavMeshGeometry& out) const {
    auto add = [&](SceneObject& o) {
        // A mask of 5 has bits 0 and 2 set, so it admits layers 0 and 2.
        if (!((uint32_t(layerMask) >> (o.Layer() & 31)) & 1u)) return;
        for (const auto& c : o.Components()) {
            auto* collider = dynamic_cast<Collider*>(c.get());
            if (!collider || !collider->IsEnabled() || collider->isTrigger) continue;
            if (dynamic_cast<CharacterBody*>(collider)) continue;  // characters are not ground
            const Transform& t = o.GetTransform();
            const ColliderShape shape = collider->ScaledShape(t.LossyScale());
            // Every shape enters the mesh as its enclosing box. A sphere becomes a cube as wide as
            // its diameter; a capsule is at least as tall as it is wide, so radius 0.5 with height
            // 0.8 gives a cube of side 1.
            Vec3 size;
            if (shape.kind == ColliderShapeKind::Box) size = shape.halfExtents * 2.0f;
            if (shape.kind == ColliderShapeKind::Sphere) size = Vec3(shape.radius * 2);
            if (shape.kind == ColliderShapeKind::Capsule)
                size = {shape.radius * 2, std::max(shape.height, shape.radius * 2),
                        shape.radius * 2};
            // A collider that does not follow its object's rotation stays aligned to the world
            // axes.
            const Quat rotation = collider->FollowsRotation() ? t.Rotation() : Quat(1, 0, 0, 0);
            // Read from the right: the unit cube is scaled, then turned, then moved to the
            // collider's centre.
            const Mat4 world = glm::translate(Mat4(1.0f), collider->WorldCenter()) *
                               glm::mat4_cast(rotation) * glm::scale(Mat4(1.0f), size);
            out.AddBox(world);
        }
    };
    // Visits an object and its children; an inactive or dying object ends its whole branch. The
    // lambda receives itself as `self` because it cannot call itself by name.
    auto walk = [&](auto& self, SceneObject& o) -> void {
        if (!o.ActiveInHierarchy() || o.IsDestroyPending()) return;
        add(o);
        const Transform& t = o.GetTransform();
        for (size_t i = 0; i < t.ChildCount(); ++i)
            self(self, t.GetChild(i).Owner());
    };
    if (collectObjects == NavCollectObjects::Scene && Owner().GetScene()) {
        const Scene& scene = *Owner().GetScene();
        for (size_t i = 0; i < scene.RootCount(); ++i)
            walk(walk, scene.GetRoot(i));
    } else {
        // Without a scene, or with another collection setting, only this object and its children
        // count.
        walk(walk, Owner());
    }
}

bool NavMeshSurface::BuildNavMesh() {
    NavMeshGeometry geometry;
    CollectGeometry(geometry);
    std::string error;
    NavMesh& mesh = NavMesh::Get();
    if (!mesh.Build(geometry, settings, error)) {
        Log::Error("[Nav] Unable to build the navigation mesh of " + Owner().Name() + ": " + error);
        return false;
    }
    // Remembered for OnDisable, which compares it with the version then in use.
    _builtVersion = mesh.Version();
    Log::Info("[Nav] Navigation mesh of " + Owner().Name() + ": " +
              std::to_string(mesh.PolygonCount()) + " polygons from " +
              std::to_string(geometry.TriangleCount()) + " triangles");
    return true;
}

// --- agent -----------------------------------------------------------------------------

bool NavAgent::EnsureLocated() {
    NavMesh* mesh = NavMesh::Find();
    if (!mesh || !mesh->IsBuilt()) {
        // The location is dropped but _hasPath stays, so the destination is searched again once a
        // mesh is back.
        _location = {};
        return false;
    }
    if (_meshVersion != mesh->Version() || _location.polygon == 0) {
        // Stored before the SetDestination call below, which calls this method again. By then the
        // version matches and a polygon is set, so the nested call returns at once instead of
        // recursing.
        _meshVersion = mesh->Version();
        // The transform sits baseOffset above the surface, while locations lie on it.
        const Vec3 feet = GetTransform().Position() - Vec3(0, baseOffset, 0);
        if (!mesh->Locate(feet, mesh->AgentExtents(), _location)) return false;
        // A new mesh: the path found on the old one is gone; look again.
        if (_hasPath) SetDestination(_destination);
    }
    return _location.polygon != 0;
}

// Only reports the last known state. A new mesh makes this false until EnsureLocated has run
// again.
bool NavAgent::IsOnNavMesh() const {
    NavMesh* mesh = NavMesh::Find();
    return mesh && mesh->IsBuilt() && _meshVersion == mesh->Version() && _location.polygon != 0;
}

bool NavAgent::SetDestination(const Vec3& target) {
    _destination = target;
    _corner = 0;
    NavMesh* mesh = NavMesh::Find();
    const bool located = EnsureLocated();
    // `mesh` is not tested here because EnsureLocated returns true only when there is one.
    if (!located || !mesh->CalculatePath(_location.position, target, _path)) {
        _path.Clear();
        _hasPath = false;
        _remaining = 0;
        return false;
    }
    _hasPath = true;
    // Corner 0 is where the agent already stands, so it heads for the next one. A path of one
    // corner keeps index 0.
    if (_path.corners.size() > 1) _corner = 1;
    UpdateRemaining();
    return true;
}

void NavAgent::ResetPath() {
    _path.corners.clear();
    // Complete rather than invalid: the path was dropped on request, not because a search failed.
    _path.status = NavMeshPathStatus::PathComplete;
    _hasPath = false;
    _remaining = 0;
    _corner = 0;
}

bool NavAgent::Warp(const Vec3& position) {
    NavMesh* mesh = NavMesh::Find();
    if (!mesh || !mesh->IsBuilt()) return false;
    NavMeshLocation at;
    // Everything is checked before anything changes, so a failed warp leaves position, velocity
    // and path as they were.
    if (!mesh->Locate(position, mesh->AgentExtents(), at)) return false;
    _location = at;
    _meshVersion = mesh->Version();
    _velocity = Vec3(0.0f);
    ResetPath();
    GetTransform().SetPosition(at.position + Vec3(0, baseOffset, 0));
    return true;
}

void NavAgent::OnEnable() {
    // Forgets the old polygon so that the first update locates the agent from its transform, which
    // may have moved while it was disabled.
    _location = {};
    _meshVersion = 0;
}

void NavAgent::OnDisable() {
    _velocity = Vec3(0.0f);
    ResetPath();
}

// Remaining distance is the way to the current corner plus all later segments, so corners already
// passed do not count.
void NavAgent::UpdateRemaining() {
    if (!_hasPath || _path.corners.empty()) {
        _remaining = 0;
        return;
    }
    const size_t i = std::min(_corner, _path.corners.size() - 1);
    float d = glm::length(_path.corners[i] - _location.position);
    for (size_t k = i + 1; k < _path.corners.size(); ++k)
        d += glm::length(_path.corners[k] - _path.corners[k - 1]);
    _remaining = d;
}

void NavAgent::Update() {
    const float dt = Time::DeltaTime();
    // A paused frame does nothing; further down the movement is divided by dt.
    if (!(dt > 0)) return;
    if (!EnsureLocated()) {
        _velocity = Vec3(0.0f);
        return;
    }
    // Corners the agent has reached.
    auto flat = [](Vec3 v) { return Vec3(v.x, 0, v.z); };
    // Compared without height, since the agent moves horizontally. The radius is at least 0.05 and
    // grows with the step: speed 5 at dt 0.02 covers 0.1 a frame, and a smaller radius could be
    // overshot. The last corner is never skipped.
    while (_hasPath && _corner + 1 < _path.corners.size() &&
           glm::length(flat(_path.corners[_corner] - _location.position)) <
               std::max(0.05f, glm::length(_velocity) * dt))
        ++_corner;
    UpdateRemaining();

    Vec3 desired(0.0f);
    // Braking and the end-of-path limit apply only on the final stretch, so inner corners are
    // taken at full speed.
    const bool last = !_hasPath || _corner + 1 >= _path.corners.size();
    if (_hasPath && !_stopped && _remaining > stoppingDistance) {
        const Vec3 to = flat(_path.corners[_corner] - _location.position);
        const float len = glm::length(to);
        if (len > 1e-5f) {
            // On the final stretch speed is capped at sqrt(2ad), the speed from which the agent
            // can still stop in distance d. With acceleration 8 and 1 unit left the cap is 4.
            float s = speed;
            if (autoBraking && last)
                s = std::min(s, std::sqrt(2 * std::max(acceleration, 0.01f) *
                                          std::max(_remaining - stoppingDistance, 0.0f)));
            desired = to / len * s;
        }
    }
    // Without a path, when stopped or within the stopping distance, desired is zero, so the agent
    // slows down at the same rate as it speeds up.
    _velocity = math::MoveTowards(_velocity, desired, std::max(acceleration, 0.0f) * dt);
    Vec3 step = _velocity * dt;
    if (_hasPath && last) {
        // Never step past the end of the path.
        const float left = std::max(_remaining - stoppingDistance, 0.0f);
        const float len = glm::length(step);
        // Shortens the step to the distance left: with 0.1 left, a step of 0.25 is scaled by 0.4.
        if (len > left && len > 0) step *= left / len;
    }
    if (glm::dot(step, step) > 0) {
        NavMesh& mesh = NavMesh::Get();
        const Vec3 before = _location.position;
        if (!mesh.MoveAlongSurface(_location, _location.position + step)) {
            // The polygon is no longer usable. Dropping it makes the next update locate the agent
            // from its transform and search the path again.
            _location = {};
            _velocity = Vec3(0.0f);
            return;
        }
        // Taken from the distance really covered, so an agent held back by the mesh border shows
        // its true, lower speed.
        _velocity = flat(_location.position - before) / dt;
        // With updatePosition off the agent still moves its own location, but the transform is
        // left alone.
        if (updatePosition) GetTransform().SetPosition(_location.position + Vec3(0, baseOffset, 0));
    }
    // The threshold is on the squared length, so below a speed of 0.01 the agent keeps its heading
    // instead of turning to noise.
    if (updateRotation && glm::dot(_velocity, _velocity) > 1e-4f) {
        const Quat want = math::LookRotation(glm::normalize(_velocity), math::Up());
        const Quat have = GetTransform().Rotation();
        // fabs picks the shorter turn, since a quaternion and its negative are the same rotation.
        // The min keeps rounding above 1 from making acos return NaN.
        const float angle =
            glm::degrees(2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(have, want)))));
        const float maxTurn = angularSpeed * dt;
        // Turns by at most maxTurn degrees: at 120 degrees per second and dt 0.02 that is 2.4, so
        // a turn of 90 covers 2.4 / 90 of the way. The test for tiny angles avoids dividing by
        // zero.
        GetTransform().SetRotation(
            angle <= maxTurn || angle < 1e-3f ? want : glm::slerp(have, want, maxTurn / angle));
    }
    // The location has moved since the first call, so the arrival test needs a fresh distance.
    UpdateRemaining();
    // The step was cut to end exactly at the stopping distance; the small margin absorbs rounding
    // that could leave it just short.
    if (_hasPath && last && _remaining <= stoppingDistance + 1e-4f) {
        // Arrived: stands still at the end.
        _velocity = Vec3(0.0f);
    }
}

}  // namespace ih
