// Stack layouts: where slot i of a visual stack lies (in the stack's local space) and how
// many slots there are. One layout component sits beside each stack.
//
//   PackedStackSettings  a grid of cells, filled a layer at a time or a column at a time
//   MessyStackSettings   spots drawn at creation with a wanted minimum spacing; once the
//                        stack is full, further objects go to a random existing spot
#pragma once

#include "platform/core/Math.hpp"
#include "platform/math/Random.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/scene/Component.hpp"

#include <vector>

namespace PallimorTools::Vault {

class VaultStack;

class StackSettings : public ih::Component {
    IH_ABSTRACT_CLASS(StackSettings, ih::Component)

public:
    void Awake() override {}
    virtual int Max() = 0;
    virtual ih::Vec3 GetCenter() = 0;  // world position
    virtual ih::Vec3 GetLocalPosition(int index) = 0;
    virtual ih::Quat GetLocalRotation(int index);  // identity here
};

class PackedStackSettings final : public StackSettings {
    IH_CLASS(PackedStackSettings, StackSettings)

public:
    enum class StackingModePriority { Surface = 0, Height = 1 };

private:
    ih::Vec3 _offset{0, 0, 0};         // local position of the grid's corner
    ih::Vec3 _itemBoundSize{0, 0, 0};  // size of one cell
    ih::IVec3 _max{5, 10, 5};          // cells along x, y (height) and z
    // Surface: fill a layer, then go up; Height: fill a column, then move on.
    StackingModePriority _stackingPriority = StackingModePriority::Surface;

public:
    int Max() override;  // x × y × z
    ih::Vec3 GetCenter() override;
    // The centre of the slot's cell; slots past Max() continue the same pattern.
    ih::Vec3 GetLocalPosition(int index) override;
};

class MessyStackSettings final : public StackSettings {
    IH_CLASS(MessyStackSettings, StackSettings)

public:
    enum class StackingZoneType { Square = 0, Circle = 1 };

    static constexpr int MAX_ITERATION_DISTANCE = 5;  // candidates drawn per spot at most
    static constexpr uint32_t RANDOM_SEED = 270369;

private:
    StackingZoneType _stackingZone = StackingZoneType::Square;
    ih::Vec3 _offset{0, 0, 0};  // added to every spot
    float _radius = 1;          // circle zone
    // Square zone: from the local origin toward +x and +z.
    ih::Vec2 _squareBound{1, 1};
    int _max = 20;
    float _minDistance = 0.25f;
    bool _randomRotation = false;  // turn each spot about the vertical axis

public:
    // Draws the spots (the square heap is the same every run; circles and rotations use
    // the engine's shared generator).
    void Awake() override;
    int Max() override { return _max; }
    ih::Vec3 GetCenter() override;  // the object's world position
    // Spot i while the stack has room; when it is full, the spot the last rotation look-up
    // drew.
    ih::Vec3 GetLocalPosition(int index) override;
    // Spot i's turn while the stack has room; when it is full, draws a random spot.
    ih::Quat GetLocalRotation(int index) override;

    const std::vector<ih::Vec3>& AllPositions() const { return _allPositions; }
    const std::vector<ih::Quat>& AllRotations() const { return _allRotations; }

private:
    bool StackIsFull();
    ih::Vec3 Candidate();
    int SpotIndex(int index) const;

    std::vector<ih::Vec3> _allPositions;
    std::vector<ih::Quat> _allRotations;
    ih::XorShift32 _rand{RANDOM_SEED};
    ih::Ref<VaultStack> _stack;
    int _randomIndex = 0;
};

}  // namespace PallimorTools::Vault

IH_ENUM(PallimorTools::Vault::PackedStackSettings::StackingModePriority, Surface, Height)
IH_ENUM(PallimorTools::Vault::MessyStackSettings::StackingZoneType, Square, Circle)
