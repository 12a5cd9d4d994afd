#include "platform/app/Application.hpp"
#include "platform/app/Backend.hpp"

namespace ih {
namespace {

// No window and no drawing; frames advance by a fixed 1/60 s so runs are repeatable.
class HeadlessBackend final : public Backend {
public:
    HeadlessBackend(int width, int height) { App::SetScreen(width, height, 420.0f); }
    bool Headless() const override { return true; }
    void PumpEvents(Engine&) override {}
    void Present() override {}
    double FrameSeconds() override { return 1.0 / 60.0; }
    bool QuitRequested() const override { return false; }
    bool ReadPixels(std::vector<uint8_t>&, int&, int&) override { return false; }
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend(int width, int height) {
    return std::make_unique<HeadlessBackend>(width > 0 ? width : 1080, height > 0 ? height : 1920);
}

}  // namespace ih
