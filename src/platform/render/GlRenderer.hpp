// The OpenGL 3.3 core renderer (shaders in the subset shared with GLES 3.0). It exists
// only when the program has a window with a GL context; headless runs never create it.
//
// A frame (FramePhase::Render): clear → opaque meshes (instanced per shape) → blob shadows
// → transparent meshes (back to front) → world-space canvases → screen-space UI.
#pragma once

#include "platform/event/Event.hpp"
#include "platform/scene/Engine.hpp"

#include <memory>

namespace ih {

struct RenderStats {
    size_t drawCalls = 0;
    size_t instances = 0;
    size_t uiQuads = 0;
};

class GlRenderer final : public EngineService {
public:
    GlRenderer();
    ~GlRenderer() override;

    // True when the GL objects were made (shaders compiled); false draws nothing.
    bool Ready() const;
    void RenderFrame();
    const RenderStats& LastFrame() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    Subscription _system;
};

}  // namespace ih
