// Datastores: settings assets listing authored elements with stable identifiers, and
// optionally one save file holding each element's run-time state under its identifier.
//
//   struct WeaponSave : ElementSaveable::ElementSave { IH_RECORD(WeaponSave) int level = 1; };
//   class Weapon : public ElementSaveableOf<WeaponSave> { ... FromElementSave / ToElementSave };
//   class Armoury : public StoreSaveable<Weapon> { IH_CLASS(Armoury, StoreSaveable<Weapon>) };
//   IH_TYPE(Armoury) { Armoury::DescribeStore(t); }
//
//   armoury->Initialize();   // reads <data folder>/<saveName>.save; every weapon reads its state
//   armoury->Save();         // every weapon writes its state, then the file is written
//
// The file is {"datas":[{"guid": <element guid>, "value": <the element's record as JSON
// text>}, ...]}.
#pragma once

#include "persistence/SaveData.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/json/Json.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/JsonIO.hpp"
#include "platform/reflect/TypeBuilder.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace PallimorTools::Core::DesignPatterns::Datastores {

// A new unique identifier text (a random version-4 UUID).
std::string NewGuid();

class StoreSave : public Save::SaveData<StoreSave> {
    IH_CLASS(StoreSave, Save::SaveData<StoreSave>)

public:
    struct Data {
        IH_RECORD(Data)
    public:
        std::string guid;
        std::string value;
    };
    std::vector<Data> datas;

    // The value of the first entry with that guid, or the empty text.
    std::string GetData(std::string_view guid) const;
    // Replaces the value of the first entry with that guid, or appends an entry.
    void SetData(std::string_view guid, std::string data);
    void ResetData() override { datas.clear(); }
};

class Element : public ih::SettingsAsset {
    IH_CLASS(Element, ih::SettingsAsset)

public:
    std::string guid = NewGuid();  // authored content keeps its own
private:
    std::string _name = "Unnamed";

public:
    bool initialized = false;
    std::vector<std::function<void()>> OnInitialize;

    const std::string& Guid() const { return guid; }
    const std::string& Name() const { return _name; }

    // Marks it initialised, then calls and forgets the waiting callbacks.
    virtual void Initialize();
    // At once when initialised, otherwise when it is.
    void AfterInitialization(std::function<void()> callback);
};

class ElementSaveable : public Element {
    IH_CLASS(ElementSaveable, Element)

public:
    // Base of the elements' save records.
    struct ElementSave {
        IH_RECORD(ElementSave)
    };

    StoreSave* storeSave = nullptr;  // given by the store before Initialize

    virtual void Save() = 0;
};

// An element whose state is the record T (derived from ElementSave).
template <class T>
class ElementSaveableOf : public ElementSaveable {
public:
    // Reads this element's record from the store's file (none when it has none), hands it
    // to FromElementSave, then initialises.
    void Initialize() override {
        const std::string text = storeSave ? storeSave->GetData(Guid()) : std::string();
        std::unique_ptr<T> saved;
        if (!text.empty()) saved = Read(text);
        FromElementSave(saved.get());
        ElementSaveable::Initialize();
    }
    // Writes ToElementSave() into the store's file contents (not yet to disk).
    void Save() override {
        if (!storeSave) {
            ih::Log::Error("Element " + Name() + " has no store save to write into");
            return;
        }
        storeSave->SetData(Guid(), ih::DumpJson(ih::ToJson(ToElementSave())));
    }
    virtual void FromElementSave(const T* save) = 0;
    virtual T ToElementSave() = 0;

private:
    std::unique_ptr<T> Read(const std::string& text) {
        ih::Json json;
        std::string error;
        auto made = std::make_unique<T>();
        ih::JsonReader r("the saved state of element " + Name());
        if (!ih::ParseJson(text, json, error)) {
            ih::Log::Error("[Save] The saved state of element " + Name() +
                           " is unreadable: " + error);
            return nullptr;
        }
        if (!json.is_object() || !ih::FromJson(*made, json, r)) {
            ih::Log::Error("[Save] " + (r.Failed() ? r.Error()
                                                   : "The saved state of element " + Name() +
                                                         " is not an object"));
            return nullptr;
        }
        return made;
    }
};

class Store : public ih::SettingsAsset {
    IH_CLASS(Store, ih::SettingsAsset)
};

template <class T>
class StoreOf : public Store {
public:
    std::vector<T*> elements;

    const std::vector<T*>& Elements() const { return elements; }
    T* GetElementByGuid(std::string_view guid) const {
        for (T* e : elements)
            if (e && e->Guid() == guid) return e;
        return nullptr;
    }
    T* GetElementByName(std::string_view name) const {
        for (T* e : elements)
            if (e && e->Name() == name) return e;
        return nullptr;
    }
    virtual void Initialize() {
        for (T* e : elements)
            if (e) e->Initialize();
    }

    // For a concrete store's IH_TYPE block.
    template <class S>
    static void DescribeStore(ih::TypeBuilder<S>& t) {
        t.Field("elements", &StoreOf<T>::elements);
    }
};

template <class T>
class StoreSaveable : public StoreOf<T> {
public:
    std::unique_ptr<StoreSave> storeSave;  // run time
    std::string saveName = NewGuid();      // the file: <data folder>/<saveName>.save

    // Loads the file (missing: empty), gives it to every element, then initialises them.
    void Initialize() override {
        storeSave = StoreSave::Create(saveName);
        storeSave->Load();
        for (T* e : this->elements)
            if (e) e->storeSave = storeSave.get();
        StoreOf<T>::Initialize();
    }
    // Every element writes its state, then the file is written. Before Initialize: nothing.
    bool Save() {
        if (!storeSave) return false;
        for (T* e : this->elements)
            if (e) e->Save();
        return storeSave->Save();
    }

    template <class S>
    static void DescribeStore(ih::TypeBuilder<S>& t) {
        StoreOf<T>::DescribeStore(t);
        t.Field("saveName", &StoreSaveable<T>::saveName);
    }
};

}  // namespace PallimorTools::Core::DesignPatterns::Datastores
