/*
 * Connects a stat to a button that buys its next level, and tints the graphics under a button.
 * Refresh takes the money available, updates the texts and switches the button when affordability
 * changes. A click leads through OnClick to Upgrade, which lowers the money and raises the level;
 * the stat's level event then brings control back to Refresh with the reduced sum. The tint polls
 * the button's interactable state each frame and repaints when it differs from the last one
 * applied.
 */
#include "player/IncrementalStatButton.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/tween/Tween.hpp"

#include <algorithm>
#include <cmath>
#include <string>

IH_TYPE(PallimorTools::Tierwork::IncrementalStatButton) {
    using B = PallimorTools::Tierwork::IncrementalStatButton;
    t.Field("stat", &B::stat);
    t.Field("levelIndexText", &B::levelIndexText);
    t.Field("costText", &B::costText);
    t.Field("activeWhenEnabled", &B::activeWhenEnabled);
    t.Field("activeWhenDisabled", &B::activeWhenDisabled);
    t.Field("upgradeEffectsToInstantiate", &B::upgradeEffectsToInstantiate);
    t.Field("upgradeEffectsToPlay", &B::upgradeEffectsToPlay);
    t.Field("button", &B::button);
    t.Field("money", &B::money);
}

IH_TYPE(PallimorTools::Tierwork::ButtonTintChildren) {
    using T = PallimorTools::Tierwork::ButtonTintChildren;
    t.Field("alphaOnly", &T::alphaOnly);
    t.Field("ignored", &T::ignored);
    t.Field("button", &T::button);
}

namespace PallimorTools::Tierwork {

namespace {

// Stores what it finds in the field, so later calls skip the search. When nothing is found the
// field stays empty and the next call looks again.
ih::Button* FindButton(ih::Ref<ih::Button>& field, ih::Component& self) {
    if (!field) field = ih::Ref<ih::Button>(self.Owner().GetComponent<ih::Button>());
    return field.Get();
}

// The cost shown and compared is a whole number of the currency, cut toward zero.
std::string WholeText(double v) {
    // Converting an infinity or NaN to an integer is undefined, so those show as "0". A cost of
    // 12.9 shows as "12".
    if (!std::isfinite(v)) return "0";
    return std::to_string(static_cast<long long>(std::trunc(v)));
}

}  // namespace

void IncrementalStatButton::Awake() {
    // Draws the authored money first, then subscribes. The callbacks reach the component through a
    // Ref and do nothing when it gives null. The stat must be set before this point for its level
    // changes to be heard.
    Refresh(money);
    if (ih::Button* b = FindButton(button, *this)) {
        ih::Ref<IncrementalStatButton> self(this);
        _clickSubscription = b->onClick.Subscribe([self] {
            if (IncrementalStatButton* s = self.Get()) s->OnClick();
        });
    }
    if (stat) {
        ih::Ref<IncrementalStatButton> self(this);
        _levelSubscription = stat->OnLevelUpdated.Subscribe([self](int) {
            if (IncrementalStatButton* s = self.Get()) s->Refresh(s->money);
        });
    }
}

void IncrementalStatButton::Refresh(float availableMoney) {
    money = availableMoney;
    if (!stat) return;
    const int level = stat->Level();
    const float cost = stat->GetCostAtLevel(level);
    if (ih::Text* t = levelIndexText.Get()) t->text = std::to_string(level);
    if (ih::Text* t = costText.Get()) t->text = WholeText(cost);
    const bool affordable = money >= cost;
    // The texts above change on each refresh, but the objects below are touched when affordability
    // flips or on the first pass, when _isEnabled is empty. Going from money 50 to 45 at cost 40
    // stops here.
    if (_isEnabled && *_isEnabled == affordable) return;
    _isEnabled = affordable;
    if (ih::Button* b = FindButton(button, *this)) b->interactable = affordable;
    for (auto& o : activeWhenEnabled)
        if (ih::SceneObject* obj = o.Get()) obj->SetActive(affordable);
    for (auto& o : activeWhenDisabled)
        if (ih::SceneObject* obj = o.Get()) obj->SetActive(!affordable);
}

void IncrementalStatButton::OnClick() {
    if (!stat) return;
    const float cost = stat->GetCostAtLevel(stat->Level());
    if (cost <= money) Upgrade(cost);
}

void IncrementalStatButton::Upgrade(float cost) {
    if (!stat) return;
    // The order matters: the money drops first because SetLevel's event refreshes the button from
    // it, and OnUpgrade comes before SetLevel so that it reads the old level's cost. With 100
    // money and costs of 40 then 90, 60 is left, the event carries 40, and the button turns off.
    money -= cost;
    OnUpgrade.Invoke(stat->GetCostAtLevel(stat->Level()));
    stat->SetLevel(stat->Level() + 1);
    ih::Transform& here = Owner().GetTransform();
    for (auto& fx : upgradeEffectsToInstantiate) {
        const ih::ParticleSystem* source = fx.Get();
        if (!source) continue;
        ih::ParticleSystem* copy =
            ih::Instantiate(*source, here.Position(), ih::Quat(1, 0, 0, 0), here.Parent());
        if (!copy) continue;
        copy->Play();
        // The delayed call holds a Ref, so a copy destroyed before its time is up is left alone. A
        // negative duration is treated as 0.
        ih::Ref<ih::SceneObject> made(&copy->Owner());
        ih::Tweens::DelayedCall(std::max(0.0f, copy->duration), [made] {
            if (ih::SceneObject* o = made.Get()) ih::Destroy(o);
        });
    }
    for (auto& fx : upgradeEffectsToPlay)
        if (ih::ParticleSystem* p = fx.Get()) p->Play();
}

void ButtonTintChildren::Update() {
    ih::Button* b = FindButton(button, *this);
    if (!b) return;
    // Empty before the first Apply, so the first frame with a button tints. A changed button
    // colour alone is not noticed here and needs a call to Apply.
    if (_wasButtonInteractable && *_wasButtonInteractable == b->interactable) return;
    Apply();
}

void ButtonTintChildren::Apply() {
    ih::Button* b = FindButton(button, *this);
    if (!b) return;
    _wasButtonInteractable = b->interactable;
    const ih::Color& tint = b->interactable ? b->normalColor : b->disabledColor;
    for (ih::Graphic* g : Owner().GetComponentsInChildren<ih::Graphic>(true)) {
        // The button's own graphic keeps its colour; the ones below it are tinted.
        if (&g->Owner() == &Owner()) continue;
        const bool skip = std::any_of(ignored.begin(), ignored.end(),
                                      [g](const ih::Ref<ih::Graphic>& r) { return r.Get() == g; });
        if (skip) continue;
        if (alphaOnly)
            g->color.a = tint.a;
        else
            g->color = tint;
    }
}

}  // namespace PallimorTools::Tierwork
