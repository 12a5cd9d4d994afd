// Zones on real trigger volumes: a vault with Gold, Gem and Wood, zone persistence loaded,
// characters (SampleCharacter: a solid sphere with an account) walked in and out of box
// trigger zones. A frame is one physics step (0.02 s), so each frame runs exactly one round
// of trigger notifications before Update and the routines.
#pragma once

#include "economy/VaultFixture.hpp"
#include "persistence/ZoneMaster.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/scene/Time.hpp"
#include "zones/CurrencyUnlockZone.hpp"
#include "zones/SampleCharacter.hpp"
#include "zones/UnlockConditions.hpp"

#include <string>
#include <vector>

namespace ih::test {

using PallimorTools::UnlockZone::ConditionsFlowType;
using PallimorTools::UnlockZone::CurrencyUnlockZone;
using PallimorTools::UnlockZone::EReturnCondition;
using PallimorTools::UnlockZone::IInteracter;
using PallimorTools::UnlockZone::LevelPriceConditions;
using PallimorTools::UnlockZone::SampleCharacter;
using PallimorTools::UnlockZone::SampleUnlockZone;
using PallimorTools::UnlockZone::UnlockConditionsByPriceData;
using PallimorTools::Vault::SimplePrice;

class ZoneTest : public VaultTestBase {
protected:
    static constexpr Vec3 OUTSIDE{20, 0, 0};

    void SetUp() override {
        VaultTestBase::SetUp();
        StartWorld();
    }

    // The vault and the zone file of a fresh run (Restart() first for the next run).
    void StartWorld() {
        CreateVault();
        gold->icon = "Money";
        gem->icon = "Eye";
        wood->icon = "Wheat";
        ZoneMaster::LoadAllZoneData(false);
    }
    void NextRun() {
        Restart();
        StartWorld();
    }

    float Now() const { return float(engine->GetTime().time); }

    // A character standing at `at` (a solid sphere of radius 0.4) with its own account.
    SampleCharacter& MakeCharacter(const std::string& name, Vec3 at, float gold0 = 0,
                                   float gem0 = 0) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform().SetPosition(at);
        o->AddComponent<SphereCollider>().radius = 0.4f;
        auto& c = o->AddComponent<SampleCharacter>();
        c._accountId = name;
        if (gold0 > 0) c.Account()->Gain(gold, gold0);
        if (gem0 > 0) c.Account()->Gain(gem, gem0);
        return c;
    }

    // A price asset of the list flows: one list of (currency, amount) per level.
    UnlockConditionsByPriceData& MakeConditions(
        std::vector<std::vector<std::pair<Currency*, float>>> levels,
        ConditionsFlowType flow = ConditionsFlowType::ByLevels) {
        auto asset = std::make_unique<UnlockConditionsByPriceData>();
        std::vector<LevelPriceConditions> list;
        for (auto& level : levels) {
            LevelPriceConditions l;
            for (auto& [currency, amount] : level)
                l.Prices.emplace_back(currency, amount);
            list.push_back(std::move(l));
        }
        asset->SetConditions(flow, std::move(list));
        auto* a =
            static_cast<UnlockConditionsByPriceData*>(engine->GetService<AssetStore>().Register(
                "Conditions" + std::to_string(++_assets), std::move(asset)));
        return *a;
    }

    // An unlock zone with a 2 × 2 box trigger at `at`, a constant tick interval, started by
    // the next frame.
    template <class Z = SampleUnlockZone>
    Z& MakeZone(const std::string& id, UnlockConditionsByPriceData* conditions, Vec3 at = {},
                float interval = 0.1f, float stackPercent = 100) {
        SceneObject* o = SceneObject::Create("Zone " + id);
        o->SetActive(false);
        o->GetTransform().SetPosition(at);
        o->AddComponent<BoxCollider>().size = {2, 1, 2};
        Z& z = o->AddComponent<Z>();
        z.SetId(id);
        z._unlockConditionsData = conditions;
        z._paymentCurve = AnimationCurve::Constant(0, 1, interval);
        z._stackPercent = stackPercent;
        o->SetActive(true);
        return z;
    }

    std::string ZoneFileText() const {
        std::string text;
        Storage::ReadFile(data->File("SaveZone.save"), text);
        return text;
    }
    Json ZoneFile() const { return ParseFile("SaveZone.save"); }
    Json VaultFile() const { return ParseFile("vault.save"); }
    Json ParseFile(const std::string& name) const {
        std::string text;
        if (!Storage::ReadFile(data->File(name), text)) return nullptr;
        Json j;
        std::string error;
        if (!ParseJson(text, j, error)) return nullptr;
        return j;
    }
    // An account's amount of currency `index` in vault.save (0 when absent).
    float SavedAmount(const std::string& accountId, size_t index) const {
        const Json v = VaultFile();
        if (!v.is_object()) return -1;
        for (const Json& a : v["accounts"])
            if (a["id"] == accountId)
                return index < a["currencies"].size() ? a["currencies"][index].get<float>() : 0.0f;
        return -1;
    }

private:
    int _assets = 0;
};

}  // namespace ih::test
