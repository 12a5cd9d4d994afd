// Components that clone themselves on demand and recycle their clones.
//
//   class Row : public Prototype<Row> { IH_CLASS(Row, Prototype<Row>) ... };
//   Row* row = model->Clone();   // a copy beside the model (or a recycled one), active
//   row->Unclone();              // hidden, kept by the model for the next Clone()
//
// An original hides its own object before its first frame: it is the model its clones
// copy. Destroying an original destroys the clones it keeps.
#pragma once

#include "platform/scene/Instantiate.hpp"
#include "platform/scene/SceneObject.hpp"

#include <algorithm>
#include <vector>

namespace PallimorTools::Core::DesignPatterns {

template <class T>
class Prototype : public ih::Component {
public:
    void Start() override {
        if (IsOriginal()) Owner().SetActive(false);
    }
    void OnDestroy() override {
        for (auto& clone : poolClones)
            if (T* c = clone.Get()) ih::Destroy(&c->Owner());
        poolClones.clear();
    }
    virtual void OnClone() {}
    virtual void OnUnclone() {}

    // The last recycled clone, or a new copy of this object under the same parent with the
    // same local placement; active, after OnClone.
    T* Clone() {
        T* clone = nullptr;
        while (!clone && !poolClones.empty()) {
            clone = poolClones.back().Get();
            poolClones.pop_back();
            if (clone && (clone->IsDestroyPending() || clone->Owner().IsDestroyPending()))
                clone = nullptr;
        }
        if (!clone) {
            ih::Transform& mine = GetTransform();
            clone = ih::Instantiate(*Self(), mine.Parent());
            if (!clone) return nullptr;
            ih::Transform& theirs = clone->GetTransform();
            theirs.SetLocalPositionAndRotation(mine.LocalPosition(), mine.LocalRotation());
            theirs.SetLocalScale(mine.LocalScale());
            clone->clonedFrom = Self();
        }
        clone->Owner().SetActive(true);
        clone->OnClone();
        return clone;
    }

    // Clones only: hides it, calls OnUnclone and gives it to the root original. A clone
    // already given back is left as it is: kept twice, two Clone() calls would both get it.
    void Unclone() {
        if (IsOriginal()) return;
        T* original = Original();
        if (original && std::find(original->poolClones.begin(), original->poolClones.end(),
                                  ih::Ref<T>(Self())) != original->poolClones.end())
            return;
        Owner().SetActive(false);
        OnUnclone();
        if (original) original->poolClones.push_back(Self());
    }

    // This object for an original, else the original its chain of clones started from.
    T* Original() {
        if (IsOriginal()) return Self();
        T* from = clonedFrom.Get();
        return from ? from->Original() : nullptr;
    }
    bool IsOriginal() const { return !clonedFrom; }
    T* ClonedFrom() const { return clonedFrom.Get(); }
    size_t RecycledCloneCount() const { return poolClones.size(); }

protected:
    Prototype() = default;

    ih::Ref<T> clonedFrom;               // none for an original
    std::vector<ih::Ref<T>> poolClones;  // returned clones ready for reuse

private:
    T* Self() { return static_cast<T*>(this); }
};

}  // namespace PallimorTools::Core::DesignPatterns
