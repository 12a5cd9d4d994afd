/*
 * Queues screenshot requests in an engine service and serves them from an end-of-frame system.
 * Each request goes to the capturer, and its callback then receives the result; without an engine
 * the callback fails at once, inside Request.
 */
#include "platform/app/Screenshot.hpp"

#include "platform/scene/Engine.hpp"

#include <utility>
#include <vector>

namespace ih::Screenshots {
namespace {

struct ScreenshotService : EngineService {
    struct Pending {
        std::string path;
        Done done;
    };
    ScreenshotService()
        : _serve(Engine::Current().AddSystem(FramePhase::EndFrame, -1000,
                                             [this](float) { Serve(); })) {}

    void Serve() {
        if (pending.empty()) return;
        // A callback may ask for the next picture: that one waits for the next frame.
        std::vector<Pending> now = std::move(pending);
        pending.clear();
        for (Pending& request : now) {
            // This text stands when no capturer is set; a capturer that fails can replace it.
            std::string error = "no window";
            const bool ok = capturer && capturer(request.path, error);
            if (ok) error.clear();
            if (request.done) request.done(ok, error);
        }
    }

    std::vector<Pending> pending;
    Capturer capturer;
    // Declared last, so it is destroyed before the queue and the capturer that Serve reads.
    Subscription _serve;
};

}  // namespace

void Request(std::string path, Done done) {
    Engine* engine = Engine::TryCurrent();
    if (!engine) {
        if (done) done(false, "no window");
        return;
    }
    engine->GetService<ScreenshotService>().pending.push_back({std::move(path), std::move(done)});
}

void SetCapturer(Engine& engine, Capturer capturer) {
    engine.GetService<ScreenshotService>().capturer = std::move(capturer);
}

}  // namespace ih::Screenshots
