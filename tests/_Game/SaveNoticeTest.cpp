// A data folder that cannot take the game's files: play goes on, the player sees one small
// notice with the reason, and the next change tries again.
#include "_Game/Menus/SaveNotice.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/storage/Storage.hpp"
#include "startup/StartupTestSupport.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace ih::test {
namespace {

using PallimorTools::Menus::Menu;

class SaveNoticeTest : public StartupTest {
protected:
    Menu::States NoticeState() {
        auto* manager = PallimorTools::Menus::MenuManager::Registered();
        auto it = manager->Menus().find("SaveNotice");
        return it == manager->Menus().end() || !it->second ? Menu::States::NotInit
                                                           : it->second->State();
    }
};

TEST_F(SaveNoticeTest, AFailedSaveShowsTheReasonOnceAndPlayGoesOn) {
    // A folder where the user save should be: every write of it fails, as on a read-only
    // or full disk, whoever runs the test.
    ASSERT_TRUE(Storage::CreateDirectories(data->File("UserSave.save/blocked")));
    Boot();
    ASSERT_TRUE(StepUntilStage("Ready to play"));
    Step(30);
    ASSERT_EQ(NoticeState(), Menu::States::Shown) << [&] {
        std::string all;
        for (auto& l : log.Lines())
            all += l.text + "\n";
        return all;
    }();
    auto* notice = Menus::SaveNotice::Instance();
    ASSERT_NE(notice->_label.Get(), nullptr);
    EXPECT_EQ(notice->_label->text.rfind("Progress can't be saved: ", 0), 0u)
        << notice->_label->text;
    EXPECT_FALSE(notice->Reason().empty());
    EXPECT_EQ(notice->Reason(), std::strerror(EISDIR)) << "the system's reason";

    // It goes away by itself; the next failing write retries and does not show it again.
    Step(int(notice->_duration * 60) + 60);
    EXPECT_EQ(NoticeState(), Menu::States::Hidden);
    log.Clear();
    EXPECT_FALSE(SaveMaster::UserSave()->Save());
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "UserSave.save"));
    Step(10);
    EXPECT_EQ(NoticeState(), Menu::States::Hidden);

    // Saving works again, then fails again: that is news, shown again.
    std::filesystem::remove_all(data->File("UserSave.save"));
    EXPECT_TRUE(SaveMaster::UserSave()->Save());
    Step(2);
    std::filesystem::remove_all(data->File("UserSave.save"));
    ASSERT_TRUE(Storage::CreateDirectories(data->File("UserSave.save/blocked")));
    EXPECT_FALSE(SaveMaster::UserSave()->Save());
    Step(2);
    EXPECT_TRUE(NoticeState() == Menu::States::Shown || NoticeState() == Menu::States::Show);
}

TEST_F(SaveNoticeTest, NoNoticeWhileSavesWork) {
    Boot();
    ASSERT_TRUE(StepUntilStage("Ready to play"));
    Step(30);
    EXPECT_EQ(NoticeState(), Menu::States::NotInit);
}

}  // namespace
}  // namespace ih::test
