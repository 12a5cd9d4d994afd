// The shop and the anvil in a small world: the shipped vault and devil on a ground, each
// stall built as the level authors it (a stall object, its canvas, a 2 × 2 trigger spot in
// front of it). A frame is one physics step, so a teleport onto a spot is noticed at the
// next frame.
#pragma once

#include "economy/VaultFixture.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/physics/Collider.hpp"
#include "player/Player.hpp"
#include "zones/Blacksmith.hpp"
#include "zones/Sellzone.hpp"

namespace ih::test {

class StallTest : public ContentVaultTest {
protected:
    static constexpr Vec3 SHOP_AT{6, 0, -9};
    static constexpr Vec3 SHOP_SPOT{6, 0, -7};  // 2 in front of the stall
    static constexpr Vec3 ANVIL_AT{-6, 0, -9};
    static constexpr Vec3 ANVIL_SPOT{-6, 0, -7};
    static constexpr Vec3 AWAY{0, 0, -3};
    static constexpr float DELAY = 0.5f;

    void SetUp() override {
        ContentVaultTest::SetUp();
        SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
        SaveMaster::LoadAll();
        SceneObject* ground = SceneObject::Create("Ground");
        ground->GetTransform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>().size = {200, 1, 200};
    }

    // Shipped currencies by vault index (GAME.md order).
    static Currency* Good(int index) { return Vault::Currencies().at(size_t(index)); }
    static Currency* Money() { return Vault::MainCurrency(); }
    static Currency* Human() { return Good(1); }
    static Currency* Blood() { return Good(4); }
    static Currency* Wheat() { return Good(5); }

    Player& MakeDevil(Vec3 at = AWAY) {
        SceneObject* o = Assets::InstantiateTemplate("Devil");
        EXPECT_NE(o, nullptr);
        o->GetTransform().SetPosition(at);
        Frames(1);
        return *o->GetComponent<Player>();
    }

    float Held(Player& p, Currency* c) { return p.Account()->Get(c); }

    void MoveTo(Player& p, Vec3 at) {
        p.GetTransform().SetPosition(at);
        Frames(1);
    }

    SceneObject& MakeSpotObject(SceneObject& stall, Vec3 spotAt) {
        SceneObject* spot = SceneObject::Create("Spot", stall.GetTransform());
        spot->GetTransform().SetPosition(spotAt);
        auto& box = spot->AddComponent<BoxCollider>();
        box.size = {2, 2, 2};
        box.isTrigger = true;
        return *spot;
    }

    struct ShopPanel {
        SellPanel* panel;
        Image* icon;
        Text* held;
        Text* money;
    };
    ShopPanel AddPanel(Currency* currency, float price) {
        SceneObject* o = SceneObject::Create("Panel", shopCanvas->GetTransform());
        auto& panel = o->AddComponent<SellPanel>();
        auto text = [&](const char* name) {
            return &SceneObject::Create(name, o->GetTransform())->AddComponent<Text>();
        };
        ShopPanel p{&panel, &SceneObject::Create("Icon", o->GetTransform())->AddComponent<Image>(),
                    text("Held"), text("Money")};
        panel._sellCurency = currency;
        panel.sellPriceByUnit = price;
        panel._currencyToSell = p.icon;
        panel._valueToSell = p.held;
        panel._MoneyText = p.money;
        shop->_sellpanels.emplace_back(&panel);
        return p;
    }

    // The stall with no panel yet (AddPanel), started at the next frame.
    Sellzone& MakeShop() {
        SceneObject* o = SceneObject::Create("Shop");
        o->GetTransform().SetPosition(SHOP_AT);
        shopCanvas = SceneObject::Create("SellCanvas", o->GetTransform());
        shop = &o->AddComponent<Sellzone>();
        shop->_sellCanvas = shopCanvas;
        shopSpot = &MakeSpotObject(*o, SHOP_SPOT).AddComponent<SellZoneInteraction>();
        shopSpot->_interactTimer = DELAY;
        return *shop;
    }

    // Stands still on `spot` until its delay has passed.
    void StandOn(Player& p, Vec3 spot) {
        MoveTo(p, spot);
        FramesFor(DELAY + 0.05);
    }

    PlayerSave& Save() { return *SaveMaster::PlayerSave(); }

    Sellzone* shop = nullptr;
    SceneObject* shopCanvas = nullptr;
    SellZoneInteraction* shopSpot = nullptr;
};

}  // namespace ih::test
