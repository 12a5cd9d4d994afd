// A vault with three currencies, collectible templates, and characters that collect: the
// ground for the collectible, stack and price tests. Frames are physics steps (0.02 s), so
// every frame runs exactly one round of trigger notifications.
#pragma once

#include "core/ObjectPooler.hpp"
#include "economy/Collectible.hpp"
#include "economy/VaultFixture.hpp"
#include "platform/physics/Collider.hpp"

#include <string>
#include <vector>

namespace ih::test {

using PallimorTools::Core::DesignPatterns::ObjectPooler;
using PallimorTools::Vault::Collectible;
using PallimorTools::Vault::CurrencyCollectible;
using PallimorTools::Vault::ICollecter;

// A character that collects: a solid sphere with an account and switches for the tests.
class TestCollecter final : public Component, public ICollecter {
    IH_CLASS(TestCollecter, Component)

public:
    bool active = true;
    bool bagFull = false;
    Vec3 collectOffset{0, 0, 0};  // Position(none) = object position + this
    PallimorTools::Vault::Account* account = nullptr;
    std::vector<std::string>* journal = nullptr;  // "OnCollect <item>" lines, when set
    int collects = 0;

    bool Active() override { return active; }
    bool IsBagFull() override { return bagFull; }
    void OnCollect(Collectible* c) override {
        ++collects;
        if (journal) journal->push_back("OnCollect " + c->Owner().Name());
    }
    void OnCollectRessource(PallimorTools::Vault::Currency*, float) override {}
    Vec3 Position(const PallimorTools::Vault::Currency*) override {
        return GetTransform().Position() + collectOffset;
    }
    PallimorTools::Vault::Account* Account() override { return account; }
    ih::SceneObject& SceneObject() override { return Owner(); }
};

class EconomyTest : public VaultTestBase {
protected:
    void SetUp() override {
        VaultTestBase::SetUp();
        CreateVault();
        gold->icon = "GoldIcon";
        gem->icon = "GemIcon";
        wood->icon = "WoodIcon";
        stray->icon = "StrayIcon";
    }

    // The currency's collectible template: a trigger sphere with a CurrencyCollectible.
    CurrencyCollectible& MakeCollectibleTemplate(Currency* currency,
                                                 Collectible::Mode mode = Collectible::Mode::Lerp,
                                                 const std::string& name = "") {
        SceneObject* o = SceneObject::Create(name.empty() ? currency->Name() + "Coin" : name,
                                             &engine->Scenes().Prototypes());
        o->AddComponent<SphereCollider>();
        auto& c = o->AddComponent<CurrencyCollectible>();
        c.CollectMode = mode;
        c.Currency = currency;
        currency->collectible = o;
        return c;
    }

    // A collectible of `currency` worth `amount` lying at `at`.
    CurrencyCollectible* Drop(Currency* currency, float amount, Vec3 at) {
        return Vault::CreateCurrencyCollectible(currency, amount, at, Quat(1, 0, 0, 0));
    }

    // A character at `at` with a solid sphere of radius 0.5 and the account `accountId`.
    TestCollecter& MakeCollecter(const std::string& name, Vec3 at,
                                 const std::string& accountId = "") {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform().SetPosition(at);
        o->AddComponent<SphereCollider>().radius = 0.5f;
        auto& c = o->AddComponent<TestCollecter>();
        c.account = Vault::OpenAccount(accountId.empty() ? name : accountId);
        return c;
    }

    static Vec3 Where(const Component& c) { return c.GetTransform().Position(); }
    static Vec3 Where(const Transform& t) { return t.Position(); }
};

}  // namespace ih::test
