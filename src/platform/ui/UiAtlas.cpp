#include "platform/ui/UiAtlas.hpp"

#include "platform/storage/Storage.hpp"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace ih {

UiAtlas::UiAtlas() {
    Page& p = NewPage();
    int page = 0, x = 0, y = 0;
    Allocate(4, 4, page, x, y);
    for (int j = 0; j < 4; ++j)
        std::memset(&p.rgba[(size_t(y + j) * size_t(p.width) + size_t(x)) * 4], 0xFF, 16);
    _whiteUv = Vec2((float(x) + 2.0f) / float(p.width), (float(y) + 2.0f) / float(p.height));
}

UiAtlas::Page& UiAtlas::NewPage() {
    Page& p = _pages.emplace_back();
    p.rgba.assign(size_t(p.width) * size_t(p.height) * 4, 0);
    return p;
}

bool UiAtlas::Allocate(int w, int h, int& page, int& x, int& y) {
    if (w <= 0 || h <= 0 || w + PADDING > PAGE_SIZE || h + PADDING > PAGE_SIZE) return false;
    const int pw = w + PADDING, ph = h + PADDING;
    for (size_t i = 0; i < _pages.size(); ++i) {
        Page& p = _pages[i];
        // The first shelf tall enough (and not too wasteful) with room left.
        for (auto& s : p.shelves) {
            if (ph <= s.height && ph * 2 >= s.height && s.x + pw <= p.width) {
                page = int(i);
                x = s.x;
                y = s.y;
                s.x += pw;
                return true;
            }
        }
        if (p.nextShelfY + ph <= p.height) {
            p.shelves.push_back({p.nextShelfY, ph, pw});
            page = int(i);
            x = 0;
            y = p.nextShelfY;
            p.nextShelfY += ph;
            return true;
        }
    }
    NewPage();
    return Allocate(w, h, page, x, y);
}

void UiAtlas::BlitRgba(int page, int x, int y, int w, int h, const uint8_t* rgba, int srcStride) {
    Page& p = _pages[size_t(page)];
    for (int j = 0; j < h; ++j)
        std::memcpy(&p.rgba[(size_t(y + j) * size_t(p.width) + size_t(x)) * 4],
                    rgba + size_t(j) * size_t(srcStride), size_t(w) * 4);
    ++p.version;
    p.dirtyMinY = std::min(p.dirtyMinY, y);
    p.dirtyMaxY = std::max(p.dirtyMaxY, y + h);
}

void UiAtlas::BlitAlpha(int page, int x, int y, int w, int h, const uint8_t* alpha, int srcStride) {
    Page& p = _pages[size_t(page)];
    for (int j = 0; j < h; ++j) {
        uint8_t* dst = &p.rgba[(size_t(y + j) * size_t(p.width) + size_t(x)) * 4];
        const uint8_t* src = alpha + size_t(j) * size_t(srcStride);
        for (int i = 0; i < w; ++i) {
            dst[i * 4 + 0] = dst[i * 4 + 1] = dst[i * 4 + 2] = 0xFF;
            dst[i * 4 + 3] = src[i];
        }
    }
    ++p.version;
    p.dirtyMinY = std::min(p.dirtyMinY, y);
    p.dirtyMaxY = std::max(p.dirtyMaxY, y + h);
}

void UiAtlas::TakeDirtyRows(size_t page, int& y0, int& y1) {
    Page& p = _pages[page];
    y0 = std::clamp(p.dirtyMinY, 0, p.height);
    y1 = std::clamp(p.dirtyMaxY, y0, p.height);
    p.dirtyMinY = p.height;
    p.dirtyMaxY = 0;
}

Vec4 UiAtlas::Uv(int page, int x, int y, int w, int h) const {
    const Page& p = _pages[size_t(page)];
    return {float(x) / float(p.width), float(y) / float(p.height), float(x + w) / float(p.width),
            float(y + h) / float(p.height)};
}

// --- sprites ---------------------------------------------------------------------------

bool SpriteAtlas::Add(std::string name, int w, int h, const uint8_t* rgba, UiAtlas& atlas) {
    int page = 0, x = 0, y = 0;
    if (!atlas.Allocate(w, h, page, x, y)) return false;
    atlas.BlitRgba(page, x, y, w, h, rgba, w * 4);
    SpriteInfo info;
    info.name = name;
    info.page = page;
    info.uv = atlas.Uv(page, x, y, w, h);
    info.width = w;
    info.height = h;
    _byName[std::move(name)] = std::move(info);
    _ordered.clear();
    for (auto& [n, s] : _byName)
        _ordered.push_back(&s);
    return true;
}

bool SpriteAtlas::Load(const std::string& folder, UiAtlas& atlas, std::string& error) {
    if (!Storage::DirectoryExists(folder)) {
        error = "Sprite folder not found: " + folder;
        return false;
    }
    std::vector<std::string> files = Storage::ListFiles(folder, ".png");
    std::sort(files.begin(), files.end());
    // Taller images first pack tighter on shelves.
    struct Loaded {
        std::string name;
        int w, h;
        stbi_uc* pixels;
    };
    std::vector<Loaded> images;
    bool ok = true;
    for (const std::string& f : files) {
        int w = 0, h = 0, n = 0;
        stbi_uc* px = stbi_load(f.c_str(), &w, &h, &n, 4);
        if (!px) {
            error = "Cannot read the sprite image " + f + " (" + stbi_failure_reason() + ")";
            ok = false;
            break;
        }
        images.push_back({std::filesystem::path(f).stem().string(), w, h, px});
    }
    if (ok) {
        std::stable_sort(images.begin(), images.end(),
                         [](const Loaded& a, const Loaded& b) { return a.h > b.h; });
        for (const Loaded& img : images)
            if (!Add(img.name, img.w, img.h, img.pixels, atlas)) {
                error = "The sprite " + img.name + " (" + std::to_string(img.w) + " × " +
                        std::to_string(img.h) + ") does not fit an atlas page";
                ok = false;
                break;
            }
    }
    for (const Loaded& img : images)
        stbi_image_free(img.pixels);
    return ok;
}

const SpriteInfo* SpriteAtlas::Find(std::string_view name) const {
    auto it = _byName.find(name);
    return it == _byName.end() ? nullptr : &it->second;
}

int SpriteAtlas::IndexOf(std::string_view name) const {
    auto it = _byName.find(name);
    return it == _byName.end() ? -1 : int(std::distance(_byName.begin(), it));
}

const SpriteInfo* SpriteAtlas::At(int index) const {
    return index >= 0 && size_t(index) < _ordered.size() ? _ordered[size_t(index)] : nullptr;
}

}  // namespace ih

namespace ih {

Color SpriteAtlas::Pixel(const UiAtlas& atlas, const SpriteInfo& sprite, Vec2 at) {
    if (sprite.width <= 0 || sprite.height <= 0 || size_t(sprite.page) >= atlas.PageCount())
        return Color(0, 0, 0, 0);
    const UiAtlas::Page& page = atlas.GetPage(size_t(sprite.page));
    const int x = std::clamp(int(std::floor(at.x * float(sprite.width))), 0, sprite.width - 1);
    // Image rows run from the top.
    const int y =
        std::clamp(int(std::floor((1 - at.y) * float(sprite.height))), 0, sprite.height - 1);
    const int px = int(std::lround(sprite.uv.x * float(page.width))) + x;
    const int py = int(std::lround(sprite.uv.y * float(page.height))) + y;
    const uint8_t* texel = &page.rgba[(size_t(py) * size_t(page.width) + size_t(px)) * 4];
    return Color(texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f, texel[3] / 255.0f);
}

}  // namespace ih
