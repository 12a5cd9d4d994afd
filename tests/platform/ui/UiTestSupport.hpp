// Building UI trees in code for tests: canvases, rectangles, images, buttons.
#pragma once

#include "platform/app/Application.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/UiSystem.hpp"
#include "support/EngineFixture.hpp"

#include <string>

namespace ih::test {

struct RectSpec {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};
    Vec2 anchoredPosition{0, 0};
};

// A fresh engine with the repository's content (fonts, sprites) and a fixed screen.
class UiTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        _savedW = App::ScreenWidth();
        _savedH = App::ScreenHeight();
        _savedDpi = App::ScreenDpi();
        App::SetScreen(1080, 1920, 420);
    }
    void TearDown() override {
        EngineTest::TearDown();
        App::SetScreen(_savedW, _savedH, _savedDpi);
    }

    // A root canvas (overlay by default) with a RectTransform; `scaled`: the game's scaler.
    SceneObject* MakeCanvas(const std::string& name, int sortingOrder = 0,
                            RenderMode mode = RenderMode::ScreenSpaceOverlay, bool scaled = false) {
        SceneObject* o = SceneObject::Create(name);
        auto& c = o->AddComponent<Canvas>();
        c.renderMode = mode;
        c.sortingOrder = sortingOrder;
        if (scaled) o->AddComponent<CanvasScaler>();
        o->AddComponent<RectTransform>();
        return o;
    }

    SceneObject* MakeRect(SceneObject* parent, const std::string& name, const RectSpec& spec = {}) {
        SceneObject* o = SceneObject::Create(name, parent->GetTransform());
        auto& rt = o->AddComponent<RectTransform>();
        rt.anchorMin = spec.anchorMin;
        rt.anchorMax = spec.anchorMax;
        rt.pivot = spec.pivot;
        rt.sizeDelta = spec.sizeDelta;
        rt.anchoredPosition = spec.anchoredPosition;
        return o;
    }

    // A rectangle with an image (a plain coloured quad unless `sprite` is given).
    Image& MakeImage(SceneObject* parent, const std::string& name, const RectSpec& spec = {},
                     const std::string& sprite = "") {
        SceneObject* o = MakeRect(parent, name, spec);
        auto& img = o->AddComponent<Image>();
        img.sprite = sprite;
        return img;
    }

    static RectSpec Stretch() { return {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}; }
    static RectSpec At(Vec2 anchor, Vec2 size, Vec2 position = {0, 0}) {
        return {anchor, anchor, {0.5f, 0.5f}, size, position};
    }

    UiSystem& Ui() { return UiSystem::Get(); }

private:
    int _savedW = 0, _savedH = 0;
    float _savedDpi = 0;
};

}  // namespace ih::test
