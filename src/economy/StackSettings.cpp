/*
 * Works out the place and turn of the objects in a visual stack. The packed layout keeps no state
 * and derives a position from the index by division on each call. The messy layout fills two
 * tables in Awake and afterwards reads from them. Once its stack is full, GetLocalRotation draws a
 * spot and stores it in _randomIndex, and GetLocalPosition reads that value, so ask for the
 * rotation first if the two are to belong to the same spot.
 */
#include "economy/StackSettings.hpp"

#include "core/Extensions.hpp"
#include "economy/VaultStack.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"

#include <algorithm>

using PallimorTools::Vault::MessyStackSettings;
using PallimorTools::Vault::PackedStackSettings;
using PallimorTools::Vault::StackSettings;

IH_TYPE(PallimorTools::Vault::StackSettings) {}

IH_TYPE(PallimorTools::Vault::PackedStackSettings) {
    t.Field("_offset", &PackedStackSettings::_offset);
    t.Field("_itemBoundSize", &PackedStackSettings::_itemBoundSize);
    t.Field("_max", &PackedStackSettings::_max);
    t.Field("_stackingPriority", &PackedStackSettings::_stackingPriority);
}

IH_TYPE(PallimorTools::Vault::MessyStackSettings) {
    t.Field("_stackingZone", &MessyStackSettings::_stackingZone);
    t.Field("_offset", &MessyStackSettings::_offset);
    t.Field("_radius", &MessyStackSettings::_radius);
    t.Field("_squareBound", &MessyStackSettings::_squareBound);
    t.Field("_max", &MessyStackSettings::_max);
    t.Field("_minDistance", &MessyStackSettings::_minDistance);
    t.Field("_randomRotation", &MessyStackSettings::_randomRotation);
}

namespace PallimorTools::Vault {

using Core::Extensions::MathX;

ih::Quat StackSettings::GetLocalRotation(int) {
    return ih::Quat(1, 0, 0, 0);
}

// --- packed ----------------------------------------------------------------------------

int PackedStackSettings::Max() {
    return _max.x * _max.y * _max.z;
}

// Halves the grid's extent along x and z but adds no height, so the point lies at the level of the
// grid's floor. Five cells of width 1 move it 2.5 along x.
ih::Vec3 PackedStackSettings::GetCenter() {
    return GetTransform().Position() + _offset +
           ih::Vec3(_itemBoundSize.x * float(_max.x) / 2, 0, _itemBoundSize.z * float(_max.z) / 2);
}

ih::Vec3 PackedStackSettings::GetLocalPosition(int index) {
    int column, height, row;
    int a, b;
    if (_stackingPriority == StackingModePriority::Surface) {
        // The remainder comes back through the last argument. With _max 5, 10, 5, index 37 gives 7
        // remainder 2, then 1 remainder 2: column 2, row 2, height 1.
        const int n = MathX::EuclidianDivision(index, _max.x, a);
        const int c = MathX::EuclidianDivision(n, _max.z, b);
        column = a;
        row = b;
        height = c;
    } else {
        // Here the height runs fastest. With the same _max, index 37 gives 3 remainder 7, then 0
        // remainder 3: height 7, column 3, row 0.
        const int n = MathX::EuclidianDivision(index, _max.y, a);
        const int c = MathX::EuclidianDivision(n, _max.x, b);
        height = a;
        column = b;
        row = c;
    }
    // _offset is the grid's corner, so half a cell is added to reach the cell's centre: column 2
    // of width 1 lies at 2.5.
    return _offset + ih::Vec3((float(column) + 0.5f) * _itemBoundSize.x,
                              (float(height) + 0.5f) * _itemBoundSize.y,
                              (float(row) + 0.5f) * _itemBoundSize.z);
}

// --- messy -----------------------------------------------------------------------------

void MessyStackSettings::Awake() {
    _stack = GetComponent<VaultStack>();
    // Look-ups on a full stack also advance this generator, so it goes back to the seed before the
    // spots are drawn.
    _rand.state = RANDOM_SEED;
    // A negative _max gives empty tables instead of a huge size_t.
    const int count = std::max(0, Max());
    _allPositions.assign(size_t(count), ih::Vec3(0));
    _allRotations.assign(size_t(count), ih::Quat(1, 0, 0, 0));
    const float minDistanceSq = _minDistance * _minDistance;
    for (int i = 0; i < count; ++i) {
        ih::Vec3 candidate{0};
        for (int drawn = 1; drawn <= MAX_ITERATION_DISTANCE; ++drawn) {
            candidate = Candidate();
            // The last candidate is taken without a distance check, so the search ends after five
            // draws and the spot still gets a position.
            if (drawn == MAX_ITERATION_DISTANCE) {
                ih::Log::Info("Max iteration to find a new random position for " + Owner().Name() +
                              " has been reached");
                break;
            }
            bool tooClose = false;
            for (int j = 0; j < i && !tooClose; ++j) {
                const ih::Vec3 d = candidate - _allPositions[size_t(j)];
                tooClose = glm::dot(d, d) < minDistanceSq;
            }
            if (!tooClose) break;
        }
        _allPositions[size_t(i)] = candidate + _offset;
        // Without random rotation the entry keeps the identity set by assign above.
        if (_randomRotation)
            _allRotations[size_t(i)] =
                ih::math::EulerDegrees(ih::Vec3(0, float(ih::Random::Range(0, 180)), 0));
    }
}

ih::Vec3 MessyStackSettings::Candidate() {
    if (_stackingZone == StackingZoneType::Square) {
        const float r1 = _rand.NextFloat();
        const float r2 = _rand.NextFloat();
        return {_squareBound.x * r1, 0, _squareBound.y * r2};
    }
    // Drops the height of a point in the unit sphere, which leaves a point within _radius of the
    // local origin.
    const ih::Vec3 p = ih::Random::InsideUnitSphere();
    return {p.x * _radius, 0, p.z * _radius};
}

// A layout with no VaultStack beside it never counts as full.
bool MessyStackSettings::StackIsFull() {
    const VaultStack* stack = _stack.Get();
    return stack && int(stack->Items().size()) >= Max();
}

// Returns -1 when there are no spots. Other indices are clamped: with 20 spots, 25 becomes 19 and
// -3 becomes 0.
int MessyStackSettings::SpotIndex(int index) const {
    if (_allPositions.empty()) return -1;
    return std::clamp(index, 0, int(_allPositions.size()) - 1);
}

ih::Vec3 MessyStackSettings::GetCenter() {
    return GetTransform().Position();
}

ih::Vec3 MessyStackSettings::GetLocalPosition(int index) {
    const int spot = SpotIndex(StackIsFull() ? _randomIndex : index);
    return spot < 0 ? _offset : _allPositions[size_t(spot)];
}

// On a full stack each call draws again and changes _randomIndex. The product is shifted down by
// 32 bits, so a draw of 2147483648 with 20 spots gives spot 10. With _max 0 the stack is full but
// the table is empty, and the result is the identity.
ih::Quat MessyStackSettings::GetLocalRotation(int index) {
    if (StackIsFull() && !_allRotations.empty()) {
        // A whole number below Max() from the top bits of the product.
        _randomIndex = int((uint64_t(_rand.Next()) * uint64_t(_allRotations.size())) >> 32);
        return _allRotations[size_t(_randomIndex)];
    }
    const int spot = SpotIndex(index);
    return spot < 0 ? ih::Quat(1, 0, 0, 0) : _allRotations[size_t(spot)];
}

}  // namespace PallimorTools::Vault
