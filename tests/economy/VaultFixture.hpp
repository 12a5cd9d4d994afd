// A vault with three test currencies (Gold, Gem, Wood) and one currency it does not know;
// the shipped content's vault; frames of one physics step.
#pragma once

#include "economy/Vault.hpp"
#include "platform/json/Json.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ih::test {

using PallimorTools::Vault::Account;
using PallimorTools::Vault::Currency;
using PallimorTools::Vault::Vault;
using PallimorTools::Vault::VaultSaveData;

// Frames of exactly one physics step (0.02 s), so that every frame runs exactly one round
// of trigger notifications before Update and the routines.
class PhysicsFrameTest : public EngineTest {
protected:
    static constexpr double PHYSICS_FRAME = 0.02;

    void Frames(int count = 1) { Step(count, PHYSICS_FRAME); }
    void FramesFor(double seconds) { Frames(int(std::ceil(seconds / PHYSICS_FRAME - 1e-9))); }
};

// The game's vault from the shipped "Vault" template, initialised.
class ContentVaultTest : public PhysicsFrameTest {
protected:
    void SetUp() override {
        PhysicsFrameTest::SetUp();
        ASSERT_NE(Assets::InstantiateTemplate("Vault"), nullptr);
        ASSERT_FALSE(Content::HasFatalError()) << Content::FatalError();
        ASSERT_TRUE(Vault::IsInitialized());
    }
};

class VaultTestBase : public PhysicsFrameTest {
protected:
    void SetUp() override {
        PhysicsFrameTest::SetUp();
        MakeCurrencies();
    }

    // A new engine over the same data folder (the next run of the game).
    void Restart() {
        engine.reset();
        engine = std::make_unique<Engine>(EngineConfig{1});
        MakeCurrencies();
    }

    void MakeCurrencies() {
        gold = MakeCurrency("Gold");
        gem = MakeCurrency("Gem");
        wood = MakeCurrency("Wood");
        stray = MakeCurrency("Stray");
    }

    Currency* MakeCurrency(const std::string& name) {
        return static_cast<Currency*>(
            engine->GetService<AssetStore>().Register(name, std::make_unique<Currency>()));
    }

    // A vault object in the scene; `initialize` lets it initialise on creation.
    Vault& CreateVault(bool initialize = true) {
        SceneObject* o = SceneObject::Create("Vault");
        o->SetActive(false);
        Vault& v = o->AddComponent<Vault>();
        v.initializedOnCreation = initialize;
        v.items = {gold, gem, wood};
        v.format = "{0}{1}";
        v.formats = {"", "K", "M", "B"};
        o->SetActive(true);
        return v;
    }

    std::string SavePath() const { return data->File("vault.save"); }
    std::string SaveText() const {
        std::string text;
        Storage::ReadFile(SavePath(), text);
        return text;
    }
    void WriteSave(const std::string& text) {
        ASSERT_TRUE(Storage::WriteFileAtomic(SavePath(), text));
    }

    Currency* gold = nullptr;
    Currency* gem = nullptr;
    Currency* wood = nullptr;
    Currency* stray = nullptr;  // never in the vault's list
};

}  // namespace ih::test
