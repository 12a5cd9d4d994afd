// Visual stacks: an account shown as a pile of objects.
//
// A stack links to an account and follows its Changed event: every whole multiple of
// ItemValue gained adds one object, which flies from where the gain happened into its
// slot; every multiple spent removes one. Fractions wait in a change buffer until they add
// up to a whole object. Slots come from the StackSettings layout on the same object; units
// beyond the layout's Max() are ghosts (held but not shown).
//
//   VaultVisualStack       plain display objects (the goods on the player's back)
//   VaultCollectibleStack  CurrencyCollectibles a character picks up (money beside a
//                          converter); a pick-up is booked back onto the stack's account,
//                          and the first one after an overflow pays every ghost out
#pragma once

#include "economy/Account.hpp"
#include "economy/Collectible.hpp"
#include "economy/Currency.hpp"
#include "economy/StackSettings.hpp"
#include "platform/event/Event.hpp"
#include "platform/math/Easing.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Component.hpp"

#include <memory>
#include <vector>

namespace PallimorTools::Vault {

class VaultStack : public ih::Component {
    IH_ABSTRACT_CLASS(VaultStack, ih::Component)

public:
    enum class SpawnMode { Move = 0, Jump = 1, Scale = 2 };

protected:
    float _baseItemValue = 1;  // account units one object stands for
    float _size = 0.5f;        // local scale of every object
    SpawnMode _spawnMode = SpawnMode::Move;
    float _duration = 0.5f;  // of the tween into the slot
    ih::Ease _ease = ih::Ease::OutQuad;
    // Test aid: link at start to a fresh account (not in the vault) holding _testAmount.
    bool _testWithDummyAccount = false;
    float _testAmount = 500;

public:
    void Start() override;
    void OnDestroy() override;

    // Follows `account` (none: ignored); the previous one is let go. The account must
    // outlive the link (vault accounts live as long as the engine).
    virtual void Link(Account* account);
    virtual void Unlink();
    virtual bool IsFiltered(const Currency* currency);  // everything passes here
    virtual bool IsFiltered(int index);
    virtual void OnCurrencyChanged(const Currency* currency, float amount,
                                   const ih::Vec3& position) = 0;
    virtual void SpawnOne(const Currency* currency) = 0;  // straight into the next slot
    // From `position` (world) into the next slot.
    virtual void SpawnOneSomewhere(const Currency* currency, const ih::Vec3& position) = 0;
    virtual void DeSpawnOne(const Currency* currency) = 0;
    virtual ih::Vec3 GetLocalPosition(int index);
    virtual ih::Quat GetLocalRotation(int index);
    virtual void Clear();
    // World position where the next object lands (slot Max() − 1 when full).
    virtual ih::Vec3 GetNextExistingPosition();

    // World positions of the first / last shown object, or of slot 0 when there is none.
    ih::Vec3 GetFirstExistingPosition();
    ih::Vec3 GetLastExistingPosition();

    const std::vector<ih::Ref<ih::SceneObject>>& Items() const { return _items; }
    const std::vector<int>& Indexes() const { return _indexes; }
    float ItemValue() const { return _itemValue; }
    void SetItemValue(float value) { _itemValue = value; }
    StackSettings* GetStackSettings();
    int Max();  // the layout's Max(); 0 without a layout
    int Ghost() const { return _ghost; }
    float AccountChangeBuffer() const { return _accountChangeBuffer; }
    Account* LinkedAccount() const { return _account; }

protected:
    // The steps every kind of stack shares.
    void Subscribe(Account& account);
    void FillFromAccount();
    // Objects a change adds (> 0) or removes (< 0); the change buffer keeps the fraction and
    // gives a whole object back once it reaches ±1. An item value that is not above 0
    // gives none.
    int WholeItemsOf(float amount, bool logBelowItemValue);
    void FollowChange(const Currency* currency, int whole, const ih::Vec3& position);
    // The tween of a new object into `slot`; stored on the item's Collectible, if any.
    ih::TweenHandle MoveItem(ih::SceneObject& item, int slot);
    ih::Vec3 SlotWorldPosition(int slot);
    // The stack can hold objects (its object is not being destroyed).
    bool CanCreate() const;
    int LastIndexOf(int currencyIndex) const;
    void RemoveItemAt(size_t position);
    // One unit off the stack: a ghost goes first; otherwise the last object of `currency`
    // leaves the lists into `item` (still to go back to the pool). False when no object left.
    bool TakeOneOff(const Currency* currency, ih::Ref<ih::SceneObject>& item);
    // Test aid: the account a stack made for itself.
    Account& DummyAccount(std::string id);

    Account* _account = nullptr;
    int _ghost = 0;
    std::vector<ih::Ref<ih::SceneObject>> _items;
    std::vector<int> _indexes;  // currency index of each object, parallel to _items
    float _itemValue = -1;
    float _accountChangeBuffer = 0;
    ih::Ref<StackSettings> _cachedSettings;

private:
    ih::Subscription _changed;
    std::unique_ptr<Account> _dummyAccount;
};

// Plain display objects of the listed currencies.
class VaultVisualStack final : public VaultStack {
    IH_CLASS(VaultVisualStack, VaultStack)

    std::vector<Currency*> _currencies;  // the currencies shown

public:
    void Start() override;
    void Link(Account* account) override;
    bool IsFiltered(const Currency* currency) override;  // in _currencies
    bool IsFiltered(int index) override;                 // in _filters
    void OnCurrencyChanged(const Currency* currency, float amount,
                           const ih::Vec3& position) override;
    void SpawnOne(const Currency* currency) override;
    void SpawnOneSomewhere(const Currency* currency, const ih::Vec3& position) override;
    void DeSpawnOne(const Currency* currency) override;

    // The last object's world position when at least two are shown, else the stack's.
    ih::Vec3 GetLastStackPos();
    bool CheckIfIsFiltered(const Currency* currency) const;

private:
    ih::SceneObject* Create(const Currency* currency, int index);
    bool CanShow(const Currency* currency, int& index);

    std::vector<int> _filters;  // vault indices of _currencies, filled at link
};

// CurrencyCollectibles in slots; a character picks them up.
class VaultCollectibleStack final : public VaultStack {
    IH_CLASS(VaultCollectibleStack, VaultStack)

public:
    static constexpr float EMPTY_STACK_CLEARANCE = 10;  // spent when the last object goes

    struct ItemIndex {
        int index = 0;  // slot
        ih::Ref<CurrencyCollectible> collectible;
    };

private:
    Currency* _currency = nullptr;  // test aid only

public:
    void Start() override;
    // The objects of the balance appear one frame later; changes are followed from then
    // on (the balance read then includes the changes in between).
    void Link(Account* account) override;
    void Unlink() override;
    void OnCurrencyChanged(const Currency* currency, float amount,
                           const ih::Vec3& position) override;
    void SpawnOne(const Currency* currency) override;
    void SpawnOneSomewhere(const Currency* currency, const ih::Vec3& position) override;
    void DeSpawnOne(const Currency* currency) override;
    void Clear() override;
    ih::Vec3 GetNextExistingPosition() override;

    const std::vector<ItemIndex>& Slots() const { return _dictIndex; }
    int LastCreationIndex() const { return _lastCreationIndex; }

private:
    CurrencyCollectible* CreateCollectible(const Currency* currency, int index, float amountGain,
                                           bool enableCollider);
    // The lowest slot not in use, and where it goes in _dictIndex.
    int FirstFreeSlot(size_t& insertAt) const;
    void ReleaseSlot(const CurrencyCollectible* collectible);
    void CollectInStackCollectible(ICollecter& collecter, Collectible& collectible);
    ih::Routine LinkRoutine();

    std::vector<ItemIndex> _dictIndex;  // sorted by slot

    int _clears = 0;  // decoys launched before the last Clear land owing nothing
    int _lastCreationIndex = 0;
    ih::RoutineHandle _linkRoutine;
};

}  // namespace PallimorTools::Vault

IH_ENUM(PallimorTools::Vault::VaultStack::SpawnMode, Move, Jump, Scale)
