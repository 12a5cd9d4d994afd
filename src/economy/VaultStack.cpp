/*
 * Shows an account's balance as objects laid out in slots and keeps that display in step with the
 * account. Linking lets go of the old account, subscribes to the new one and fills from its
 * balance; after that, each accepted change goes through WholeItemsOf, which turns units into
 * whole objects, and FollowChange, which spawns or despawns them one at a time. The base class
 * owns the object lists, the ghost count and the change buffer, while the two derived stacks
 * decide what an object is and how slots are reused. _items and _indexes must change together.
 */
#include "economy/VaultStack.hpp"

#include "core/ObjectPooler.hpp"
#include "economy/Price.hpp"
#include "economy/Vault.hpp"
#include "platform/log/Log.hpp"
#include "platform/math/Random.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/tween/Tween.hpp"

#include <cmath>
#include <limits>

using PallimorTools::Vault::VaultCollectibleStack;
using PallimorTools::Vault::VaultStack;
using PallimorTools::Vault::VaultVisualStack;

// _itemValue is not registered: it is working state that Start or Link copies from _baseItemValue.
IH_TYPE(PallimorTools::Vault::VaultStack) {
    t.Field("_baseItemValue", &VaultStack::_baseItemValue);
    t.Field("_size", &VaultStack::_size);
    t.Field("_spawnMode", &VaultStack::_spawnMode);
    t.Field("_duration", &VaultStack::_duration);
    t.Field("_ease", &VaultStack::_ease);
    t.Field("_testWithDummyAccount", &VaultStack::_testWithDummyAccount);
    t.Field("_testAmount", &VaultStack::_testAmount);
}

IH_TYPE(PallimorTools::Vault::VaultVisualStack) {
    t.Field("_currencies", &VaultVisualStack::_currencies);
}

IH_TYPE(PallimorTools::Vault::VaultCollectibleStack) {
    t.Field("_currency", &VaultCollectibleStack::_currency);
}

namespace PallimorTools::Vault {
namespace {

using Core::DesignPatterns::ObjectPooler;

// A collectible completes its own stack tween when disabled; a plain display object's
// tween is stopped here, so that it cannot move the object once the pool hands it out again.
void ReturnToPool(const ih::Ref<ih::SceneObject>& item) {
    ih::SceneObject* o = item.Get();
    if (!o) return;
    if (!o->GetComponent<Collectible>()) ih::Tweens::Kill(o->GetTransform());
    ObjectPooler::Destroy(o);
}

// The tests are negated so that NaN, which fails both comparisons, ends in the first branch and
// gives the smallest int. Casting an out-of-range double to int is undefined, hence the clamp
// before the cast. 3e9 gives 2147483647, 2.9 gives 2.
int ClampToInt(double v) {
    if (!(v > double(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
    if (!(v < double(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
    return int(v);
}

}  // namespace

// --- VaultStack ------------------------------------------------------------------------

void VaultStack::Start() {
    // This overwrites a value set through SetItemValue before Start, so a different item value has
    // to be set afterwards.
    _itemValue = _baseItemValue;
}

void VaultStack::OnDestroy() {
    // The handler made in Subscribe captures this, so the subscription has to end before the stack
    // is gone.
    _changed.Unsubscribe();
    _account = nullptr;
}

StackSettings* VaultStack::GetStackSettings() {
    // The lookup repeats on each call until a layout is found.
    if (!_cachedSettings) _cachedSettings = GetComponent<StackSettings>();
    return _cachedSettings.Get();
}

int VaultStack::Max() {
    StackSettings* s = GetStackSettings();
    // With 0 the capacity test in the spawn methods fails, so no object gets a slot.
    return s ? s->Max() : 0;
}

ih::Vec3 VaultStack::GetLocalPosition(int index) {
    StackSettings* s = GetStackSettings();
    return s ? s->GetLocalPosition(index) : ih::Vec3(0);
}

ih::Quat VaultStack::GetLocalRotation(int index) {
    StackSettings* s = GetStackSettings();
    return s ? s->GetLocalRotation(index) : ih::Quat(1, 0, 0, 0);
}

ih::Vec3 VaultStack::SlotWorldPosition(int slot) {
    return GetTransform().TransformPoint(GetLocalPosition(slot));
}

ih::Vec3 VaultStack::GetFirstExistingPosition() {
    // An empty list and a Ref whose object is gone both fall through to slot 0.
    if (!_items.empty())
        if (ih::SceneObject* o = _items.front().Get()) return o->GetTransform().Position();
    return SlotWorldPosition(0);
}

ih::Vec3 VaultStack::GetLastExistingPosition() {
    if (!_items.empty())
        if (ih::SceneObject* o = _items.back().Get()) return o->GetTransform().Position();
    return SlotWorldPosition(0);
}

ih::Vec3 VaultStack::GetNextExistingPosition() {
    if (_items.empty()) return SlotWorldPosition(0);
    const int max = Max();
    // The object count doubles as the next slot number here: with 3 objects and a Max of 10 the
    // next one lands in slot 3, and with 10 the answer stays at slot 9.
    if (int(_items.size()) < max) return SlotWorldPosition(int(_items.size()));
    return SlotWorldPosition(max - 1);
}

// In this method and its overrides true means the currency is accepted, not that it is filtered
// out.
bool VaultStack::IsFiltered(const Currency*) {
    return true;
}

bool VaultStack::IsFiltered(int) {
    return true;
}

void VaultStack::Link(Account* account) {
    if (!account) return;
    // _itemValue starts at -1, meaning not set. A link made before Start would otherwise fill with
    // that negative value, and FillFromAccount would show nothing.
    if (_itemValue < 0) _itemValue = _baseItemValue;
    // This must run before the new account is stored, because it drops whatever _account holds.
    // Linking the same account again therefore empties the stack and rebuilds it from the balance.
    Unlink();
    _account = account;
    Subscribe(*account);
    FillFromAccount();
}

void VaultStack::Unlink() {
    if (!_account) return;
    // Unsubscribing comes first so that a change raised while objects go back to the pool cannot
    // spawn into a stack that is being emptied.
    _changed.Unsubscribe();
    _account = nullptr;
    Clear();
}

void VaultStack::Subscribe(Account& account) {
    // The filter runs before OnCurrencyChanged, so a change in a currency that is not accepted
    // leaves the change buffer alone.
    _changed = account.Changed.Subscribe(
        [this](const Currency* currency, float amount, ih::Vec3 position) {
            if (IsFiltered(currency)) OnCurrencyChanged(currency, amount, position);
        });
}

void VaultStack::FillFromAccount() {
    // The negated test also stops a NaN item value, and it guards the division below.
    if (!_account || !(_itemValue > 0)) return;
    // A copy: creating objects never changes the balance, but stay safe if it did.
    const std::vector<float> amounts = _account->currencies;
    for (size_t i = 0; i < amounts.size(); ++i) {
        Currency* currency = nullptr;
        if (!IsFiltered(int(i)) || !Vault::TryGetIndexCurrency(int(i), currency) || !currency)
            continue;
        // Rounding down shows only whole objects: a balance of 25 with an item value of 10 gives
        // 2. A negative or NaN result gives a count below 1, so the loop does not run.
        const int count = ClampToInt(std::floor(double(amounts[i]) / double(_itemValue)));
        for (int n = 0; n < count; ++n) {
            const size_t shown = _items.size();
            const int ghosts = _ghost;
            SpawnOne(currency);
            if (_items.size() > shown) continue;
            // Nothing more can show (full, or this currency is not shown): the rest are
            // ghosts, as they would be one by one, without a call per unit.
            if (_ghost > ghosts) {
                // With a count of 500 and room for 100, the call at n = 100 adds the first ghost
                // and the other 399 are added here, making 400. The sum is done in 64 bits and
                // capped because it can exceed an int.
                const int64_t total = int64_t(_ghost) + int64_t(count - n - 1);
                _ghost = int(std::min<int64_t>(total, std::numeric_limits<int>::max()));
            }
            break;
        }
    }
}

// With an item value of 10, a change of 25 is 2.5 units: 2 objects now and 0.5 in the buffer. A
// second change of 25 brings the buffer to 1, which is taken out again and makes that change worth
// 3 objects. Losses work the same way with negative signs, since trunc rounds towards zero.
int VaultStack::WholeItemsOf(float amount, bool logBelowItemValue) {
    if (!(_itemValue > 0)) return 0;
    const float units = amount / _itemValue;
    if (!std::isfinite(units)) return 0;
    const float whole = std::trunc(units);
    _accountChangeBuffer += units - whole;
    if (logBelowItemValue && amount > 0 && whole <= 0)
        ih::Log::Info("change is lower than item value buffer=" + AmountText(_accountChangeBuffer));
    int items = ClampToInt(double(whole));
    // One correction is enough: the old buffer and the new fraction are each below 1 in size, so
    // their sum stays below 2 and the buffer ends strictly between -1 and 1.
    if (_accountChangeBuffer >= 1) {
        _accountChangeBuffer -= 1;
        ++items;
    } else if (_accountChangeBuffer <= -1) {
        _accountChangeBuffer += 1;
        --items;
    }
    return items;
}

void VaultStack::FollowChange(const Currency* currency, int whole, const ih::Vec3& position) {
    // A whole of 0 goes to the else branch, where the loop runs zero times.
    if (whole >= 1) {
        for (int i = 0; i < whole; ++i)
            SpawnOneSomewhere(currency, position);
    } else {
        for (int i = 0; i < -whole; ++i)
            DeSpawnOne(currency);
    }
}

ih::TweenHandle VaultStack::MoveItem(ih::SceneObject& item, int slot) {
    ih::Transform& t = item.GetTransform();
    ih::TweenHandle tween;
    switch (_spawnMode) {
        case SpawnMode::Move:
            // This tween takes the slot in local space, while Jump below takes it in world space.
            tween = ih::Tweens::LocalMove(t, GetLocalPosition(slot), _duration);
            break;
        case SpawnMode::Jump:
            tween = ih::Tweens::Jump(t, SlotWorldPosition(slot), 1, 1, _duration);
            break;
        case SpawnMode::Scale: {
            // The scale is read before it is zeroed because it is the tween's target. In this mode
            // the object sits in its slot at once and grows there, so a start position set by the
            // caller has no effect.
            const ih::Vec3 scale = t.LocalScale();
            t.SetLocalScale(ih::Vec3(0));
            t.SetLocalPosition(GetLocalPosition(slot));
            tween = ih::Tweens::Scale(t, scale, _duration);
            break;
        }
    }
    tween.SetEase(_ease);
    if (Collectible* c = item.GetComponent<Collectible>()) c->MovingToStackTween = tween;
    return tween;
}

bool VaultStack::CanCreate() const {
    return !IsDestroyPending() && !Owner().IsDestroyPending();
}

int VaultStack::LastIndexOf(int currencyIndex) const {
    // The decrement sits inside the test because a size_t cannot go below 0. Searching from the
    // back makes the newest object of a currency leave first.
    for (size_t i = _indexes.size(); i-- > 0;)
        if (_indexes[i] == currencyIndex) return int(i);
    return -1;
}

void VaultStack::RemoveItemAt(size_t position) {
    _items.erase(_items.begin() + ptrdiff_t(position));
    _indexes.erase(_indexes.begin() + ptrdiff_t(position));
}

bool VaultStack::TakeOneOff(const Currency* currency, ih::Ref<ih::SceneObject>& item) {
    // A ghost leaves without touching any object, so the result is false although a unit was
    // taken. The ghost count is shared by all currencies, so the currency is not looked at here.
    if (_ghost > 0) {
        --_ghost;
        return false;
    }
    int index;
    if (!Vault::TryGetCurrencyIndex(currency, index)) return false;
    const int at = LastIndexOf(index);
    if (at < 0) return false;
    item = _items[size_t(at)];
    RemoveItemAt(size_t(at));
    return true;
}

void VaultStack::Clear() {
    _ghost = 0;
    std::vector<ih::Ref<ih::SceneObject>> items;
    // The lists are emptied before the first object is returned, so code that runs during the
    // return already finds an empty stack and cannot disturb the loop.
    items.swap(_items);
    _indexes.clear();
    for (const auto& item : items)
        ReturnToPool(item);
}

Account& VaultStack::DummyAccount(std::string id) {
    // A second call destroys the account made by the first, so a reference from an earlier call
    // must not be kept.
    _dummyAccount = std::make_unique<Account>(std::move(id));
    return *_dummyAccount;
}

// --- VaultVisualStack ------------------------------------------------------------------

void VaultVisualStack::Start() {
    VaultStack::Start();
    if (!_testWithDummyAccount) return;
    Account& account = DummyAccount("stack_test");
    // The gain comes before the link, so the amount appears through the fill, straight in the
    // slots, and not as objects flying in.
    if (!_currencies.empty()) account.Gain(_currencies.front(), _testAmount);
    Link(&account);
}

void VaultVisualStack::Link(Account* account) {
    if (!account) return;
    for (const Currency* c : _currencies) {
        int index;
        // The filter indices have to be ready before the base Link, because its fill asks
        // IsFiltered(int) for each currency of the account.
        if (Vault::TryGetCurrencyIndex(c, index)) _filters.push_back(index);
    }
    VaultStack::Link(account);
}

bool VaultVisualStack::CheckIfIsFiltered(const Currency* currency) const {
    return currency &&
           std::find(_currencies.begin(), _currencies.end(), currency) != _currencies.end();
}

bool VaultVisualStack::IsFiltered(const Currency* currency) {
    return CheckIfIsFiltered(currency);
}

bool VaultVisualStack::IsFiltered(int index) {
    return std::find(_filters.begin(), _filters.end(), index) != _filters.end();
}

// The index may be used only when the result is true.
bool VaultVisualStack::CanShow(const Currency* currency, int& index) {
    return Vault::TryGetCurrencyIndex(currency, index) && IsFiltered(currency);
}

void VaultVisualStack::OnCurrencyChanged(const Currency* currency, float amount,
                                         const ih::Vec3& position) {
    FollowChange(currency, WholeItemsOf(amount, true), position);
}

ih::SceneObject* VaultVisualStack::Create(const Currency* currency, int index) {
    if (!CanCreate()) return nullptr;
    const int slot = int(_items.size());
    // currency is not null here: both callers pass CanShow first, and its filter rejects null.
    ih::SceneObject* o = Vault::CreateCurrencyDisplay(currency, GetTransform().Position());
    if (!o) return nullptr;
    o->SetName(currency->Name() + "_" + std::to_string(slot));
    ih::Transform& t = o->GetTransform();
    t.SetParent(&GetTransform(), false);
    const ih::Quat rotation = GetLocalRotation(slot);
    t.SetLocalPositionAndRotation(GetLocalPosition(slot), rotation);
    t.SetLocalScale(ih::Vec3(_size));
    _items.emplace_back(o);
    _indexes.push_back(index);
    return o;
}

void VaultVisualStack::SpawnOne(const Currency* currency) {
    int index;
    if (int(_items.size()) < Max() && CanShow(currency, index))
        Create(currency, index);
    else
        ++_ghost;
}

void VaultVisualStack::SpawnOneSomewhere(const Currency* currency, const ih::Vec3& position) {
    int index;
    if (int(_items.size()) >= Max() || !CanShow(currency, index)) {
        ++_ghost;
        return;
    }
    // The slot is read before Create, which appends to _items and so raises the size. Create puts
    // the object in its slot; it is then moved out to the start position for the tween to bring it
    // back.
    const int slot = int(_items.size());
    ih::SceneObject* o = Create(currency, index);
    if (!o) return;
    o->GetTransform().SetPosition(position);
    MoveItem(*o, slot);
}

void VaultVisualStack::DeSpawnOne(const Currency* currency) {
    ih::Ref<ih::SceneObject> item;
    if (!TakeOneOff(currency, item)) return;
    ReturnToPool(item);
    // The removed object may come from the middle, so the rest close up and position in the list
    // stays equal to slot. If the first of three leaves, the objects from slots 1 and 2 move to 0
    // and 1.
    for (size_t i = 0; i < _items.size(); ++i)
        if (ih::SceneObject* o = _items[i].Get())
            o->GetTransform().SetLocalPosition(GetLocalPosition(int(i)));
}

ih::Vec3 VaultVisualStack::GetLastStackPos() {
    if (_items.size() >= 2)
        if (ih::SceneObject* o = _items.back().Get()) return o->GetTransform().Position();
    return GetTransform().Position();
}

// --- VaultCollectibleStack -------------------------------------------------------------

void VaultCollectibleStack::Start() {
    VaultStack::Start();
    if (!_testWithDummyAccount) return;
    Account& account = DummyAccount("stack_test_" + std::to_string(ih::Random::Range(0, 10000)));
    account.Gain(_currency, _testAmount);
    Link(&account);
}

void VaultCollectibleStack::Link(Account* account) {
    if (!account) return;
    if (_itemValue < 0) _itemValue = _baseItemValue;
    Unlink();  // also stops a link still waiting for its frame
    _account = account;
    if (Owner().ActiveInHierarchy()) {
        // _account is already set during the wait, but changes are not followed yet.
        _linkRoutine = StartRoutine(LinkRoutine());
    } else {  // no frame to wait for while inactive
        Subscribe(*account);
        FillFromAccount();
    }
}

ih::Routine VaultCollectibleStack::LinkRoutine() {
    // OnDestroy clears _account without stopping this routine itself, which is why the account is
    // tested again after the wait.
    co_await ih::NextFrame{};
    // Following starts with the fill: a change in between is in the balance read now, and
    // must not be shown twice.
    if (!_account) co_return;
    Subscribe(*_account);
    FillFromAccount();
}

void VaultCollectibleStack::Unlink() {
    // Left running, the waiting routine would subscribe and fill for whichever account is linked
    // by the next frame, on top of that link's own fill.
    if (_linkRoutine.IsRunning()) StopRoutine(_linkRoutine);
    _linkRoutine = {};
    VaultStack::Unlink();
}

void VaultCollectibleStack::OnCurrencyChanged(const Currency* currency, float amount,
                                              const ih::Vec3& position) {
    FollowChange(currency, WholeItemsOf(amount, false), position);
}

int VaultCollectibleStack::FirstFreeSlot(size_t& insertAt) const {
    // Slots are sorted and unique, so entry i holds slot i until the first gap. With slots 0, 1
    // and 3 in use, entry 2 holds 3, so slot 2 is free and its entry goes in at position 2.
    // Without a gap the next slot is the number of entries.
    for (size_t i = 0; i < _dictIndex.size(); ++i) {
        if (_dictIndex[i].index > int(i)) {
            insertAt = i;
            return int(i);
        }
    }
    insertAt = _dictIndex.size();
    return int(_dictIndex.size());
}

void VaultCollectibleStack::ReleaseSlot(const CurrencyCollectible* collectible) {
    // Other entries keep their slot numbers, so the remaining objects stay where they are and the
    // gap is filled by a later spawn.
    std::erase_if(_dictIndex,
                  [collectible](const ItemIndex& e) { return e.collectible == collectible; });
}

CurrencyCollectible* VaultCollectibleStack::CreateCollectible(const Currency* currency, int index,
                                                              float amountGain,
                                                              bool enableCollider) {
    if (!CanCreate()) return nullptr;
    size_t insertAt;
    const int slot = FirstFreeSlot(insertAt);
    // The pose is worked out in world space because the collectible is created before it becomes a
    // child of the stack.
    const ih::Quat rotation = GetTransform().Rotation() * GetLocalRotation(slot);
    const ih::Vec3 position = SlotWorldPosition(slot);
    CurrencyCollectible* item =
        Vault::CreateCurrencyCollectible(currency, amountGain, position, rotation);
    if (!item) return nullptr;
    _lastCreationIndex = slot;
    // Inserting at the gap keeps _dictIndex sorted, which FirstFreeSlot depends on.
    _dictIndex.insert(_dictIndex.begin() + ptrdiff_t(insertAt),
                      ItemIndex{slot, ih::Ref<CurrencyCollectible>(item)});
    item->Owner().SetName(currency->Name() + "_" + std::to_string(slot));
    ih::Transform& t = item->GetTransform();
    t.SetParent(&GetTransform(), true);
    t.SetLocalScale(ih::Vec3(_size));
    item->Collider().SetEnabled(enableCollider);
    _items.emplace_back(&item->Owner());
    _indexes.push_back(index);
    // The handler holds a Ref and tests it, because the collectible may be picked up after the
    // stack is gone.
    item->Collected.Add(
        [stack = ih::Ref<VaultCollectibleStack>(this)](ICollecter& collecter, Collectible& c) {
            if (VaultCollectibleStack* s = stack.Get()) s->CollectInStackCollectible(collecter, c);
        });
    return item;
}

void VaultCollectibleStack::SpawnOne(const Currency* currency) {
    int index;
    if (Vault::TryGetCurrencyIndex(currency, index) && IsFiltered(currency) &&
        int(_items.size()) < Max())
        CreateCollectible(currency, index, std::trunc(_itemValue), true);
    else
        ++_ghost;
}

void VaultCollectibleStack::SpawnOneSomewhere(const Currency* currency, const ih::Vec3& position) {
    int index;
    if (!Vault::TryGetCurrencyIndex(currency, index) || !IsFiltered(currency)) {
        ++_ghost;
        return;
    }
    if (int(_items.size()) < Max()) {
        CurrencyCollectible* item =
            CreateCollectible(currency, index, std::trunc(_itemValue), false);
        if (!item) return;
        // The object count cannot stand in for the slot here: with slots 0 and 2 in use the count
        // is 2, but the new object went into slot 1.
        const int slot = _lastCreationIndex;
        item->GetTransform().SetPosition(position);
        // Pickable only once it sits in its slot.
        MoveItem(item->Owner(), slot).OnComplete([ref = ih::Ref<CurrencyCollectible>(item)] {
            CurrencyCollectible* c = ref.Get();
            if (c && c->Owner().ActiveInHierarchy()) c->Collider().SetEnabled(true);
        });
        return;
    }
    // Full: a decoy worth nothing flies in and becomes a ghost when it lands.
    if (!CanCreate()) return;
    // The decoy enters neither _items nor _dictIndex, so it takes no slot, and Clear does not
    // return it to the pool.
    CurrencyCollectible* decoy =
        Vault::CreateCurrencyCollectible(currency, 0, position, GetTransform().Rotation());
    if (!decoy) return;
    ih::Transform& t = decoy->GetTransform();
    t.SetParent(&GetTransform(), true);
    t.SetLocalScale(ih::Vec3(_size));
    decoy->Collider().SetEnabled(false);
    // The decoy flies to the slot filled most recently. It remembers _clears as it was at launch:
    // if that was 3 and a Clear makes it 4 in mid-flight, the landing adds no ghost to the emptied
    // stack.
    MoveItem(decoy->Owner(), _lastCreationIndex)
        .OnComplete([stack = ih::Ref<VaultCollectibleStack>(this),
                     ref = ih::Ref<CurrencyCollectible>(decoy), clears = _clears] {
            if (CurrencyCollectible* c = ref.Get()) {
                c->MovingToStackTween.Reset();  // ended: returning it must not complete it again
                if (c->Owner().ActiveInHierarchy()) c->Destroy();
            }
            if (VaultCollectibleStack* s = stack.Get(); s && s->_clears == clears) ++s->_ghost;
        });
}

void VaultCollectibleStack::DeSpawnOne(const Currency* currency) {
    ih::Ref<ih::SceneObject> item;
    if (!TakeOneOff(currency, item)) return;
    // The slot is released while the object is still out of the pool and its component can be
    // looked up.
    if (ih::SceneObject* o = item.Get()) ReleaseSlot(o->GetComponent<CurrencyCollectible>());
    ReturnToPool(item);
}

void VaultCollectibleStack::Clear() {
    ++_clears;
    _dictIndex.clear();
    VaultStack::Clear();
}

ih::Vec3 VaultCollectibleStack::GetNextExistingPosition() {
    if (_items.empty()) return SlotWorldPosition(0);
    const int max = Max();
    if (int(_items.size()) < max) return SlotWorldPosition(_lastCreationIndex);
    return SlotWorldPosition(max - 1);
}

// Books a pick-up. With an item value of 5 and 4 ghosts, 20 units move from the stack's account to
// the collector's, the ghost count drops to 0, and 5 more are spent for the object itself. The
// collector's gain for that object is not booked here.
void VaultCollectibleStack::CollectInStackCollectible(ICollecter& collecter,
                                                      Collectible& collectible) {
    auto* item = dynamic_cast<CurrencyCollectible*>(&collectible);
    const Currency* currency = item ? item->Currency : nullptr;
    Account* account = _account;
    // The earlier state is kept and restored at the end, so a block set by someone else outlasts
    // the pick-up.
    const bool wasBlocked = account && account->BlockEvents();
    if (account) {
        // The stack must not react to its own bookkeeping.
        account->SetBlockEvents(true);
        if (_ghost > 0) {
            const float ghosts = _itemValue * float(_ghost);
            account->Spend(currency, ghosts);
            if (Account* to = collecter.Account()) to->Gain(currency, ghosts);
            _ghost = 0;
        }
        account->Spend(currency, _itemValue);
    }
    for (size_t i = 0; i < _items.size(); ++i) {
        if (_items[i].Get() == &collectible.Owner()) {
            RemoveItemAt(i);
            break;
        }
    }
    ReleaseSlot(item);
    if (account) {
        // The ghosts were paid out above, so an empty list means that neither objects nor ghosts
        // remain; decoys still in the air are not counted.
        if (_items.empty()) account->Spend(currency, EMPTY_STACK_CLEARANCE);
        account->SetBlockEvents(wasBlocked);
    }
}

}  // namespace PallimorTools::Vault
