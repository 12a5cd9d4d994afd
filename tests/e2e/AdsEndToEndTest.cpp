// Adverts as the program shows them: the automatic adverts cycle read through --state-out
// and ads.jsonl in headless runs, and the banner placeholder in window screenshots.
#include "platform/json/Json.hpp"
#include "platform/sdk/JsonLines.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <stb/stb_image.h>

#include <cmath>
#include <filesystem>

namespace ih::test {
namespace {

// Each test runs the whole program as a child process and judges it by what it leaves behind: the
// state JSON, ads.jsonl and, for the window tests, a PNG. Headless and Screenshot empty the data
// folder before they start, so Ads and Interstitials describe the latest run and must be read
// before the next one. The window fixture reuses the headless one's folder and file paths, and
// adds pixel counting to compare a picture with adverts to one without.
Json ReadJson(const std::string& path) {
    Json j;
    std::string text, error;
    if (Storage::ReadFile(path, text)) ParseJson(text, j, error);
    return j;
}

class AdsEndToEnd : public ::testing::Test {
protected:
    // A fresh headless run of `seconds`; its state.
    Json Headless(double seconds, std::vector<std::string> extra = {}) {
        // Without this, a second run in the same test would start from the first one's saves, and
        // old advert records could be counted again.
        std::filesystem::remove_all(data);
        std::vector<std::string> args = {
            "--headless", "--log-plain", "--seconds",   std::to_string(seconds),
            "--data-dir", data,          "--state-out", state};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramResult r = RunInfernal(args);
        // A fatal assertion needs a void function, so a failed run is recorded here and the caller
        // still gets a Json to go on with.
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("error: "), std::string::npos) << r.out;
        return ReadJson(state);
    }
    std::vector<Json> Ads() const { return sdk::ReadJsonLines(data + "/ads.jsonl"); }
    std::vector<double> Interstitials() const {
        std::vector<double> at;
        // Keeps file order; the "" default lets a record without a placement be passed over.
        for (const Json& r : Ads())
            if (r["type"] == "interstitial" && r.value("placement", "") == "AutoAds")
                at.push_back(r["gameTime"]);
        return at;
    }

    // Must stay above data and state: members are initialised in declaration order, and both call
    // dir.File.
    TempDir dir;
    std::string data = dir.File("data");
    std::string state = dir.File("state.json");
};

TEST_F(AdsEndToEnd, TheCountdownShowsAt24AndAHalfAndAnInterstitialIsAskedEvery30Seconds) {
    // 24.4 and 24.6 bracket the start of the countdown at 24.5 s.
    Json s = Headless(24.4);
    EXPECT_EQ(s["ads"]["countdown"], nullptr) << s["ads"].dump();
    EXPECT_EQ(s["ads"]["countdownStarted"], false);
    EXPECT_EQ(s["ads"]["interstitialAvailable"], true);

    s = Headless(24.6);
    EXPECT_EQ(s["ads"]["countdownStarted"], true) << s["ads"].dump();
    EXPECT_EQ(s["ads"]["countdown"], 5);
    // At 24.6 s the menu is about 0.1 s into its fade, so either state name is accepted.
    EXPECT_TRUE(s["menus"]["AutoAdsMenu"] == "Show" || s["menus"]["AutoAdsMenu"] == "Shown")
        << s["menus"].dump();

    // Shown after its 0.35 s fade; then one a second: 4 at 25.9, 3 at 26.9, ...
    s = Headless(27.5);
    // 27.5 lies between the change to 3 at about 26.9 and the next at about 27.9, away from both.
    EXPECT_EQ(s["ads"]["countdown"], 3) << s["ads"].dump();
    s = Headless(29.9);
    EXPECT_TRUE(Interstitials().empty()) << "none before 30 s";
    s = Headless(31);
    EXPECT_EQ(s["menus"]["AutoAdsMenu"], "Hidden") << "hidden after 0";
    EXPECT_EQ(s["ads"]["countdown"], nullptr);

    s = Headless(61);
    const std::vector<double> at = Interstitials();
    // Fatal, because at[0] and at[1] are read below; 61 s leaves room for the adverts at about 30
    // and 60 s.
    ASSERT_EQ(at.size(), 2u) << s.dump();
    EXPECT_NEAR(at[0], 30, 0.1);
    EXPECT_NEAR(at[1] - at[0], 30, 0.05) << "the cycle restarts 30 s after the previous one";
    EXPECT_NEAR(s["ads"]["lastAdsAt"].get<double>(), at[1], 0.05);
    for (const Json& r : Ads()) {
        if (r["type"] == "interstitial" && r.contains("placement")) {
            EXPECT_EQ(r["status"], "declined") << "the game shows no interstitial itself";
        }
    }
    EXPECT_EQ(s["ads"]["bannerDisplayed"], true);
    // The float literal matters: 2.625 * 90 is 236.25, while whole numbers would give 2 * 90 =
    // 180.
    EXPECT_FLOAT_EQ(s["ads"]["adsHeight"].get<float>(), 420.0f / 160 * 90);
}

TEST_F(AdsEndToEnd, NoAdsRunsWithoutBannerOrAutomaticAdverts) {
    // 35 s goes past the first advert at 30 s, so an empty list cannot just mean that none was due
    // yet.
    const Json s = Headless(35, {"--no-ads"});
    EXPECT_EQ(s["ads"]["bannerDisplayed"], false) << s["ads"].dump();
    EXPECT_EQ(s["ads"]["autoAds"], false);
    EXPECT_EQ(s["ads"]["adsHeight"], 0);
    EXPECT_TRUE(Interstitials().empty());
    for (const Json& r : Ads())
        EXPECT_NE(r["type"], "banner") << r.dump();
}

// --- in a window ------------------------------------------------------------------------

bool BannerGrey(int r, int g, int b) {
    // Each channel may be off by at most 7: a red of 48 matches, 49 does not.
    return std::abs(r - 41) < 8 && std::abs(g - 41) < 8 && std::abs(b - 46) < 8;
}
bool White(int r, int g, int b) {
    return r > 235 && g > 235 && b > 235;
}

class AdsWindow : public AdsEndToEnd {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so a machine without Xvfb reports a
        // skip and not a failure.
        if (!CommandExists("xvfb-run") || !CommandExists("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed: the banner screenshots are skipped";
    }
    struct Shot {
        int w = 0, h = 0;
        std::vector<uint8_t> px;
        // Pixels of rows [y0, y1) (top row 0) that match.
        template <class F>
        int Count(int y0, int y1, F match) const {
            int n = 0;
            // Rows are clamped to the picture, so a range past an edge is cut short and an empty
            // one counts 0.
            for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
                for (int x = 0; x < w; ++x) {
                    // Four bytes a pixel, row by row: at width 1080, x 10 of row 2 starts at (2 *
                    // 1080 + 10) * 4 = 8680.
                    const uint8_t* p = px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
                    n += match(int(p[0]), int(p[1]), int(p[2]));
                }
            return n;
        }
        // The lowest row of [y0, y1) holding at least `min` matching pixels, or -1.
        template <class F>
        int LowestRow(int y0, int y1, F match, int min) const {
            // Scans upwards one row at a time, so the first hit is the lowest.
            for (int y = std::min(h, y1) - 1; y >= y0; --y)
                if (Count(y, y + 1, match) >= min) return y;
            return -1;
        }
    };
    Shot Screenshot(double at, std::vector<std::string> extra = {}) {
        const std::string file = dir.File("shot.png");
        // A picture left from an earlier call must not stand in for one this run failed to write.
        std::filesystem::remove(file);
        std::filesystem::remove_all(data);
        // The run lasts 0.1 s longer than the screenshot time, so that moment comes before the
        // exit.
        std::vector<std::string> args = {"--log-plain",
                                         "--data-dir",
                                         data,
                                         "--state-out",
                                         state,
                                         "--seconds",
                                         std::to_string(at + 0.1),
                                         "--screenshot",
                                         file + "@" + std::to_string(at)};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramResult r = RunInfernal(
            args, 120, "env ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1080x1920x24'");
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        Shot shot;
        int n = 0;
        // The final 4 asks for RGBA whatever the file holds, which the indexing in Count depends
        // on.
        stbi_uc* px = stbi_load(file.c_str(), &shot.w, &shot.h, &n, 4);
        EXPECT_NE(px, nullptr) << r.out;
        if (px) {
            shot.px.assign(px, px + size_t(shot.w) * size_t(shot.h) * 4);
            stbi_image_free(px);
        }
        return shot;
    }
};

TEST_F(AdsWindow, TheBannerStripLiesAtTheBottomAndTheMenuIsLiftedAboveIt) {
    const Shot ads = Screenshot(6);
    // Read before the second Screenshot, whose run writes its own state to the same path.
    const float height = ReadJson(state)["ads"]["adsHeight"].get<float>();
    ASSERT_GT(height, 4) << "a banner of some pixels";
    const Shot none = Screenshot(6, {"--no-ads"});
    ASSERT_EQ(ads.w, none.w);
    const int h = int(std::floor(height));
    // Leaves out the strip's top 4 rows and asks for about 80% grey: for w 1080 and h 236, more
    // than 198720 pixels.
    EXPECT_GT(ads.Count(ads.h - h + 4, ads.h, BannerGrey), ads.w * (h - 6) * 8 / 10)
        << "the strip fills the bottom " << h << " rows";
    EXPECT_LT(none.Count(none.h - h + 4, none.h, BannerGrey), none.w * (h - 6) / 10);
    // "TAP TO PLAY" sits the banner's height higher with adverts.
    const int lifted = ads.LowestRow(ads.h / 2, ads.h - h - 2, White, 3);
    // The same h bounds both searches, which stop 2 rows above the strip so that white inside it
    // is not taken for the menu text.
    const int plain = none.LowestRow(none.h / 2, none.h - h - 2, White, 3);
    // Rules out -1, the result when no row has 3 white pixels.
    ASSERT_GT(plain, 0);
    // For a height of 236.25 the shift may be about 198.8 to 250.1 rows.
    EXPECT_NEAR(plain - lifted, height * 0.95, height * 0.1 + 2) << plain << " vs " << lifted;
}

}  // namespace
}  // namespace ih::test
