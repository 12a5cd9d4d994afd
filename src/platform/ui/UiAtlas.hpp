// The UI's texture atlas: RGBA pages holding the sprites of content/sprites (packed at
// start) and the glyphs of the text labels (added as they are first drawn, white with
// their coverage in alpha). One texture for sprites and text keeps a screen to a few draw
// calls. The GL renderer uploads pages whose version changed.
#pragma once

#include "platform/core/Math.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ih {

class UiAtlas {
public:
    static constexpr int PAGE_SIZE = 1024;
    static constexpr int PADDING = 2;  // texels between entries, against filtering bleed

    struct Page {
        int width = PAGE_SIZE, height = PAGE_SIZE;
        std::vector<uint8_t> rgba;
        uint32_t version = 0;                      // bumped on every change
        int dirtyMinY = 0, dirtyMaxY = PAGE_SIZE;  // rows changed since the last upload
        struct Shelf {
            int y, height, x;
        };
        std::vector<Shelf> shelves;
        int nextShelfY = 0;
    };

    UiAtlas();

    // Space for a w × h image; false only when it cannot fit an empty page.
    bool Allocate(int w, int h, int& page, int& x, int& y);
    void BlitRgba(int page, int x, int y, int w, int h, const uint8_t* rgba, int srcStride);
    // Alpha-only source, written as white with that alpha.
    void BlitAlpha(int page, int x, int y, int w, int h, const uint8_t* alpha, int srcStride);
    // Texture coordinates of a region (v grows with texel rows, row 0 at the top of the image).
    Vec4 Uv(int page, int x, int y, int w, int h) const;

    // A white texel's coordinate on page 0 (untextured quads).
    Vec2 WhiteUv() const { return _whiteUv; }

    size_t PageCount() const { return _pages.size(); }
    // Rows [y0, y1) changed since the last call (y0 == y1: none); clears the record.
    void TakeDirtyRows(size_t page, int& y0, int& y1);
    const Page& GetPage(size_t i) const { return _pages[i]; }

private:
    Page& NewPage();
    std::vector<Page> _pages;
    Vec2 _whiteUv{0};
};

struct SpriteInfo {
    std::string name;
    int page = 0;
    Vec4 uv{0};  // u0, v0 (top-left), u1, v1 (bottom-right)
    int width = 0, height = 0;
};

// Named sprites packed into an atlas.
class SpriteAtlas {
public:
    // Loads every content/sprites/*.png (by file name without extension) into `atlas`.
    // False with `error` when the folder is missing or an image cannot be read.
    bool Load(const std::string& folder, UiAtlas& atlas, std::string& error);
    // Adds an image (tests, generated sprites).
    bool Add(std::string name, int w, int h, const uint8_t* rgba, UiAtlas& atlas);

    const SpriteInfo* Find(std::string_view name) const;
    // By position in name order (rich text's <sprite index=N>).
    const SpriteInfo* At(int index) const;
    int IndexOf(std::string_view name) const;  // −1 when absent
    size_t Count() const { return _byName.size(); }
    // The colour of a sprite's pixel at `at` (0 … 1 across the image, (0, 0) its
    // lower-left corner; held to the image), read from the atlas it was packed into.
    static Color Pixel(const UiAtlas& atlas, const SpriteInfo& sprite, Vec2 at);

private:
    std::map<std::string, SpriteInfo, std::less<>> _byName;
    std::vector<const SpriteInfo*> _ordered;
};

}  // namespace ih
