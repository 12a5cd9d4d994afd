// UI geometry ready for the GPU: quads in draw order, grouped into commands by atlas page
// and by space (world canvases are drawn in the scene, screen canvases on top).
#pragma once

#include "platform/core/Math.hpp"
#include "platform/ui/Canvas.hpp"

#include <cstdint>
#include <vector>

namespace ih {

struct UiVertex {
    Vec3 position;  // world units, or screen pixels (z = 0)
    Vec2 uv;
    uint32_t color;  // RGBA8, red in the lowest byte
};

enum class UiSpace : uint8_t { World, Screen };

struct UiDrawCommand {
    UiSpace space;
    uint16_t page;
    uint32_t firstQuad;
    uint32_t quadCount;
};

struct UiBatchList {
    std::vector<UiVertex>
        vertices;  // four per quad: lower-left, upper-left, upper-right, lower-right
    std::vector<UiDrawCommand> commands;

    void Clear() {
        vertices.clear();
        commands.clear();
    }
    size_t QuadCount() const { return vertices.size() / 4; }
};

uint32_t PackColor(const Color& c);

// Receives a graphic's quads in the graphic's local space and appends them transformed.
class UiQuadWriter {
public:
    explicit UiQuadWriter(UiBatchList& out) : _out(out) {}

    // Before each graphic: where its local space goes, and what multiplies its colours.
    void Begin(UiSpace space, const Mat4& localToWorld, float alpha, const Color& tint);
    // Corners lower-left, upper-left, upper-right, lower-right.
    void Quad(const Vec2 pos[4], const Vec2 uv[4], const Color& color, int page);
    // An axis-aligned rectangle with a texture region (u0, v0 top-left, u1, v1 bottom-right).
    void Rect(const UiRect& r, const Vec4& uv, const Color& color, int page);
    // Screen-space quads are cut to `clip` (screen pixels) until it is cleared (nullptr).
    void SetClip(const UiRect* clip);

private:
    // False when the quad is wholly outside the clip; cuts it to the clip otherwise.
    bool ClipQuad(Vec3 at[4], Vec2 uv[4]) const;

    UiBatchList& _out;
    UiRect _clip;
    bool _clipped = false;
    UiSpace _space = UiSpace::Screen;
    Mat4 _m{1.0f};
    float _alpha = 1;
    Color _tint = Color::White();
    Color _lastColor = Color(-1, -1, -1, -1);
    uint32_t _lastPacked = 0;
};

}  // namespace ih
