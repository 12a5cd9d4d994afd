/*
 * Checks the vault: accounts holding one amount per currency index, the events they raise, the
 * save file and the text form of amounts. Most tests change an account, then compare its balance,
 * the recorded events and the exact text on disk. A forced save writes at once, while an unforced
 * one may wait, so the throttling tests step the clock and read the file back. The vault must be
 * created and initialised before accounts can be opened, and a restart or a second vault gives new
 * account objects loaded from the file.
 */
#include "economy/VaultFixture.hpp"
#include "platform/app/Application.hpp"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ih::test {
namespace {

// What an account's events said, in order.
struct EventLog {
    // The handlers capture this log by address, so it must not be moved or copied while it is
    // watching. The text lines let a test compare amounts and order in one step.
    std::vector<std::string> lines;
    Subscription changed, stored;

    void Watch(Account& a) {
        changed = a.Changed.Subscribe([this](const Currency* c, float amount, Vec3 p) {
            lines.push_back("Changed " + (c ? c->Name() : std::string("none")) + " " + Num(amount) +
                            " @" + Num(p.x) + "," + Num(p.y) + "," + Num(p.z));
        });
        // Stored carries the new balance at an index, whereas Changed carries the signed amount of
        // the change and the place where it happened.
        stored = a.Stored.Subscribe([this](int index, float amount) {
            lines.push_back("Stored " + std::to_string(index) + " " + Num(amount));
        });
    }
    // %g drops trailing zeros, so 7.0f reads "7". It keeps the sign of a negative zero, which one
    // of the expected lines relies on.
    static std::string Num(float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", double(v));
        return buf;
    }
};

using Strings = std::vector<std::string>;

class VaultTest : public VaultTestBase {
protected:
    // The assertion ends SetUp when no account was opened, before Watch would use a null pointer.
    void SetUp() override {
        VaultTestBase::SetUp();
        CreateVault();
        player = Vault::OpenAccount("player");
        ASSERT_NE(player, nullptr);
        events.Watch(*player);
    }
    Account* player = nullptr;
    EventLog events;
};

// Writing the list directly raises no event and saves nothing, so the test starts from a quiet
// state. Storing at index 5 stretches the two entries to six, with zeros at 2 to 4. A store raises
// Stored alone, and a negative index is refused without touching the list.
TEST_F(VaultTest, StoreBeyondTheEndFillsWithZerosAndSaves) {
    player->currencies = {1, 2};
    EXPECT_TRUE(player->Store(5, 7));
    EXPECT_EQ(player->currencies, (std::vector<float>{1, 2, 0, 0, 0, 7}));
    EXPECT_EQ(events.lines, (Strings{"Stored 5 7"}));
    EXPECT_EQ(SaveText(),
              R"({"accounts":[{"id":"player","currencies":[1.0,2.0,0.0,0.0,0.0,7.0]}]})");
    EXPECT_FALSE(player->Store(-1, 3));
    EXPECT_EQ(player->currencies.size(), 6u);
}

// A single gain or spend: the balance before, the amount asked for, the balance after and the
// amount the event gives.
struct Payment {
    const char* name;
    float start;
    bool gain;
    float amount;
    float balance;
    float reported;  // the amount Changed reports
};

class VaultPaymentTest : public VaultTest, public ::testing::WithParamInterface<Payment> {};

// Gem has index 1, hence the leading zero in the list. The balance is read both by currency and by
// index. Stored has to come first, so that a listener of Changed already finds the new balance in
// place.
TEST_P(VaultPaymentTest, ChangesTheBalanceRaisesStoredThenChangedAndSaves) {
    const Payment& p = GetParam();
    player->currencies = {0, p.start};
    const Vec3 at{1, 2, 3};
    if (p.gain)
        player->Gain(gem, p.amount, at);
    else
        player->Spend(gem, p.amount, at);
    EXPECT_FLOAT_EQ(player->Get(gem), p.balance);
    EXPECT_FLOAT_EQ(player->Get(1), p.balance);
    EXPECT_EQ(events.lines, (Strings{"Stored 1 " + EventLog::Num(p.balance),
                                     "Changed Gem " + EventLog::Num(p.reported) + " @1,2,3"}));
    // Written at once.
    Json saved;
    // The file is parsed and not compared as text, because the balances include fractions whose
    // float rounding would show.
    std::string error;
    ASSERT_TRUE(ParseJson(SaveText(), saved, error)) << error;
    EXPECT_FLOAT_EQ(saved["accounts"][0]["currencies"][1].get<float>(), p.balance);
}

// An overspend of 10 from 4 leaves 0, yet Changed reports -10, the amount asked for and not the 4
// that were there. The clamp belongs to Spend: a gain of -6 on 4 gives -2.
INSTANTIATE_TEST_SUITE_P(
    Payments, VaultPaymentTest,
    ::testing::Values(Payment{"Gain", 4, true, 3, 7, 3}, Payment{"Spend", 4, false, 3, 1, -3},
                      Payment{"SpendAll", 4, false, 4, 0, -4},
                      Payment{"OverspendClampsAtZero", 4, false, 10, 0, -10},
                      Payment{"FractionsAreKept", 0.3f, false, 0.1f, 0.2f, -0.1f},
                      Payment{"GainDoesNotCheckTheSign", 4, true, -6, -2, -6}),
    [](const auto& info) { return std::string(info.param.name); });

// Blocking silences the events, not the work. The amounts run 5, then 3, then everything to 0,
// then 1, and the store at index 2 has stretched the list to three entries.
TEST_F(VaultTest, BlockedEventsStillChangeAndSave) {
    player->SetBlockEvents(true);
    player->Gain(gold, 5);
    player->Spend(gold, 2);
    player->Store(2, 4);
    player->SpendAllCurrencies();
    player->Gain(gold, 1);
    EXPECT_TRUE(events.lines.empty());
    EXPECT_FLOAT_EQ(player->Get(gold), 1);
    EXPECT_EQ(SaveText(), R"({"accounts":[{"id":"player","currencies":[1.0,0.0,0.0]}]})");
    player->SetBlockEvents(false);
    player->Gain(gold, 1);
    // One gain makes two lines, Stored and Changed. The blocked changes are not delivered
    // afterwards.
    EXPECT_EQ(events.lines.size(), 2u);
}

TEST_F(VaultTest, UnregisteredCurrenciesAreIgnored) {
    // The cast gives both list entries the same type, without which the loop's list could not be
    // deduced.
    for (const Currency* c : {stray, static_cast<Currency*>(nullptr)}) {
        player->Gain(c, 5);
        player->Spend(c, 5);
        EXPECT_EQ(player->Get(c), 0);
        // Even an amount of zero is not enough when the currency is unknown, unlike a registered
        // currency with no balance.
        EXPECT_FALSE(player->Enough(c, 0));
        // Starts at 7 to show that a failed lookup resets the output to 0. The return value is
        // therefore the only way to tell failure from the first currency.
        int index = 7;
        EXPECT_FALSE(Vault::TryGetCurrencyIndex(c, index));
        EXPECT_EQ(index, 0);
    }
    EXPECT_TRUE(player->currencies.empty());
    EXPECT_TRUE(events.lines.empty());
    EXPECT_FALSE(Storage::FileExists(SavePath()));  // opening and ignored changes write nothing
}

// Empty goes through the registered currencies, not through the list, so the 9 at index 3 stays.
// Gem is spent too although it holds nothing, and negating its zero gives the "-0" in the expected
// line.
TEST_F(VaultTest, EmptySpendsEveryRegisteredCurrency) {
    player->currencies = {5, 0, 2, 9};  // index 3 has no currency
    events.lines.clear();
    player->Empty();
    EXPECT_EQ(player->currencies, (std::vector<float>{0, 0, 0, 9}));
    EXPECT_EQ(events.lines,
              (Strings{"Stored 0 0", "Changed Gold -5 @0,0,0", "Stored 1 0",
                       "Changed Gem -0 @0,0,0", "Stored 2 0", "Changed Wood -2 @0,0,0"}));
}

// This one goes through the account's own list, so it also takes the 9 at index 3. That entry
// raises Stored only, as there is no currency to name in Changed. The zero at index 1 is skipped:
// no event and no entry in the result.
TEST_F(VaultTest, SpendAllCurrenciesTakesEveryPositiveAmount) {
    player->currencies = {5, 0, 2, 9};
    const auto taken = player->SpendAllCurrencies({0, 1, 0});
    EXPECT_EQ(taken, (std::map<int, float>{{0, 5}, {2, 2}, {3, 9}}));
    EXPECT_EQ(player->currencies, (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(events.lines, (Strings{"Stored 0 0", "Changed Gold -5 @0,1,0", "Stored 2 0",
                                     "Changed Wood -2 @0,1,0", "Stored 3 0"}));
}

// The comparison includes equality, so 10 is enough for 10. Wood has index 2 and the list has two
// entries, so it counts as 0.
TEST_F(VaultTest, EnoughNeedsARegisteredCurrencyAndTheAmount) {
    player->currencies = {10, 0.5f};
    EXPECT_TRUE(player->Enough(gold, 10));
    EXPECT_TRUE(player->Enough(gold, 0));
    EXPECT_FALSE(player->Enough(gold, 10.01f));
    EXPECT_TRUE(player->Enough(gem, 0.5f));
    EXPECT_FALSE(player->Enough(wood, 0.1f));  // beyond the list: 0
    EXPECT_TRUE(player->Enough(wood, 0));
}

// Opening an id twice returns the same object, so callers may keep the pointer or open it again. A
// failed lookup sets the output to null, so an earlier result does not linger in it.
TEST_F(VaultTest, AccountsAreOpenedOnceFoundByIdAndOutliveClosing) {
    EXPECT_EQ(Vault::OpenAccount("player"), player);
    Account* zone = Vault::OpenAccount("zone_Shaft_1");
    EXPECT_NE(zone, player);
    Account* found = nullptr;
    EXPECT_TRUE(Vault::TryGetAccount("zone_Shaft_1", found));
    EXPECT_EQ(found, zone);
    EXPECT_FALSE(Vault::TryGetAccount("Player", found));  // exact match only
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(Storage::FileExists(SavePath()));  // opening does not save

    // The calls by id report whether the account exists. They do not open a missing one.
    EXPECT_TRUE(Vault::TryGain("zone_Shaft_1", gold, 6));
    EXPECT_TRUE(Vault::TrySpend("zone_Shaft_1", gold, 1));
    EXPECT_FALSE(Vault::TryGain("nobody", gold, 6));
    EXPECT_FALSE(Vault::TrySpend("nobody", gold, 6));
    EXPECT_FLOAT_EQ(zone->Get(gold), 5);

    // Closing takes the account out of the vault, so a second attempt fails. The object itself
    // lives on for those who still hold it.
    EXPECT_TRUE(Vault::TryCloseAccount("zone_Shaft_1"));
    EXPECT_FALSE(Vault::TryCloseAccount("zone_Shaft_1"));
    EXPECT_FALSE(Vault::TryGetAccount("zone_Shaft_1", found));
    zone->Gain(gold, 1);  // still a valid object, no longer in the file
    EXPECT_FLOAT_EQ(zone->Get(gold), 6);
    EXPECT_EQ(SaveText(), R"({"accounts":[{"id":"player","currencies":[]}]})");
}

// Amounts are saved by position alone, without currency names. Wood at index 2 therefore forces a
// 0.0 for gem in the player's list.
TEST_F(VaultTest, FileRoundTripsIntoANewRun) {
    player->Gain(gold, 12.5f);
    player->Gain(wood, 3);
    Vault::OpenAccount("zone_Shaft_1")->Gain(gem, 0.1f);
    EXPECT_EQ(
        SaveText(),
        R"({"accounts":[{"id":"player","currencies":[12.5,0.0,3.0]},{"id":"zone_Shaft_1","currencies":[0.0,0.1]}]})");
    // Accounts have to be opened again after this, because the pointers from before belong to the
    // previous vault.
    Restart();  // a fresh engine, currencies and vault over the same data folder
    CreateVault();
    EXPECT_FLOAT_EQ(Vault::OpenAccount("player")->Get(gold), 12.5f);
    EXPECT_FLOAT_EQ(Vault::OpenAccount("zone_Shaft_1")->Get(gem), 0.1f);
    // Still two: opening found the loaded accounts and added none.
    EXPECT_EQ(Vault::Data()->accounts.size(), 2u);
}

// Doubling FLT_MAX gives infinity, and JSON has no way to write infinity or NaN. The three bad
// changes are refused, each with a warning, and leave balance and events alone. FLT_MAX itself is
// finite and accepted.
TEST_F(VaultTest, OverflowingAmountsAreRefusedSoTheFileStaysReadable) {
    player->Gain(gold, FLT_MAX);
    events.lines.clear();
    player->Gain(gold, FLT_MAX);
    player->Gain(gold, std::numeric_limits<float>::quiet_NaN());
    player->Spend(gold, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(player->Get(gold), FLT_MAX);
    EXPECT_TRUE(events.lines.empty());
    EXPECT_EQ(log.Count(LogLevel::Warning), 3u);
    // A separate save object reads the same file, so the check does not depend on what the running
    // vault holds in memory.
    auto reread = VaultSaveData::Create("vault");
    EXPECT_TRUE(reread->Load());
    EXPECT_FLOAT_EQ(reread->accounts[0]->currencies[0], FLT_MAX);
}

// Amounts appear under the currency's name, not its index. Gem is listed with 0 although the
// player never gained any.
TEST_F(VaultTest, StateReportListsAccountsByCurrencyName) {
    player->Gain(gold, 3);
    player->Gain(wood, 1.5f);
    const Json report = App::BuildStateReport();
    ASSERT_TRUE(report.contains("accounts"));
    EXPECT_EQ(report["accounts"], Json::parse(R"({"player":{"Gold":3.0,"Gem":0.0,"Wood":1.5}})"));
}

// The new vault builds its accounts from the file, so the same id gives a different object with
// the saved 4. The pointer from the first vault can still be used.
TEST_F(VaultTest, SecondVaultReloadsFromTheFileAndOldAccountsStayValid) {
    player->Gain(gold, 4);
    CreateVault();
    Account* again = Vault::OpenAccount("player");
    EXPECT_NE(again, player);
    EXPECT_FLOAT_EQ(again->Get(gold), 4);
    player->Gain(gold, 1);  // the old object still works
    EXPECT_FLOAT_EQ(player->Get(gold), 5);
}

// --- initialisation --------------------------------------------------------------------

class VaultInitTest : public VaultTestBase {};

// Before initialisation the calls answer with null, false or a plain whole number and write no
// file, even for a forced save. Actions handed in early are queued and run in order during
// Initialize.
TEST_F(VaultInitTest, NothingWorksBeforeInitialisationAndActionsWaitForIt) {
    EXPECT_FALSE(Vault::IsInitialized());
    EXPECT_EQ(Vault::OpenAccount("player"), nullptr);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "before the vault is initialised"));
    EXPECT_EQ(Vault::MainCurrency(), nullptr);
    EXPECT_EQ(Vault::FormatCurrencyAmount(1500.4f), "1500");
    Vault::Save(true);  // nothing to write yet
    EXPECT_FALSE(Storage::FileExists(SavePath()));

    Strings calls;
    // Notes whether the flag was set when the action ran. An action that itself asks
    // IsInitialized() still gets false.
    Vault::OnInitialized([&] {
        calls.push_back(std::string("first ") + (Vault::IsInitialized() ? "late" : "early"));
    });
    // An empty action is accepted and leaves no trace in the calls below.
    Vault::OnInitialized(nullptr);
    Vault::OnInitialized([&] { calls.push_back("second"); });
    Vault& v = CreateVault(false);
    EXPECT_FALSE(Vault::IsInitialized());
    EXPECT_TRUE(calls.empty());
    v.Initialize();
    EXPECT_TRUE(Vault::IsInitialized());
    EXPECT_EQ(calls, (Strings{"first early", "second"}));  // run before the flag is set
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Load Vault data"));
    // After initialisation there is nothing to wait for, so the action runs inside this call.
    Vault::OnInitialized([&] { calls.push_back("now"); });
    EXPECT_EQ(calls.back(), "now");

    // The main currency is the first registered one. Valid indexes here are 0 to 2, and both sides
    // of that range are refused.
    EXPECT_EQ(Vault::MainCurrency(), gold);
    Currency* c = nullptr;
    EXPECT_TRUE(Vault::TryGetIndexCurrency(2, c));
    EXPECT_EQ(c, wood);
    EXPECT_FALSE(Vault::TryGetIndexCurrency(3, c));
    EXPECT_FALSE(Vault::TryGetIndexCurrency(-1, c));
    EXPECT_TRUE(Vault::TryGetCurrency(gem, c));
    EXPECT_EQ(c, gem);
    EXPECT_FALSE(Vault::TryGetCurrency(stray, c));
    EXPECT_EQ(Vault::Currencies().size(), 3u);
}

// The vault is reached through static calls, so a restart must clear that shared state, or one
// test's vault would leak into the next.
TEST_F(VaultInitTest, EachEngineStartsWithoutAVault) {
    CreateVault();
    Vault::OpenAccount("player")->Gain(gold, 1);
    Restart();
    EXPECT_FALSE(Vault::IsInitialized());
    EXPECT_EQ(Vault::Data(), nullptr);
}

// --- save throttling -------------------------------------------------------------------

class VaultSaveThrottleTest : public VaultTestBase {
protected:
    // The gain writes the file, which gives Saved() something to read and starts the interval that
    // the tests measure from.
    void SetUp() override {
        VaultTestBase::SetUp();
        CreateVault();
        account = Vault::OpenAccount("player");
        account->Gain(gold, 1);  // a forced write at time 0
    }
    // Changes the amount without writing, so only the throttled save can write it.
    void Touch(float v) { account->currencies[0] = v; }
    // Reads gold of the first account from disk, not from memory. The -1 for unreadable text
    // matches no value the tests expect, so a broken file fails the comparison.
    float Saved() {
        Json j;
        std::string error;
        if (!ParseJson(SaveText(), j, error)) return -1;
        return j["accounts"][0]["currencies"][0].get<float>();
    }
    Account* account = nullptr;
};

// The interval is 2 seconds and counts from the request, not from the last write. Asked at 0.5 s,
// the save is due at 2.5 s: nothing is written at 2.4 s, but it is by 2.6 s.
TEST_F(VaultSaveThrottleTest, AnUnforcedSaveWithinTheIntervalWaitsTheFullInterval) {
    StepSeconds(0.5);
    Touch(2);
    Vault::Save(false);
    EXPECT_TRUE(Vault::HasPendingSave());
    EXPECT_EQ(Saved(), 1);
    StepSeconds(1.9);  // 2.4 s: the wait started at 0.5 s
    EXPECT_EQ(Saved(), 1);
    StepSeconds(0.2);
    EXPECT_EQ(Saved(), 2);
    EXPECT_FALSE(Vault::HasPendingSave());
}

// The first request alone would be due at 2.5 s, yet the file is unchanged at 3.1 s. The write
// after 3.5 s contains 3, the amount at the time of writing, not the 2 of the first request.
TEST_F(VaultSaveThrottleTest, ASecondRequestRestartsTheWait) {
    StepSeconds(0.5);
    Touch(2);
    Vault::Save(false);
    StepSeconds(1.0);
    Touch(3);
    Vault::Save(false);  // at 1.5 s: now due at 3.5 s
    StepSeconds(1.6);    // 3.1 s
    EXPECT_EQ(Saved(), 1);
    StepSeconds(0.5);
    EXPECT_EQ(Saved(), 3);
}

// At 2.1 s the last write is more than 2 seconds old, so nothing has to wait. That write starts a
// new interval, which holds back the 5 until a forced save ignores it.
TEST_F(VaultSaveThrottleTest, AfterTheIntervalAnUnforcedSaveWritesAtOnce) {
    StepSeconds(2.1);
    Touch(4);
    Vault::Save(false);
    EXPECT_FALSE(Vault::HasPendingSave());
    EXPECT_EQ(Saved(), 4);
    Touch(5);
    Vault::Save(false);  // just written: throttled again
    EXPECT_EQ(Saved(), 4);
    Vault::Save(true);
    EXPECT_EQ(Saved(), 5);
}

// Both requests fall inside the interval and would otherwise wait. Pausing writes the first at
// once, and removing the vault writes the second, so a change is not lost when no later frame
// comes.
TEST_F(VaultSaveThrottleTest, APendingSaveIsWrittenWhenTheVaultGoesOrTheAppPauses) {
    Touch(6);
    Vault::Save(false);
    engine->NotifyPause(true);
    EXPECT_EQ(Saved(), 6);
    Touch(7);
    Vault::Save(false);
    Destroy(FindObjectOfType<Vault>(false));
    // The step gives the removal time to take effect before the file is read.
    Step();
    EXPECT_EQ(Saved(), 7);
}

// --- formatting ------------------------------------------------------------------------

struct FormatCase {
    float amount;
    const char* text;
};

class VaultFormatTest : public VaultTestBase, public ::testing::WithParamInterface<FormatCase> {};

// Each case gets a fresh vault with the fixture's format settings. The amount is added to the
// failure message because the cases have no names.
TEST_P(VaultFormatTest, ScalesByThousandsWithTheSuffixList) {
    CreateVault();
    EXPECT_EQ(Vault::FormatCurrencyAmount(GetParam().amount), GetParam().text) << GetParam().amount;
}

// Whole numbers round halves up, so 2.5 gives "3", and -0.4 gives "0" without a sign. Scaled
// amounts are rounded after the suffix is chosen: 999999 is 999.999 thousands and so reads
// "1000.0K", not "1.0M".
INSTANTIATE_TEST_SUITE_P(
    Amounts, VaultFormatTest,
    ::testing::Values(FormatCase{0, "0"}, FormatCase{5, "5"}, FormatCase{2.5f, "3"},
                      FormatCase{999, "999"}, FormatCase{999.4f, "999"},
                      FormatCase{1000, "1K"},  // "0" pattern: 1000 is not above 1000
                      FormatCase{1500, "1.5K"}, FormatCase{1001, "1.0K"},
                      FormatCase{12345.67f, "12.3K"}, FormatCase{999999, "1000.0K"},
                      FormatCase{1e6f, "1.0M"}, FormatCase{2.5e9f, "2.5B"},
                      FormatCase{7e12f, "7.0B"},  // past the last suffix: the last one
                      FormatCase{-5, "-5"}, FormatCase{-0.4f, "0"}));

// The vault is left uninitialised at first so that the suffix list can be emptied beforehand. Each
// later change of the settings is followed by another Initialize.
TEST_F(VaultInitTest, FormatPlaceholdersAndEdgeCases) {
    Vault& v = CreateVault(false);
    v.formats = {};
    v.Initialize();
    EXPECT_EQ(Vault::FormatCurrencyAmount(1234.5f), "1235");  // no suffixes: a whole number
    EXPECT_EQ(Vault::FormatCurrencyAmount(-0.2f), "0");

    v.formats = {"", "K"};
    // {0} is the scaled number, {1} the suffix and {2} the unscaled amount. Doubled braces give
    // single ones, the unknown {3} stays as written, and the format after the colon in {1:G} has
    // no effect on the suffix.
    v.format = "{0}{1} ({2}) {{x}} {3} {1:G}";
    v.Initialize();
    EXPECT_EQ(Vault::FormatCurrencyAmount(1500), "1.5K (1500) {x} {3} K");
    v.format = "{0}{1}";
    v.Initialize();
    // Never a hang on amounts that cannot be scaled.
    EXPECT_EQ(Vault::FormatCurrencyAmount(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(Vault::FormatCurrencyAmount(std::numeric_limits<float>::quiet_NaN()), "nan");
}

// --- content ---------------------------------------------------------------------------

TEST_F(VaultInitTest, TheGamesVaultHoldsMoneyAndEveryGood) {
    // Uses the game's own template in place of the fixture's vault. No test code calls Initialize
    // here, so the vault must do it while being instantiated.
    SceneObject* o = Assets::InstantiateTemplate("Vault");
    ASSERT_NE(o, nullptr) << Content::FatalError();
    ASSERT_TRUE(Vault::IsInitialized());
    struct Expected {
        const char* name;
        uint32_t rgb;
    };
    // The order matters as much as the names: a currency's place is its index, and saved amounts
    // are matched by index. Moving an entry would hand existing balances to another currency.
    const Expected expected[] = {{"Money", 0xF5C542},    {"AngelHuman", 0xFFFFFF},
                                 {"AngelCat", 0xFFD6E8}, {"AngelFish", 0xBDE3FF},
                                 {"Blood", 0xB0102A},    {"Wheat", 0xE8C95A},
                                 {"Eye", 0xEFE6CF}};
    const auto& items = Vault::Currencies();
    // Must stop the test on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_NE(items[i], nullptr);
        EXPECT_EQ(items[i]->Name(), expected[i].name);
        EXPECT_EQ(items[i]->icon,
                  expected[i].name);  // each icon sprite is named after its currency
        const Color c = Color::Hex(expected[i].rgb);
        EXPECT_NEAR(items[i]->color.r, c.r, 1e-3f) << expected[i].name;
        EXPECT_NEAR(items[i]->color.g, c.g, 1e-3f) << expected[i].name;
        EXPECT_NEAR(items[i]->color.b, c.b, 1e-3f) << expected[i].name;
        EXPECT_TRUE(items[i]->hideIfZero);
    }
    EXPECT_EQ(Vault::MainCurrency()->icon, "Money");
    EXPECT_EQ(Vault::FormatCurrencyAmount(1500), "1.5K");
    EXPECT_EQ(Vault::FormatCurrencyAmount(42), "42");
    EXPECT_EQ(Vault::JumpAnimationForceInterval(), Vec2(2, 3));
}

}  // namespace
}  // namespace ih::test
