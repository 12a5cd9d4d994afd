// The fuzz targets' corpora as ordinary tests: every seed (and every input the fuzzers
// kept) goes through the same entry points as under libFuzzer, here with the suite's
// sanitizers. A crash or a sanitizer report fails the test.
#include "FuzzTargets.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <filesystem>

namespace ih::test {
namespace {

std::vector<std::string> FilesUnder(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) out.push_back(it->path().string());
    std::sort(out.begin(), out.end());
    return out;
}

template <class F>
size_t Replay(const std::vector<std::string>& dirs, F&& entry) {
    size_t n = 0;
    for (const std::string& dir : dirs)
        for (const std::string& file : FilesUnder(dir)) {
            std::string bytes;
            EXPECT_TRUE(Storage::ReadFile(file, bytes)) << file;
            SCOPED_TRACE(file);
            entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++n;
        }
    return n;
}

// The entries make engines of their own: the fixture's is put away meanwhile.
class CorpusReplay : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(CorpusReplay, SaveLoadingSeedsAndTheJsonSuiteLoadOrFailCleanly) {
    fuzz::Setup(RepoPath("content"));
    const size_t n = Replay(
        {RepoPath("fuzz/corpus/save"), RepoPath("tests/fixtures/json-test-suite/test_parsing")},
        fuzz::LoadSaves);
    EXPECT_GE(n, 4u);
}

TEST_F(CorpusReplay, ContentLoadingSeedsAndTheShippedContentBuildOrFailCleanly) {
    fuzz::Setup(RepoPath("content"));
    const size_t n = Replay({RepoPath("fuzz/corpus/content"), RepoPath("content/templates"),
                             RepoPath("content/scenes")},
                            fuzz::LoadContent);
    EXPECT_GE(n, 10u);
}

}  // namespace
}  // namespace ih::test
