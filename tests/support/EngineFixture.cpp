/*
 * Gives each test its own engine over a temporary data folder and the repository's content, and
 * steps it by fixed frames. `SetUp` points storage at the new folder and reloads the preferences
 * before it builds the engine; `TearDown` destroys the engine first, while its folder still
 * exists. Log lines are copied as they arrive, for the tests to search.
 */
#include "support/EngineFixture.hpp"

#include "platform/storage/Prefs.hpp"
#include "platform/storage/Storage.hpp"

#include <cstdlib>
#include <filesystem>

namespace ih::test {

LogCapture::LogCapture() {
    _sub = Log::Stream().Subscribe([this](LogLevel level, std::string_view text) {
        _lines.push_back({level, std::string(text)});
    });
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    for (auto& l : _lines)
        if (l.level == level && l.text == text) return true;
    return false;
}

bool LogCapture::ContainsSubstring(LogLevel level, std::string_view part) const {
    for (auto& l : _lines)
        if (l.level == level && l.text.find(part) != std::string::npos) return true;
    return false;
}

size_t LogCapture::Count(LogLevel level) const {
    size_t n = 0;
    for (auto& l : _lines)
        n += l.level == level;
    return n;
}

int LogCapture::IndexOf(std::string_view text, int from) const {
    for (size_t i = size_t(std::max(from, 0)); i < _lines.size(); ++i)
        if (_lines[i].text == text) return int(i);
    return -1;
}

TempDir::TempDir() {
    // `mkdtemp` replaces the X's in this buffer, so it must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "ih-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    _path = made ? made : pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner rights are added back in case a test took them away, and the error codes keep the
    // destructor from throwing.
    std::filesystem::permissions(_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(_path, ec);
}

std::string TempDir::File(std::string_view name) const {
    return Storage::JoinPath(_path, name);
}

std::string RepoPath(std::string_view relative) {
    return Storage::JoinPath(IH_SOURCE_DIR, relative);
}

void EngineTest::SetUp() {
    data = std::make_unique<TempDir>();
    Storage::SetDataDir(data->Path());
    Prefs::Reload();
    Content::SetRoot(RepoPath("content"));
    Content::ClearFatalError();
    engine = std::make_unique<Engine>(EngineConfig{1});
}

void EngineTest::TearDown() {
    engine.reset();
    Content::ClearFatalError();
    data.reset();
}

void EngineTest::Step(int frames, double dt) {
    for (int i = 0; i < frames; ++i)
        engine->Step(dt, dt);
}

void EngineTest::StepSeconds(double seconds, double dt) {
    // The slack absorbs rounding in the summed steps: one second at 1/60 s takes 60 frames, not
    // 61.
    const double end = engine->GetTime().time + seconds - 1e-6;
    while (engine->GetTime().time < end)
        engine->Step(dt, dt);
}

bool EngineTest::StepUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        Step();
    }
    // One last look, so a condition met by the final frame still counts.
    return done();
}

}  // namespace ih::test
