/*
 * Drives the zone master with fake zones and compares the text of the save file exactly, so field
 * order and record order are part of what is checked. Most tests load first, then pass zones to
 * UpdateZone, which stores a zone it doesn't know and gives a known one its stored state.
 * SaveZoneData goes the other way and writes a zone's present state into its record. Records are
 * matched by id and reached through static calls, so a test starts from a known list by loading,
 * with or without a file in place.
 */
#include "persistence/IUnlockZone.hpp"
#include "persistence/ZoneMaster.hpp"
#include "platform/app/Application.hpp"
#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <fstream>

namespace ih::test {
namespace {

class FakeZone : public PallimorTools::UnlockZone::IUnlockZone {
public:
    FakeZone(std::string id, bool available, int level)
        : _id(std::move(id)), _available(available), _level(level) {}
    std::string Id() const override { return _id; }
    bool IsAvailable() const override { return _available; }
    void SetIsAvailable(bool available) override { _available = available; }
    int Level() const override { return _level; }
    // The id is left alone, since a record is matched to a zone by it. The count shows that the
    // master called back even when the values it sent equal the zone's own.
    void SetSave(const ZoneMaster::ZoneSaveData& d) override {
        _available = d.IsAvailable;
        _level = d.Level;
        ++received;
    }
    // Changes the zone only; the record follows when the test calls SaveZoneData.
    void LevelUp() { ++_level; }
    int received = 0;

private:
    std::string _id;
    bool _available;
    int _level;
};

class ZoneMasterTest : public EngineTest {
protected:
    std::string File() const { return data->File("SaveZone.save"); }
    std::string Text() const {
        std::string t;
        Storage::ReadFile(File(), t);
        return t;
    }
};

TEST_F(ZoneMasterTest, FirstZoneToStartIsStoredAtOnce) {
    ZoneMaster::LoadAllZoneData(false);
    // Loading without a file creates none, so the text checked below comes from UpdateZone alone.
    EXPECT_FALSE(Storage::FileExists(File()));
    FakeZone shaft("Shaft_1", true, 0);
    ZoneMaster::UpdateZone(shaft);
    EXPECT_EQ(Text(), R"({"zoneSaveDatas":[{"Id":"Shaft_1","IsAvailable":true,"Level":0}]})");
    // A new zone also gets its record handed back, here with the values it just supplied.
    EXPECT_EQ(shaft.received, 1);
}

TEST_F(ZoneMasterTest, ZonesTakeTheirStoredStateAtTheNextRun) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the load reads it.
    std::ofstream(File()) << R"({"zoneSaveDatas":[{"Id":"Shaft_1","IsAvailable":true,"Level":2},)"
                          << R"({"Id":"Shaft_2","IsAvailable":false,"Level":0}]})";
    ZoneMaster::LoadAllZoneData(false);
    // Starts locked at level 0, the opposite of its record, so true and 2 can only have come from
    // the file.
    FakeZone shaft("Shaft_1", false, 0);
    ZoneMaster::UpdateZone(shaft);
    EXPECT_TRUE(shaft.IsAvailable());
    EXPECT_EQ(shaft.Level(), 2);
    // No zone object exists for Shaft_2: its record is found from the file alone.
    ASSERT_NE(ZoneMaster::GetZoneData("Shaft_2"), nullptr);
    EXPECT_EQ(ZoneMaster::GetZoneData("Shaft_2")->IsAvailable, false);
    EXPECT_EQ(ZoneMaster::GetZoneData("shaft_2"), nullptr);  // exact match
    EXPECT_EQ(ZoneMaster::GetZoneData("Nowhere"), nullptr);
}

TEST_F(ZoneMasterTest, UpgradesChangeTheRecordInPlace) {
    ZoneMaster::LoadAllZoneData(false);
    FakeZone a("A", true, 0), b("B", false, 0), c("C", true, 3);
    for (FakeZone* z : {&a, &b, &c})
        ZoneMaster::UpdateZone(*z);
    // B sits between two others, so a record that was removed and added again would show up as a
    // changed order.
    b.SetIsAvailable(true);
    b.LevelUp();
    ZoneMaster::SaveZoneData(b);
    EXPECT_EQ(Text(), R"({"zoneSaveDatas":[{"Id":"A","IsAvailable":true,"Level":0},)"
                      R"({"Id":"B","IsAvailable":true,"Level":1},)"
                      R"({"Id":"C","IsAvailable":true,"Level":3}]})");
}

TEST_F(ZoneMasterTest, ZonesWithOneIdShareOneRecord) {
    ZoneMaster::LoadAllZoneData(false);
    FakeZone first("Twin", true, 2), second("Twin", false, 0);
    ZoneMaster::UpdateZone(first);
    // The second zone brings false and 0 but leaves with true and 2: an existing record wins over
    // the state of the zone that arrives.
    ZoneMaster::UpdateZone(second);
    EXPECT_TRUE(second.IsAvailable());
    EXPECT_EQ(second.Level(), 2);
    second.LevelUp();
    ZoneMaster::SaveZoneData(second);
    EXPECT_EQ(Text(), R"({"zoneSaveDatas":[{"Id":"Twin","IsAvailable":true,"Level":3}]})");
}

TEST_F(ZoneMasterTest, RemoveAllZonesLeavesAnEmptyListAndZonesAreStoredAgain) {
    ZoneMaster::LoadAllZoneData(false);
    FakeZone a("A", true, 4);
    ZoneMaster::UpdateZone(a);
    ZoneMaster::RemoveAllZones();
    // The emptied list is written at once and the file stays.
    EXPECT_EQ(Text(), R"({"zoneSaveDatas":[]})");
    // The same id with another state: had the old record survived, this zone would be set to level
    // 4.
    FakeZone again("A", false, 1);
    ZoneMaster::UpdateZone(again);
    EXPECT_EQ(again.Level(), 1);
    EXPECT_EQ(Text(), R"({"zoneSaveDatas":[{"Id":"A","IsAvailable":false,"Level":1}]})");
}

TEST_F(ZoneMasterTest, AnUnreadableFileStartsAnEmptyList) {
    // This is well-formed JSON, but Level holds text where a number is needed.
    std::ofstream(File()) << R"({"zoneSaveDatas":[{"Id":"A","Level":"high"}]})";
    ZoneMaster::LoadAllZoneData(false);
    ASSERT_NE(ZoneMaster::ZoneDatas(), nullptr);
    EXPECT_TRUE(ZoneMaster::ZoneDatas()->zoneSaveDatas.empty());
    // The match stops at the opening bracket, so the wording of the reason after it is free to
    // change.
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error,
                                      "[Save] Error, fail to load file at " + File() + " ("));
    FakeZone a("A", true, 1);
    ZoneMaster::UpdateZone(a);
    EXPECT_EQ(Text(), R"({"zoneSaveDatas":[{"Id":"A","IsAvailable":true,"Level":1}]})");
}

TEST_F(ZoneMasterTest, StoringBeforeTheLoadKeepsTheOtherZones) {
    std::ofstream(File()) << R"({"zoneSaveDatas":[{"Id":"Old","IsAvailable":true,"Level":5}]})";
    FakeZone early("New", true, 0);
    // Nothing has been loaded here, so the record of Old must be read from the file before the
    // list is written back.
    ZoneMaster::SaveZoneData(early);
    EXPECT_EQ(Text(), R"({"zoneSaveDatas":[{"Id":"Old","IsAvailable":true,"Level":5},)"
                      R"({"Id":"New","IsAvailable":true,"Level":0}]})");
}

TEST_F(ZoneMasterTest, StateReportListsTheZones) {
    EXPECT_FALSE(App::BuildStateReport().contains("zones"));
    ZoneMaster::LoadAllZoneData(false);
    FakeZone a("Shaft_1", true, 2);
    ZoneMaster::UpdateZone(a);
    const Json report = App::BuildStateReport();
    ASSERT_TRUE(report.contains("zones"));
    EXPECT_EQ(report["zones"]["Shaft_1"]["level"], 2);
    EXPECT_EQ(report["zones"]["Shaft_1"]["available"], true);
}

// A kind of zone adds its own fields to the entries the saves report.
TEST_F(ZoneMasterTest, StateReportPiecesUnderOneKeyMerge) {
    // Static because the registered callback has no captures and can still be called after this
    // test ends. While it is false the callback adds nothing, which the check for a missing
    // "zones" key in the test above relies on.
    static bool active = false;
    // A static initialiser runs once per process, so repeating the test does not register the
    // piece again.
    static const bool registered =
        (App::AddStateReport(
             81, "zones",
             []() -> Json {
                 if (!active) return nullptr;
                 // Shaft_1 overlaps with the master's own entry and must end up with the fields of
                 // both; Shop exists only in this piece.
                 return {{"Shaft_1", {{"open", true}}}, {"Shop", {{"open", false}}}};
             }),
         true);
    ASSERT_TRUE(registered);
    active = true;
    ZoneMaster::LoadAllZoneData(false);
    FakeZone a("Shaft_1", true, 2);
    ZoneMaster::UpdateZone(a);
    const Json report = App::BuildStateReport();
    active = false;
    EXPECT_EQ(report["zones"]["Shaft_1"]["level"], 2);
    EXPECT_EQ(report["zones"]["Shaft_1"]["open"], true);
    EXPECT_EQ(report["zones"]["Shop"], Json({{"open", false}}));
}

}  // namespace
}  // namespace ih::test
