/*
 * Checks how a store saves the state of its elements and hands it back. The store gathers one save
 * from each element, writes them all into one file as text keyed by guid, and on Initialize passes
 * each element its own entry, or null when there is none or it can't be read. The tests that touch
 * files run on the fixture's engine and data folder and build their armoury anew, so a second
 * armoury learns the first one's state through the file.
 */
#include "core/Datastores.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <memory>
#include <set>
#include <string>

namespace ih::test {
namespace {

using namespace PallimorTools::Core::DesignPatterns::Datastores;

struct WeaponSave : ElementSaveable::ElementSave {
    IH_RECORD(WeaponSave)
public:
    int level = 1;
};

class Weapon : public ElementSaveableOf<WeaponSave> {
    IH_CLASS(Weapon, ElementSaveable)
public:
    int level = 1;
    bool receivedNone = false;
    int fromSaveCalls = 0;

    // Keeps track of what the store handed over: a level of 1 alone would not tell a null save
    // from a stored save that holds the default.
    void FromElementSave(const WeaponSave* save) override {
        ++fromSaveCalls;
        receivedNone = save == nullptr;
        level = save ? save->level : 1;
    }
    WeaponSave ToElementSave() override {
        WeaponSave s;
        s.level = level;
        return s;
    }
};

class Armoury : public StoreSaveable<Weapon> {
    IH_CLASS(Armoury, Store)
};

TEST(StoreSave, SetDataAppendsThenReplaces) {
    StoreSave save;
    EXPECT_EQ(save.GetData("a"), "");
    save.SetData("a", "1");
    save.SetData("b", "2");
    ASSERT_EQ(save.datas.size(), 2u);
    save.SetData("a", "3");
    ASSERT_EQ(save.datas.size(), 2u);
    EXPECT_EQ(save.GetData("a"), "3");
    EXPECT_EQ(save.GetData("b"), "2");
    // Replacing keeps the entry where it was: "a" still comes first, now holding "3".
    EXPECT_EQ(save.datas[0].guid, "a");
}

TEST(Element, InitializeRunsTheWaitingCallbacksOnce) {
    Weapon w;
    EXPECT_EQ(w.Name(), "Unnamed");
    int calls = 0;
    w.AfterInitialization([&] { ++calls; });
    w.AfterInitialization([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    w.Initialize();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(w.initialized);
    // The list is emptied after it has run, so the second Initialize below finds nothing to call
    // and the count stays at 3.
    EXPECT_TRUE(w.OnInitialize.empty());
    w.AfterInitialization([&] { ++calls; });  // already initialised: at once
    EXPECT_EQ(calls, 3);
    w.Initialize();
    EXPECT_EQ(calls, 3);
}

TEST(Element, NewElementsHaveUniqueGuids) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        Weapon w;
        // A UUID is 32 hex digits and 4 hyphens. Index 14 follows 8 digits, a hyphen, 4 digits and
        // a hyphen, and holds the version, 4 for a random one.
        EXPECT_EQ(w.Guid().size(), 36u);
        EXPECT_EQ(w.Guid()[14], '4');
        seen.insert(w.Guid());
    }
    EXPECT_EQ(seen.size(), 100u);
}

class DatastoreTest : public EngineTest {
protected:
    // An armoury of two weapons with fixed identifiers, as content would author it.
    Armoury& MakeArmoury() {
        // Adopt takes over ownership of the assets, so the armoury only refers to its weapons.
        AssetStore& store = engine->GetService<AssetStore>();
        auto sword = std::make_unique<Weapon>();
        // Replaces the guid an element gets when constructed. Two armouries made here share the
        // same guids, which is what lets the second read the first one's entries.
        sword->guid = "sword-guid";
        sword->_name = "Sword";
        auto bow = std::make_unique<Weapon>();
        bow->guid = "bow-guid";
        bow->_name = "Bow";
        auto armoury = std::make_unique<Armoury>();
        armoury->saveName = "armoury";
        armoury->elements = {static_cast<Weapon*>(store.Adopt(std::move(sword))),
                             static_cast<Weapon*>(store.Adopt(std::move(bow)))};
        return *static_cast<Armoury*>(store.Adopt(std::move(armoury)));
    }
};

TEST_F(DatastoreTest, FindsElementsByGuidAndName) {
    Armoury& a = MakeArmoury();
    EXPECT_EQ(a.GetElementByGuid("bow-guid"), a.elements[1]);
    EXPECT_EQ(a.GetElementByName("Sword"), a.elements[0]);
    EXPECT_EQ(a.GetElementByName("Axe"), nullptr);
    EXPECT_EQ(a.GetElementByGuid(""), nullptr);
}

TEST_F(DatastoreTest, ElementsWithoutStoredStateReceiveNone) {
    Armoury& a = MakeArmoury();
    a.Initialize();
    for (Weapon* w : a.elements) {
        EXPECT_TRUE(w->initialized);
        EXPECT_TRUE(w->receivedNone);
        // Null is delivered by a call too, exactly once, so an element can rely on it to set its
        // defaults.
        EXPECT_EQ(w->fromSaveCalls, 1);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(DatastoreTest, SaveWritesOneFileKeyedByGuidAndInitializeReadsItBack) {
    Armoury& a = MakeArmoury();
    a.Initialize();
    a.elements[0]->level = 3;
    a.elements[1]->level = 7;
    ASSERT_TRUE(a.Save());
    std::string text;
    ASSERT_TRUE(Storage::ReadFile(data->File("armoury.save"), text));
    // Each value is JSON kept as a string inside the outer JSON, hence the escaped quotes. The
    // entries follow the order of the elements.
    EXPECT_EQ(
        text,
        R"({"datas":[{"guid":"sword-guid","value":"{\"level\":3}"},{"guid":"bow-guid","value":"{\"level\":7}"}]})");

    // New objects that start at level 1, so 3 and 7 can only come from the file.
    Armoury& again = MakeArmoury();
    again.Initialize();
    EXPECT_FALSE(again.elements[0]->receivedNone);
    EXPECT_EQ(again.elements[0]->level, 3);
    EXPECT_EQ(again.elements[1]->level, 7);
}

TEST_F(DatastoreTest, UnreadableStoredStateIsReportedAndGivesNone) {
    // The outer JSON is valid and only the sword's inner value breaks off. The bow has no entry at
    // all, yet both end up with null.
    ASSERT_TRUE(Storage::WriteFileAtomic(
        data->File("armoury.save"), R"({"datas":[{"guid":"sword-guid","value":"{\"level\":"}]})"));
    Armoury& a = MakeArmoury();
    a.Initialize();
    EXPECT_TRUE(a.elements[0]->receivedNone);
    EXPECT_TRUE(a.elements[1]->receivedNone);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "Sword"));
}

TEST_F(DatastoreTest, SavingBeforeInitializeWritesNothing) {
    Armoury& a = MakeArmoury();
    // Refusing here keeps default levels from overwriting stored ones that were not read yet.
    EXPECT_FALSE(a.Save());
    EXPECT_FALSE(Storage::FileExists(data->File("armoury.save")));
}

}  // namespace
}  // namespace ih::test

IH_TYPE(ih::test::WeaponSave) {
    // This name is the key in the stored JSON, so renaming it changes the file format.
    t.Field("level", &ih::test::WeaponSave::level);
}
IH_TYPE(ih::test::Weapon) {}
IH_TYPE(ih::test::Armoury) {
    ih::test::Armoury::DescribeStore(t);
}
