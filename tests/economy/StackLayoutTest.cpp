/*
 * Tests two ways of placing stacked items. The packed layout computes a slot from its index, grid,
 * cell size and offset, which a table of cases spells out slot by slot. The messy layout holds a
 * list of pseudo-random spots, and the tests check that it repeats, keeps its spacing and stays in
 * its zone. When the linked stack is full, rotation and position must be asked for in that order,
 * since they share one draw.
 */
#include "economy/EconomyFixture.hpp"
#include "economy/StackSettings.hpp"
#include "economy/VaultStack.hpp"
#include "platform/reflect/JsonIO.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace ih::test {
namespace {

using PallimorTools::Vault::MessyStackSettings;
using PallimorTools::Vault::PackedStackSettings;
using PallimorTools::Vault::VaultVisualStack;
using Priority = PackedStackSettings::StackingModePriority;
using Zone = MessyStackSettings::StackingZoneType;

// One grid and its first slots; the list may stop well before the grid is full.
struct PackedCase {
    const char* name;
    Priority priority;
    IVec3 grid;
    Vec3 cell;
    Vec3 offset;
    std::vector<Vec3> slots;  // slot i's local position
};

class PackedLayoutTest : public EngineTest, public ::testing::WithParamInterface<PackedCase> {};

TEST_P(PackedLayoutTest, SlotsAreCellCentresInFillOrder) {
    const PackedCase& c = GetParam();
    SceneObject* o = SceneObject::Create("Crate");
    auto& layout = o->AddComponent<PackedStackSettings>();
    layout._stackingPriority = c.priority;
    layout._max = c.grid;
    layout._itemBoundSize = c.cell;
    layout._offset = c.offset;
    // A count of 0 along x gives a maximum of 0, yet slots can still be asked for, as the last
    // case does.
    EXPECT_EQ(layout.Max(), c.grid.x * c.grid.y * c.grid.z);
    // A position is offset + cell * (index + 0.5) on each axis. In a 2 by 3 by 2 grid filled by
    // surface, a layer holds 4, so slot 4 starts the second layer at (0.5, 1.5, 0.5). With cell
    // 0.5 and offset -1 along x, slot 0 sits at -0.75.
    for (size_t i = 0; i < c.slots.size(); ++i)
        EXPECT_EQ(layout.GetLocalPosition(int(i)), c.slots[i]) << "slot " << i;
    EXPECT_EQ(layout.GetLocalRotation(3), Quat(1, 0, 0, 0));
}

// The lambda turns each case's name into the test name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Grids, PackedLayoutTest,
    ::testing::Values(
        // A layer (x, then z) before going up.
        PackedCase{"SurfaceFillsALayerFirst",
                   Priority::Surface,
                   {2, 3, 2},
                   Vec3(1),
                   Vec3(0),
                   {{0.5f, 0.5f, 0.5f},
                    {1.5f, 0.5f, 0.5f},
                    {0.5f, 0.5f, 1.5f},
                    {1.5f, 0.5f, 1.5f},
                    {0.5f, 1.5f, 0.5f}}},
        // A column before moving along x, then along z.
        PackedCase{"HeightFillsAColumnFirst",
                   Priority::Height,
                   {2, 3, 2},
                   Vec3(1),
                   Vec3(0),
                   {{0.5f, 0.5f, 0.5f},
                    {0.5f, 1.5f, 0.5f},
                    {0.5f, 2.5f, 0.5f},
                    {1.5f, 0.5f, 0.5f},
                    {1.5f, 1.5f, 0.5f},
                    {1.5f, 2.5f, 0.5f},
                    {0.5f, 0.5f, 1.5f}}},
        PackedCase{"CellSizeAndOffset",
                   Priority::Surface,
                   {3, 2, 1},
                   Vec3(0.5f, 0.2f, 2),
                   Vec3(-1, 0, 1),
                   {{-0.75f, 0.1f, 2}, {-0.25f, 0.1f, 2}, {0.25f, 0.1f, 2}, {-0.75f, 0.3f, 2}}},
        // A zero count along x: the whole index stays the column, everything else is 0.
        PackedCase{"ZeroWidthDividesToNothing",
                   Priority::Surface,
                   {0, 3, 2},
                   Vec3(1),
                   Vec3(0),
                   {{0.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}, {2.5f, 0.5f, 0.5f}}}),
    [](const auto& info) { return std::string(info.param.name); });

class PackedLayoutCentreTest : public EngineTest {};

TEST_F(PackedLayoutCentreTest, DefaultsToTwoHundredFiftySlotsAndCentresOnTheGrid) {
    SceneObject* o = SceneObject::Create("Crate");
    o->GetTransform().SetPosition({10, 1, 0});
    auto& layout = o->AddComponent<PackedStackSettings>();
    EXPECT_EQ(layout.Max(), 250);
    layout._itemBoundSize = {0.4f, 0.2f, 0.6f};
    layout._offset = {1, 0, 0};
    // The centre is taken across x and z only, with 5 cells each way by default: x is 10 + 1 + 1 =
    // 12 and z is 1.5. The height stays at the object's own 1, however tall the grid is.
    EXPECT_EQ(layout.GetCenter(), Vec3(10 + 1 + 0.4f * 5 / 2, 1, 0.6f * 5 / 2));
}

class MessyLayoutTest : public EconomyTest {
protected:
    // Builds a heap that takes gold only. heapStack is overwritten on each call and so refers to
    // the heap made last.
    MessyStackSettings& MakeHeap(Zone zone, int max, Vec2 bound, float spacing, float radius = 1,
                                 bool randomRotation = false, Vec3 offset = Vec3(0),
                                 const std::string& name = "Heap") {
        SceneObject* o = SceneObject::Create(name);
        // The object stays inactive until both components are set up, so that activation finds the
        // final settings; callers read the spots straight after.
        o->SetActive(false);
        auto& layout = o->AddComponent<MessyStackSettings>();
        layout._stackingZone = zone;
        layout._max = max;
        layout._squareBound = bound;
        layout._minDistance = spacing;
        layout._radius = radius;
        layout._randomRotation = randomRotation;
        layout._offset = offset;
        heapStack = &o->AddComponent<VaultVisualStack>();
        heapStack->_currencies = {gold};
        o->SetActive(true);
        return layout;
    }
    // Compares the full text of each line, so heaps that share a name are counted together.
    size_t Exhausted(const std::string& name) const {
        size_t n = 0;
        for (const auto& line : log.Lines())
            n += line.text ==
                 "Max iteration to find a new random position for " + name + " has been reached";
        return n;
    }
    VaultVisualStack* heapStack = nullptr;
};

TEST_F(MessyLayoutTest, SquareHeapIsTheSameEveryTimeAndKeepsItsSpacingWhenThereIsRoom) {
    MessyStackSettings& a = MakeHeap(Zone::Square, 20, {10, 6}, 0.25f, 1, false, {0, 0.1f, 0});
    MessyStackSettings& b = MakeHeap(Zone::Square, 20, {10, 6}, 0.25f, 1, false, {0, 0.1f, 0});
    // Two heaps with equal settings must agree spot by spot, which holds only if each starts its
    // generator from the same seed.
    EXPECT_EQ(a.AllPositions(), b.AllPositions());
    ASSERT_EQ(a.AllPositions().size(), 20u);

    // The first spot is the first two draws of the layout's generator, from 270369.
    XorShift32 draws{MessyStackSettings::RANDOM_SEED};
    // The draws are taken into variables first because x must get the first and z the second; as
    // arguments of one call their order would not be fixed.
    const float r1 = draws.NextFloat(), r2 = draws.NextFloat();
    EXPECT_EQ(a.AllPositions()[0], Vec3(10 * r1, 0.1f, 6 * r2));
    for (size_t i = 0; i < 20; ++i) {
        const Vec3 p = a.AllPositions()[i];
        EXPECT_GE(p.x, 0);
        // The upper edge is excluded, as a draw stays below 1.
        EXPECT_LT(p.x, 10);
        EXPECT_GE(p.z, 0);
        EXPECT_LT(p.z, 6);
        EXPECT_FLOAT_EQ(p.y, 0.1f);
        EXPECT_EQ(a.AllRotations()[i], Quat(1, 0, 0, 0));
        EXPECT_EQ(a.GetLocalPosition(int(i)), p);
    }
    // Covers both heaps, since they share the name.
    EXPECT_EQ(Exhausted("Heap"), 0u);
    // The offset of 0.1 is not part of the centre.
    EXPECT_EQ(a.GetCenter(), a.GetTransform().Position());
}

TEST_F(MessyLayoutTest, CrowdedSquareTakesItsFifthCandidateAndSaysSoOncePerSpot) {
    MessyStackSettings& heap = MakeHeap(Zone::Square, 20, {0.5f, 0.5f}, 0.25f);
    const auto& spots = heap.AllPositions();
    // A spot closer than the spacing to an earlier one can only be a fifth candidate.
    size_t crowded = 0;
    for (size_t i = 1; i < spots.size(); ++i) {
        bool close = false;
        // Looks at earlier spots only, because those were the ones a new spot had to avoid when it
        // was chosen.
        for (size_t j = 0; j < i; ++j)
            close = close || glm::distance(spots[i], spots[j]) < 0.25f;
        crowded += close;
    }
    const size_t said = Exhausted("Heap");
    EXPECT_GT(crowded, 5u);
    // There can be more messages than crowded spots, since a fifth candidate may happen to keep
    // its distance.
    EXPECT_GE(said, crowded);
    // The first spot has no neighbour to avoid, so at most 19 of the 20 can run out of tries.
    EXPECT_LE(said, spots.size() - 1);
}

TEST_F(MessyLayoutTest, CircleHeapStaysInsideItsRadiusAndRandomTurnsAreWholeDegreesAboutY) {
    MessyStackSettings& heap = MakeHeap(Zone::Circle, 30, {1, 1}, 0.1f, 2, true);
    for (size_t i = 0; i < heap.AllPositions().size(); ++i) {
        const Vec3 p = heap.AllPositions()[i];
        EXPECT_EQ(p.y, 0);
        EXPECT_LE(glm::length(p), 2.0f + 1e-5f);
        const Quat q = heap.AllRotations()[i];
        // If up still points up after the turn, the rotation is about Y alone.
        EXPECT_NEAR((q * math::Up()).y, 1, 1e-5f);
        const float yaw = math::ToEulerDegrees(q).y;
        EXPECT_LT(yaw, 180.0f);
        EXPECT_NEAR(yaw, std::round(yaw), 1e-2f);
    }
}

TEST_F(MessyLayoutTest, FullHeapSendsNewObjectsToARandomExistingSpot) {
    MessyStackSettings& heap = MakeHeap(Zone::Square, 3, {4, 4}, 0.25f, 1, true);
    Account* account = Vault::OpenAccount("heap");
    heapStack->Link(account);
    account->Gain(gold, 2);
    // Two items fill slots 0 and 1, so index 2 is still free and maps straight to its own spot.
    EXPECT_EQ(heap.GetLocalPosition(2), heap.AllPositions()[2]);  // room: spot i is slot i
    account->Gain(gold, 1);
    ASSERT_EQ(heapStack->Items().size(), 3u);

    std::vector<int> drawn;
    for (int k = 0; k < 30; ++k) {
        // The rotation has to be asked for first: it draws the spot and the position call then
        // answers for the same one. Index 7 lies beyond the three spots, which forces a draw.
        const Quat q = heap.GetLocalRotation(7);
        const Vec3 p = heap.GetLocalPosition(7);
        int spot = -1;
        for (int i = 0; i < 3; ++i)
            if (heap.AllPositions()[size_t(i)] == p) spot = i;
        // Fatal on failure, because -1 would be used as an index next.
        ASSERT_GE(spot, 0);
        EXPECT_EQ(q, heap.AllRotations()[size_t(spot)]);  // the spot the rotation drew
        drawn.push_back(spot);
    }
    // Thirty equal draws would mean that new objects pile up on a single spot.
    EXPECT_NE(std::count(drawn.begin(), drawn.end(), drawn.front()), 30);
}

}  // namespace
}  // namespace ih::test

namespace ih::test {
namespace {

TEST_F(PackedLayoutCentreTest, ContentWritesTheGridAsWholeNumbers) {
    SceneObject* o = SceneObject::Create("Crate");
    auto& layout = o->AddComponent<PackedStackSettings>();
    JsonReader reader("PlayerStack.json");
    ASSERT_TRUE(FromJson(
        layout, Json::parse(R"({"_max": [1, 30, 1], "_stackingPriority": "Height"})"), reader))
        << reader.Error();
    EXPECT_EQ(layout._max, IVec3(1, 30, 1));
    EXPECT_EQ(layout._stackingPriority, Priority::Height);
    EXPECT_EQ(ToJson(layout)["_max"], Json::parse("[1, 30, 1]"));
    // A fraction, a missing entry and a bare number must each be refused with the same message.
    for (const char* bad : {R"({"_max": [1, 2.5, 1]})", R"({"_max": [1, 2]})", R"({"_max": 5})"}) {
        JsonReader r("PlayerStack.json");
        EXPECT_FALSE(FromJson(layout, Json::parse(bad), r)) << bad;
        EXPECT_NE(r.Error().find("an array of 3 whole numbers"), std::string::npos) << r.Error();
    }
    // The refused reads leave the grid from the earlier valid one in place.
    EXPECT_EQ(layout._max, IVec3(1, 30, 1));
}

}  // namespace
}  // namespace ih::test
