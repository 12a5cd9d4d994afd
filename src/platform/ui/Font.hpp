// Fonts through FreeType: metrics for text layout and glyph bitmaps for drawing.
//
// Layout uses unhinted metrics in em units (font units / units per em), so text lays out
// the same at every screen size and without a window. Bitmaps are rendered on first use
// per pixel size into the UI atlas.
//
// A font family is content/fonts/<Family>.ttf with an optional <Family>-Bold.ttf (bold
// falls back to the regular face).
#pragma once

#include "platform/ui/UiAtlas.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ih {

struct GlyphMetrics {
    uint32_t glyphIndex = 0;  // 0: the font has no glyph for it
    float advance = 0;        // em
};

struct FaceMetrics {
    float ascender = 0.8f, descender = -0.2f, lineHeight = 1.2f;  // em
};

struct RasterGlyph {
    int page = 0;
    Vec4 uv{0};
    float left = 0, top = 0;      // bearing from the pen on the baseline, pixels (top: up)
    float width = 0, height = 0;  // pixels; 0 for blank glyphs
};

class FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // Loads a family from `folder`; false (with `error`) when its regular face is missing
    // or unreadable. The first family loaded is the default.
    bool LoadFamily(const std::string& folder, std::string_view family, std::string& error);
    // Index of a loaded family, or −1.
    int FindFamily(std::string_view family) const;
    size_t FamilyCount() const;

    // Faces: family × 2 + (bold ? 1 : 0).
    static int Face(int family, bool bold) { return family * 2 + (bold ? 1 : 0); }
    const FaceMetrics& Metrics(int face) const;
    const GlyphMetrics& Glyph(int face, uint32_t codepoint);
    // Kerning between two glyph indices, em.
    float Kerning(int face, uint32_t leftGlyph, uint32_t rightGlyph);
    // The bitmap of a glyph at a pixel size, rendered into `atlas` on first use; the
    // pointer stays valid for the library's life. Nullptr when the size is out of range.
    const RasterGlyph* Raster(int face, uint32_t codepoint, int pixelSize, UiAtlas& atlas);

    static constexpr int MIN_PIXEL_SIZE = 4;
    static constexpr int MAX_PIXEL_SIZE = 256;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace ih
