/*
 * Keeps an unlock zone's look in step with its state: what is shown, one price label per price
 * still to be paid, and the effects of paying. Awake subscribes to the zone's events and draws
 * once. A loaded save or a gained level rebuilds the labels through Refresh, while changes of
 * visibility or availability go through SimpleRefresh, which keeps the labels and rewrites their
 * numbers. A payment takes the shortest path, writing the missing amount it is sent straight into
 * the matching labels.
 */
#include "zones/VisualZone.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/scene/SceneObject.hpp"

#include <cmath>
#include <limits>

using PallimorTools::UnlockZone::VisualZone;

IH_TYPE(PallimorTools::UnlockZone::VisualZone) {
    t.Field("_unlockZone", &VisualZone::_unlockZone);
    t.Field("_fireCampScale", &VisualZone::_fireCampScale);
    t.Field("_canvas", &VisualZone::_canvas);
    t.Field("_unlockFx", &VisualZone::_unlockFx);
    t.Field("_paidFX", &VisualZone::_paidFX);
    t.Field("_priceRenderer", &VisualZone::_priceRenderer);
    t.Field("_priceParent", &VisualZone::_priceParent);
    t.Field("_visibleLook", &VisualZone::_visibleLook);
}

namespace PallimorTools::UnlockZone {

using Vault::Currency;
using Vault::PriceRender;

namespace {
// The whole part of an amount, as the labels show it.
int Whole(float amount) {
    // Converting a float outside int's range is undefined in C++, so NaN and infinity become 0 and
    // large values are clamped first. The limits are compared as double because float cannot hold
    // int's maximum exactly. 7.9 gives 7 and -7.9 gives -7.
    if (!std::isfinite(amount)) return 0;
    const double t = std::trunc(double(amount));
    if (t >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::lowest())) return std::numeric_limits<int>::lowest();
    return int(t);
}
}  // namespace

// Drawing at once covers a zone whose state is already set; if its save loads later, SaveLoaded
// draws again.
void VisualZone::Awake() {
    _priceDisplayList.clear();
    Subscribe();
    Refresh();
}

void VisualZone::OnDestroy() {
    _subscriptions.clear();
    _punch.Kill();
}

// Earlier handles are dropped first, so the list holds a single set after a repeated call. The
// callbacks capture a Ref and test it instead of using a bare this, which could outlive the
// object.
void VisualZone::Subscribe() {
    _subscriptions.clear();
    CurrencyUnlockZone* zone = _unlockZone.Get();
    if (!zone) return;
    const ih::Ref<VisualZone> self(this);
    _subscriptions.push_back(zone->SaveLoaded.Subscribe([self] {
        if (self) self->Refresh();
    }));
    _subscriptions.push_back(
        zone->CharacterPaid.Subscribe([self](const Currency* currency, float value) {
            if (self) self->OnUpdatePrice(currency, value);
        }));
    _subscriptions.push_back(zone->VisibleEvent.Subscribe([self](bool value) {
        if (self) self->OnVisible(value);
    }));
    _subscriptions.push_back(
        zone->UpgradeSuccess.Subscribe([self](int level, Vault::ICollecter* collecter) {
            if (self) self->OnConditionSuccess(level, collecter);
        }));
    _subscriptions.push_back(zone->AvailableEvent.Subscribe([self](bool value) {
        if (self) self->OnUnlock(value);
    }));
}

// Destroys the label's whole object, not just its PriceRender component. Emptying the list
// afterwards keeps later loops away from labels that are going.
void VisualZone::ClearLabels() {
    for (const ih::Ref<PriceRender>& label : _priceDisplayList)
        if (PriceRender* p = label.Get()) ih::Destroy(&p->Owner());
    _priceDisplayList.clear();
}

// The caller must have checked _unlockZone, which is dereferenced here untested. Price and payment
// are cut to whole numbers before subtracting: 30 with 12.6 paid shows 30 - 12 = 18. A zone
// without an account counts as having paid nothing.
void VisualZone::ShowRemaining(PriceRender& label, UnlockConditionsByPriceData& conditions,
                               size_t index) {
    const CurrencyUnlockZone& zone = *_unlockZone;
    Currency* currency = conditions.GetCurrency(zone, index);
    const float paid = zone.Account() ? zone.Account()->Get(currency) : 0.0f;
    const int remaining = Whole(conditions.GetAmount(zone, index)) - Whole(paid);
    label.UdpateDisplay(remaining, currency ? currency->icon : std::string());
}

void VisualZone::Refresh() {
    CurrencyUnlockZone* zone = _unlockZone.Get();
    if (!zone) return;
    auto* conditions = dynamic_cast<UnlockConditionsByPriceData*>(zone->GetConditionsData());
    if (!conditions) return;
    const size_t n = conditions->GetPriceCount(*zone);
    ClearLabels();  // first: the switches below need not update labels that are going
    SimpleRefresh();

    // Without a prototype or a parent no labels are made, but the switches in SimpleRefresh have
    // already been applied.
    const PriceRender* prototype = _priceRenderer.Get();
    ih::Transform* parent = _priceParent.Get();
    if (!prototype || !parent) return;
    for (size_t i = 0; i < n; ++i) {
        PriceRender* label = ih::Instantiate(*prototype, parent);
        if (!label) continue;
        ih::Transform& t = label->GetTransform();
        // The pose is set relative to the parent, so the parent decides where labels appear,
        // whatever pose the prototype had.
        t.SetLocalPositionAndRotation(ih::Vec3(0), ih::Quat(1, 0, 0, 0));
        t.SetLocalScale(ih::Vec3(1));
        // Activated explicitly, so the prototype itself may be kept inactive in the scene.
        label->Owner().SetActive(true);
        _priceDisplayList.emplace_back(label);
    }
    // Position i in the list stands for price i of the conditions. SimpleRefresh relies on the
    // same pairing, so labels must not be reordered.
    for (size_t i = 0; i < _priceDisplayList.size(); ++i) {
        PriceRender* label = _priceDisplayList[i].Get();
        if (!label) continue;
        label->Init(conditions->GetCurrency(*zone, i));
        ShowRemaining(*label, *conditions, i);
    }
}

// Canvas and looks follow IsVisible, while the price parent follows IsAvailable, so a visible zone
// can stand there without prices. The state is read from the zone itself, which is why the event
// handlers ignore their bool.
void VisualZone::SimpleRefresh() {
    CurrencyUnlockZone* zone = _unlockZone.Get();
    if (!zone) return;
    if (ih::SceneObject* canvas = _canvas.Get()) canvas->SetActive(zone->IsVisible());
    for (const ih::Ref<ih::SceneObject>& look : _visibleLook)
        if (ih::SceneObject* o = look.Get()) o->SetActive(zone->IsVisible());
    if (ih::Transform* parent = _priceParent.Get()) parent->Owner().SetActive(zone->IsAvailable());
    auto* conditions = dynamic_cast<UnlockConditionsByPriceData*>(zone->GetConditionsData());
    if (!conditions || zone->Level() >= conditions->GetConditionsLenght()) return;
    for (size_t i = 0; i < _priceDisplayList.size(); ++i)
        if (PriceRender* label = _priceDisplayList[i].Get()) ShowRemaining(*label, *conditions, i);
}

void VisualZone::OnVisible(bool) {
    SimpleRefresh();
}

void VisualZone::OnUnlock(bool) {
    SimpleRefresh();
    if (ih::ParticleSystem* fx = _unlockFx.Get()) fx->Play();
}

// The next level may have other currencies or another number of prices, so new numbers in the old
// labels would not be enough.
void VisualZone::OnConditionSuccess(int, Vault::ICollecter*) {
    Refresh();
}

// The value is the amount still missing after the payment: with a price of 30, 10 already paid and
// 3 paid now, it is 17 and can be shown without asking the accounts.
void VisualZone::OnUpdatePrice(const Currency* currency, float value) {
    if (ih::ParticleSystem* fx = _paidFX.Get()) fx->Play();
    if (ih::Transform* model = _fireCampScale.Get()) {
        // One punch at a time: a payment during the last one starts over from where it is.
        _punch.Kill();
        ih::Sequence s = ih::Tweens::NewSequence();
        // The closing tween to scale 1 matters because a killed punch leaves the model at some
        // in-between scale, from which the next one starts.
        s.Append(ih::Tweens::PunchScale(*model, ih::Vec3(0.1f), 0.1f, 10, 1))
            .Append(ih::Tweens::Scale(*model, ih::Vec3(1), 0.1f));
        s.Handle().SetTarget(ih::Ref<ih::EngineObject>(model));
        _punch = s.Handle();
    }
    for (const ih::Ref<PriceRender>& ref : _priceDisplayList) {
        PriceRender* label = ref.Get();
        // Currencies are matched by pointer, so a label changes only if it holds the very same
        // currency object that was paid.
        if (label && label->Currency() == currency)
            label->UdpateDisplay(Whole(value), currency ? currency->icon : std::string());
    }
}

}  // namespace PallimorTools::UnlockZone
