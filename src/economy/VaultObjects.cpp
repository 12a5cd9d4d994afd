// The vault's scene objects: display objects, collectibles and the jumps that carry them.
#include "core/ObjectPooler.hpp"
#include "economy/Collectible.hpp"
#include "economy/Vault.hpp"
#include "platform/log/Log.hpp"
#include "platform/math/Random.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/render/Renderers.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/tween/Tween.hpp"

#include <unordered_map>

namespace PallimorTools::Vault {
namespace {

using Core::DesignPatterns::ObjectPooler;

// Stand-in cubes for currencies without a display template: one prototype per currency,
// so that the cubes are pooled like every other display object.
struct StandInCubes final : ih::EngineService {
    // Keyed by the currency's address. The Ref reads as null once its cube is destroyed, which
    // makes For build a new one in the same slot.
    std::unordered_map<const Currency*, ih::Ref<ih::SceneObject>> prototypes;

    ih::SceneObject& For(const Currency& currency) {
        ih::Ref<ih::SceneObject>& slot = prototypes[&currency];
        if (ih::SceneObject* o = slot.Get()) return *o;
        // Placed under the scenes' prototype parent because this cube is only a model: the pooler
        // makes the copies that appear in the world.
        ih::SceneObject* cube = ih::SceneObject::Create(
            currency.Name() + "_Cube", &ih::Engine::Current().Scenes().Prototypes());
        cube->GetTransform().SetLocalScale(ih::Vec3(0.5f));
        auto& renderer = cube->AddComponent<ih::MeshRenderer>();
        renderer.mesh = ih::MeshShape::Box;
        renderer.color = currency.color;
        slot = cube;
        return *cube;
    }
};

// Swaps the caller's const pointer for the vault's own entry, or null when the currency is not in
// the list. The creation functions start here, so an unknown currency ends them without an error
// line.
Currency* Registered(const Currency* currency) {
    Currency* found = nullptr;
    return Vault::TryGetCurrency(currency, found) ? found : nullptr;
}

}  // namespace

// Prefers the currency's own template and falls back to the cube. Both go through the pooler, so
// the caller returns either kind the same way, with ObjectPooler::Destroy.
ih::SceneObject* Vault::CreateCurrencyDisplay(const Currency* currency, const ih::Vec3& position) {
    Currency* c = Registered(currency);
    if (!c) return nullptr;
    const ih::Quat identity(1, 0, 0, 0);
    if (ih::SceneObject* display = c->displayTemplate.Get())
        return ObjectPooler::InstantiateObject(*display, position, identity, nullptr);
    ih::SceneObject& cube = ih::Engine::Current().GetService<StandInCubes>().For(*c);
    return ObjectPooler::InstantiateObject(cube, position, identity, nullptr);
}

// The checks run in order: unknown currency, missing prefab, prefab without the component. The
// last two log an error because they point to a setup mistake, and all three give null, which
// callers must handle.
CurrencyCollectible* Vault::CreateCurrencyCollectible(const Currency* currency, float amountGain,
                                                      const ih::Vec3& position,
                                                      const ih::Quat& rotation) {
    Currency* c = Registered(currency);
    if (!c) return nullptr;
    ih::SceneObject* prefab = c->collectible.Get();
    if (!prefab) {
        ih::Log::Error("Cant create currency collectible since no collectible prefab is set");
        return nullptr;
    }
    CurrencyCollectible* model = prefab->GetComponent<CurrencyCollectible>();
    if (!model) {
        ih::Log::Error("Cant create currency collectible since the collectible prefab " +
                       prefab->Name() + " has no CurrencyCollectible");
        return nullptr;
    }
    CurrencyCollectible* item = ObjectPooler::Instantiate(*model, position, rotation);
    // Set on every item handed out, because a pooled one may still carry the currency and amount
    // of its previous use.
    if (item) item->SetWorth(c, amountGain);
    return item;
}

CurrencyCollectible* Vault::CreateCurrencyCollectible(const Currency* currency, float amountGain,
                                                      const ih::Vec3& position,
                                                      bool randomizeRotation) {
    // A range of -180 to 180 degrees covers the full turn. The quaternion takes w first, so (1, 0,
    // 0, 0) means no rotation.
    const ih::Quat rotation =
        randomizeRotation
            ? ih::math::EulerDegrees(ih::Vec3(0, ih::Random::Range(-180.0f, 180.0f), 0))
            : ih::Quat(1, 0, 0, 0);
    return CreateCurrencyCollectible(currency, amountGain, position, rotation);
}

// For a currency the vault does not know there is no display, so no jump starts and `then` is
// never called.
void Vault::CurrencyJumpAnimation(const Currency* currency, const ih::Vec3& from,
                                  const ih::Vec3& to, float duration, std::function<void()> then) {
    ih::SceneObject* display = CreateCurrencyDisplay(currency, from);
    if (!display) return;
    const ih::Vec2 force = JumpAnimationForceInterval();
    ih::Tweens::Jump(display->GetTransform(), to, ih::Random::Range(force.x, force.y), 1, duration)
        .OnComplete([object = ih::Ref<ih::SceneObject>(display), then = std::move(then)] {
            // Runs before the object goes back to the pool, and also when the object was destroyed
            // on the way, since the callback does not receive it.
            if (then) then();
            if (ih::SceneObject* o = object.Get()) ObjectPooler::Destroy(o);
        });
}

void Vault::CurrencyJumpIntoCollectible(const Currency* currency, float amount,
                                        const ih::Vec3& from, const ih::Vec3& to, float duration,
                                        std::function<void(CurrencyCollectible&)> then,
                                        bool destroyAtEnd) {
    CurrencyCollectible* item = CreateCurrencyCollectible(currency, amount, from, true);
    if (!item) return;
    // With its collider off, the item cannot be touched in flight and so cannot be picked up
    // before it lands.
    item->Collider().SetEnabled(false);
    const ih::Vec2 force = JumpAnimationForceInterval();
    ih::Tweens::Jump(item->GetTransform(), to, ih::Random::Range(force.x, force.y), 1, duration)
        .OnComplete(
            [ref = ih::Ref<CurrencyCollectible>(item), then = std::move(then), destroyAtEnd] {
                CurrencyCollectible* c = ref.Get();
                // Unlike in CurrencyJumpAnimation, `then` is skipped if the item is gone, because
                // it takes the item by reference.
                if (!c) return;
                if (then) then(*c);
                // Comes after `then`, so the item is still untouchable while the callback handles
                // it, and before the return to the pool, so its next user does not get an item
                // with the collider off.
                c->Collider().SetEnabled(true);
                if (destroyAtEnd) c->Destroy();
            });
}

}  // namespace PallimorTools::Vault
