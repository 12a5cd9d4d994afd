/*
 * Loads font families from disk and answers metric, kerning and bitmap queries, caching glyph,
 * kerning and bitmap results after first use. A face number packs family and weight, and FaceAt
 * turns it into a loaded face for each of these queries, so a family has to be loaded first.
 * Metrics are read in unscaled font units and divided by the em size, which keeps them independent
 * of the pixel size that Raster sets on the same FreeType face. Bitmaps are copied into the
 * caller's atlas; only their place and bearings are kept here.
 */
#include "platform/ui/Font.hpp"

#include "platform/storage/Storage.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <array>
#include <unordered_map>
#include <vector>

namespace ih {

struct FontLibrary::Impl {
    struct FaceData {
        std::string bytes;  // FreeType reads the file from memory for the face's life
        FT_Face face = nullptr;
        FaceMetrics metrics;
        float unitsPerEm = 1000;
        int currentPixelSize = 0;
        std::array<GlyphMetrics, 256> latin{};  // codepoints below 256
        // A separate flag is needed because a codepoint the font lacks also measures to glyph
        // index 0, like an untouched entry.
        std::array<bool, 256> latinKnown{};
        std::unordered_map<uint32_t, GlyphMetrics> other;
        std::unordered_map<uint64_t, float> kerning;
    };
    struct Family {
        std::string name;
        int regular = -1, bold = -1;  // indices into faces
    };

    FT_Library library = nullptr;
    // Held by pointer so growth of the vector moves no FaceData: FreeType keeps reading from its
    // bytes, and callers hold references into it.
    std::vector<std::unique_ptr<FaceData>> faces;
    std::vector<Family> families;
    std::unordered_map<uint64_t, RasterGlyph> rasters;  // node-based: pointers stay valid
    std::vector<uint8_t> scratch;

    int OpenFace(const std::string& path, std::string& error) {
        auto data = std::make_unique<FaceData>();
        if (!Storage::ReadFile(path, data->bytes)) {
            error = "Font file not found: " + path;
            return -1;
        }
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data->bytes.data()),
                               FT_Long(data->bytes.size()), 0, &data->face) != 0) {
            error = "Cannot read the font file " + path;
            return -1;
        }
        FT_Face f = data->face;
        data->unitsPerEm = f->units_per_EM > 0 ? float(f->units_per_EM) : 1000.0f;
        // Bitmap-only faces carry no font-unit metrics and keep the FaceMetrics defaults. An
        // ascender of 1900 at 2048 units per em becomes about 0.93.
        if (FT_IS_SCALABLE(f)) {
            data->metrics.ascender = float(f->ascender) / data->unitsPerEm;
            data->metrics.descender = float(f->descender) / data->unitsPerEm;
            data->metrics.lineHeight = float(f->height) / data->unitsPerEm;
        }
        faces.push_back(std::move(data));
        return int(faces.size() - 1);
    }

    // Face 5 is the bold of family 2 (5 / 2 = 2, 5 & 1 = 1), or its regular face if no bold was
    // loaded. A family out of range falls back to family 0, so at least one must be loaded.
    FaceData& FaceAt(int face) {
        const size_t family = face >= 0 ? size_t(face / 2) : 0;
        const Family& fam = families[family < families.size() ? family : 0];
        const int idx = (face & 1) && fam.bold >= 0 ? fam.bold : fam.regular;
        return *faces[size_t(idx)];
    }

    static GlyphMetrics Measure(FaceData& d, uint32_t cp) {
        GlyphMetrics m;
        m.glyphIndex = FT_Get_Char_Index(d.face, cp);
        FT_Fixed adv = 0;
        if (FT_Get_Advance(d.face, m.glyphIndex, FT_LOAD_NO_SCALE, &adv) == 0)
            m.advance = float(adv) / d.unitsPerEm;
        return m;
    }
};

FontLibrary::FontLibrary() : _impl(std::make_unique<Impl>()) {
    FT_Init_FreeType(&_impl->library);
}

FontLibrary::~FontLibrary() {
    // Faces go before the library, which would otherwise free them first; their bytes live until
    // _impl is destroyed after this body.
    for (auto& f : _impl->faces)
        if (f->face) FT_Done_Face(f->face);
    if (_impl->library) FT_Done_FreeType(_impl->library);
}

bool FontLibrary::LoadFamily(const std::string& folder, std::string_view family,
                             std::string& error) {
    if (!_impl->library) {
        error = "FreeType could not start";
        return false;
    }
    // Loading a family again succeeds without reading the files, so face numbers already handed
    // out keep their meaning.
    if (FindFamily(family) >= 0) return true;
    Impl::Family fam;
    fam.name = std::string(family);
    fam.regular = _impl->OpenFace(Storage::JoinPath(folder, fam.name + ".ttf"), error);
    if (fam.regular < 0) return false;
    const std::string boldPath = Storage::JoinPath(folder, fam.name + "-Bold.ttf");
    if (Storage::FileExists(boldPath)) {
        // A bold file that cannot be read is not an error: bold stays -1 and FaceAt hands out the
        // regular face.
        std::string ignored;
        fam.bold = _impl->OpenFace(boldPath, ignored);
    }
    _impl->families.push_back(std::move(fam));
    return true;
}

int FontLibrary::FindFamily(std::string_view family) const {
    for (size_t i = 0; i < _impl->families.size(); ++i)
        if (_impl->families[i].name == family) return int(i);
    return -1;
}

size_t FontLibrary::FamilyCount() const {
    return _impl->families.size();
}

const FaceMetrics& FontLibrary::Metrics(int face) const {
    return _impl->FaceAt(face).metrics;
}

const GlyphMetrics& FontLibrary::Glyph(int face, uint32_t cp) {
    Impl::FaceData& d = _impl->FaceAt(face);
    if (cp < 256) {
        if (!d.latinKnown[cp]) {
            d.latin[cp] = Impl::Measure(d, cp);
            d.latinKnown[cp] = true;
        }
        return d.latin[cp];
    }
    auto it = d.other.find(cp);
    if (it == d.other.end()) it = d.other.emplace(cp, Impl::Measure(d, cp)).first;
    return it->second;
}

float FontLibrary::Kerning(int face, uint32_t left, uint32_t right) {
    Impl::FaceData& d = _impl->FaceAt(face);
    if (!FT_HAS_KERNING(d.face) || !left || !right) return 0;
    const uint64_t key = (uint64_t(left) << 32) | right;
    auto it = d.kerning.find(key);
    if (it != d.kerning.end()) return it->second;
    FT_Vector k{0, 0};
    FT_Get_Kerning(d.face, left, right, FT_KERNING_UNSCALED, &k);
    const float v = float(k.x) / d.unitsPerEm;
    d.kerning.emplace(key, v);
    return v;
}

const RasterGlyph* FontLibrary::Raster(int face, uint32_t cp, int px, UiAtlas& atlas) {
    if (px < MIN_PIXEL_SIZE || px > MAX_PIXEL_SIZE) return nullptr;
    Impl::FaceData& d = _impl->FaceAt(face);
    // The codepoint takes bits 0 to 31, the pixel size starts at bit 32 and the face at bit 42.
    // The range check above keeps px within its ten bits. The atlas is not in the key, so callers
    // must keep to one atlas.
    const uint64_t key = (uint64_t(uint32_t(face)) << 42) | (uint64_t(px) << 32) | cp;
    auto it = _impl->rasters.find(key);
    if (it != _impl->rasters.end()) return &it->second;
    RasterGlyph g;
    if (d.currentPixelSize != px) {
        FT_Set_Pixel_Sizes(d.face, 0, FT_UInt(px));
        d.currentPixelSize = px;
    }
    const uint32_t index = Glyph(face, cp).glyphIndex;
    if (FT_Load_Glyph(d.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
        const FT_GlyphSlot slot = d.face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            int page = 0, x = 0, y = 0;
            if (atlas.Allocate(int(bm.width), int(bm.rows), page, x, y)) {
                const int pitch = bm.pitch;
                if (pitch >= 0) {
                    atlas.BlitAlpha(page, x, y, int(bm.width), int(bm.rows), bm.buffer, pitch);
                } else {  // bottom-up bitmap
                    // With a negative pitch the bottom row comes first in memory, so rows are
                    // copied in reverse into a tightly packed buffer. With 3 rows and pitch -8,
                    // the top row (r = 0) is read from offset 16.
                    _impl->scratch.resize(size_t(bm.width) * bm.rows);
                    for (unsigned r = 0; r < bm.rows; ++r)
                        std::copy_n(bm.buffer + ptrdiff_t(bm.rows - 1 - r) * (-pitch), bm.width,
                                    _impl->scratch.begin() + ptrdiff_t(r * bm.width));
                    atlas.BlitAlpha(page, x, y, int(bm.width), int(bm.rows), _impl->scratch.data(),
                                    int(bm.width));
                }
                g.page = page;
                g.uv = atlas.Uv(page, x, y, int(bm.width), int(bm.rows));
                g.left = float(slot->bitmap_left);
                g.top = float(slot->bitmap_top);
                g.width = float(bm.width);
                g.height = float(bm.rows);
            }
        }
    }
    // A glyph that is blank, fails to load or finds no room in the atlas is stored with zero size
    // too, so it is not rendered again on later calls.
    return &_impl->rasters.emplace(key, g).first->second;
}

}  // namespace ih
