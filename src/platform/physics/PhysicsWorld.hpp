// The physics world (Bullet underneath): colliders, layers and trigger notifications.
//
// One world per engine, created on first use. It steps in FramePhase::FixedStep: object
// transforms reach Bullet, overlaps are found, and trigger notifications go out in a fixed
// order: enters, then stays, then exits; within each, by the creation order of the older
// collider of the pair, then of the younger. For one pair the older collider's object hears
// first. Each collider is one convex shape; a pair of colliders is tracked by their two
// handles: enter on the first step they touch, exit on the first step they do not (or at
// once when either leaves the world), and each side hears an exit only after its enter.
//
// Layers 0-31: a collider's layer is its object's layer. Two colliders interact only when
// the layer matrix lets their layers collide; colliders on one object never pair. The
// matrix, layer names and gravity come from the settings asset "PhysicsSettings" (all
// layers collide when it is missing).
#pragma once

#include "platform/assets/Assets.hpp"
#include "platform/event/Event.hpp"
#include "platform/scene/Engine.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ih {

class Collider;

struct LayerPair {
    IH_RECORD(LayerPair)
public:
    int a = 0;
    int b = 0;
};

class PhysicsSettings final : public SettingsAsset {
    IH_CLASS(PhysicsSettings, SettingsAsset)
public:
    float gravity = 9.81f;                     // units per second², pulling along -Y
    std::vector<std::string> layerNames;       // by layer number; may be shorter than 32
    std::vector<LayerPair> ignoredLayerPairs;  // pairs of layers that never interact
};

class PhysicsWorld final : public EngineService {
public:
    static constexpr int LAYER_COUNT = 32;
    static constexpr int SYSTEM_ORDER = 0;  // within FramePhase::FixedStep

    PhysicsWorld();
    ~PhysicsWorld() override;

    // The current engine's world, created on first use.
    static PhysicsWorld& Get();
    // The current engine's world if it exists (nullptr while none, or while shutting down).
    static PhysicsWorld* Find();

    // --- layers ---
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    // Takes effect for overlaps at the next step; pairs that stop interacting exit then.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    // Bit i set: `layer` interacts with layer i.
    uint32_t CollisionMask(int layer) const;
    int NameToLayer(std::string_view name) const;  // -1 when no layer has that name
    std::string LayerToName(int layer) const;      // "" for unnamed layers
    float Gravity() const { return _gravity; }
    void SetGravity(float gravity);  // ignored unless finite

    // --- stepping ---
    // One physics step: sync, overlap detection, notifications (the FixedStep system).
    void Step();
    // Brings every collider's transform and fields to Bullet now (queries between steps).
    void SyncTransforms();

    // --- figures (tests, benchmarks, debug panel) ---
    size_t ColliderCount() const;
    size_t PairCount() const;  // overlapping pairs that have been entered
    uint64_t StepCount() const { return _steps; }

    // Platform-internal (CharacterBody); the Bullet side lives in PhysicsInternal.hpp.
    struct Impl;
    Impl& Internal() { return *_impl; }
    // Registers `collider` now if it is enabled on an active object and not yet held.
    void EnsureRegistered(Collider& collider);

private:
    friend class Collider;
    void Register(Collider& collider);
    // Sends exits for every entered pair of `collider` unless `notify` is false.
    void Unregister(Collider& collider, bool notify);
    void RebuildFilters();

    std::unique_ptr<Impl> _impl;
    uint32_t _masks[LAYER_COUNT];
    std::vector<std::string> _layerNames;
    float _gravity = 9.81f;
    uint64_t _steps = 0;
    Subscription _system;
};

}  // namespace ih
