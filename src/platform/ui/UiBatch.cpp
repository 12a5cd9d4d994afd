#include "platform/ui/UiBatch.hpp"

#include <algorithm>
#include <cmath>

namespace ih {

uint32_t PackColor(const Color& c) {
    auto b = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

void UiQuadWriter::Begin(UiSpace space, const Mat4& localToWorld, float alpha, const Color& tint) {
    _space = space;
    _m = localToWorld;
    _alpha = alpha;
    _tint = tint;
}

void UiQuadWriter::Quad(const Vec2 pos[4], const Vec2 uv[4], const Color& color, int page) {
    const Color c(color.r * _tint.r, color.g * _tint.g, color.b * _tint.b,
                  color.a * _tint.a * _alpha);
    if (c.a <= 0.0f) return;
    Vec3 at[4];
    Vec2 tex[4] = {uv[0], uv[1], uv[2], uv[3]};
    for (int i = 0; i < 4; ++i) {
        const Vec2& p = pos[i];
        if (_space == UiSpace::Screen) {
            at[i] = Vec3(_m[0][0] * p.x + _m[1][0] * p.y + _m[3][0],
                         _m[0][1] * p.x + _m[1][1] * p.y + _m[3][1], 0);
        } else {
            at[i] = Vec3(_m * Vec4(p, 0, 1));
        }
    }
    if (_clipped && _space == UiSpace::Screen && !ClipQuad(at, tex)) return;
    if (!(c == _lastColor)) {  // runs of one colour (text) pack once
        _lastColor = c;
        _lastPacked = PackColor(c);
    }
    const uint32_t packed = _lastPacked;
    const uint32_t quad = uint32_t(_out.vertices.size() / 4);
    if (!_out.commands.empty() && _out.commands.back().space == _space &&
        _out.commands.back().page == page) {
        ++_out.commands.back().quadCount;
    } else {
        _out.commands.push_back({_space, uint16_t(page), quad, 1});
    }
    const size_t first = _out.vertices.size();
    _out.vertices.resize(first + 4);
    UiVertex* v = &_out.vertices[first];
    for (int i = 0; i < 4; ++i) {
        v[i].position = at[i];
        v[i].uv = tex[i];
        v[i].color = packed;
    }
}

void UiQuadWriter::SetClip(const UiRect* clip) {
    _clipped = clip != nullptr;
    if (clip) _clip = *clip;
}

bool UiQuadWriter::ClipQuad(Vec3 at[4], Vec2 uv[4]) const {
    const float x0 = std::min({at[0].x, at[1].x, at[2].x, at[3].x});
    const float x1 = std::max({at[0].x, at[1].x, at[2].x, at[3].x});
    const float y0 = std::min({at[0].y, at[1].y, at[2].y, at[3].y});
    const float y1 = std::max({at[0].y, at[1].y, at[2].y, at[3].y});
    const float cx0 = std::max(x0, _clip.x), cx1 = std::min(x1, _clip.x + _clip.width);
    const float cy0 = std::max(y0, _clip.y), cy1 = std::min(y1, _clip.y + _clip.height);
    if (cx0 >= cx1 || cy0 >= cy1) return false;  // wholly outside
    constexpr float EPS = 1e-3f;
    const bool aligned = std::abs(at[0].x - at[1].x) < EPS && std::abs(at[2].x - at[3].x) < EPS &&
                         std::abs(at[0].y - at[3].y) < EPS && std::abs(at[1].y - at[2].y) < EPS;
    // A rotated quad is kept whole when it touches the mask (not cut).
    if (!aligned || (cx0 == x0 && cx1 == x1 && cy0 == y0 && cy1 == y1)) return true;
    // Lower-left, upper-left, upper-right, lower-right: texture coordinates are bilinear
    // over the rectangle, so the cut corners take theirs from where they now lie.
    const float w = at[3].x - at[0].x, h = at[1].y - at[0].y;
    const Vec2 c[4] = {uv[0], uv[1], uv[2], uv[3]};
    const auto uvAt = [&](float x, float y) {
        const float s = w != 0 ? (x - at[0].x) / w : 0, t = h != 0 ? (y - at[0].y) / h : 0;
        return (c[0] * (1 - s) + c[3] * s) * (1 - t) + (c[1] * (1 - s) + c[2] * s) * t;
    };
    const Vec2 corner[4] = {{cx0, cy0}, {cx0, cy1}, {cx1, cy1}, {cx1, cy0}};
    for (int i = 0; i < 4; ++i) {
        uv[i] = uvAt(corner[i].x, corner[i].y);
        at[i] = Vec3(corner[i], 0);
    }
    return true;
}

void UiQuadWriter::Rect(const UiRect& r, const Vec4& uv, const Color& color, int page) {
    const Vec2 pos[4] = {
        {r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    const Vec2 uvs[4] = {{uv.x, uv.w}, {uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}};
    Quad(pos, uvs, color, page);
}

}  // namespace ih
