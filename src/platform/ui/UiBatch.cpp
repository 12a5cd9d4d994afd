#include "platform/ui/UiBatch.hpp"

#include <algorithm>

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
        const Vec2& p = pos[i];
        if (_space == UiSpace::Screen) {
            v[i].position = Vec3(_m[0][0] * p.x + _m[1][0] * p.y + _m[3][0],
                                 _m[0][1] * p.x + _m[1][1] * p.y + _m[3][1], 0);
        } else {
            v[i].position = Vec3(_m * Vec4(p, 0, 1));
        }
        v[i].uv = uv[i];
        v[i].color = packed;
    }
}

void UiQuadWriter::Rect(const UiRect& r, const Vec4& uv, const Color& color, int page) {
    const Vec2 pos[4] = {
        {r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    const Vec2 uvs[4] = {{uv.x, uv.w}, {uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}};
    Quad(pos, uvs, color, page);
}

}  // namespace ih
