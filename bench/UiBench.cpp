// The UI each frame: layout of every canvas and batching of its quads, for a busy screen
// of 200 elements and ten rich-text labels holding 2000 glyphs. Headless: no GL.
#include "platform/app/Application.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/Layout.hpp"
#include "platform/ui/UiSystem.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace ih;

// Starts from the running executable's path, not the working directory. If the link can't be read,
// the error_code overload gives an empty path instead of throwing.
std::string ContentRoot() {
    std::error_code ec;
    return Content::FindDefaultRoot(std::filesystem::read_symlink("/proc/self/exe", ec).string());
}

// Adds the RectTransform and sets its anchors, size and offset in one call. The object must not
// have been given one before, since this adds rather than looks up.
RectTransform& Rect(SceneObject* o, Vec2 anchorMin, Vec2 anchorMax, Vec2 size, Vec2 pos = {0, 0}) {
    auto& rt = o->AddComponent<RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.sizeDelta = size;
    rt.anchoredPosition = pos;
    return rt;
}

// The pointers don't own the labels: they are components of scene objects, so a Screen is of use
// only while those objects live. The ten entries of labels are in texts too, which holds 56 + 10 =
// 66.
struct Screen {
    std::vector<Text*> labels;  // the ten long rich-text labels
    std::vector<Text*> texts;   // every label
    size_t elements = 0;
};

// 200 elements: a grid of 56 icon cells (cell, icon, count label = 3 each), a column of
// 10 rows (a panel, a bar and a rich-text label each), the grid and the column.
Screen BuildScreen() {
    Screen s;
    // Created directly and not through the element helper, so the canvas is not part of the 200.
    SceneObject* canvasObject = SceneObject::Create("Hud");
    canvasObject->AddComponent<Canvas>();
    canvasObject->AddComponent<CanvasScaler>();
    Rect(canvasObject, {0, 0}, {1, 1}, {0, 0});
    // Everything below the canvas goes through this helper, which keeps the count in step with the
    // tree: 56 × 3 cell objects + 10 × 3 row objects + grid and column = 200.
    auto element = [&](SceneObject* parent, const char* name) {
        ++s.elements;
        return SceneObject::Create(name, parent->GetTransform());
    };
    SceneObject* grid = element(canvasObject, "Grid");
    Rect(grid, {0, 0.5f}, {1, 1}, {-40, -40});
    auto& g = grid->AddComponent<GridLayoutGroup>();
    g.cellSize = Vec2(140, 140);
    g.spacing = Vec2(10, 10);
    const char* icons[] = {"Money", "AngelHuman", "AngelCat", "AngelFish", "Blood", "Wheat"};
    for (int i = 0; i < 56; ++i) {
        SceneObject* cell = element(grid, "Cell");
        Rect(cell, {0.5f, 0.5f}, {0.5f, 0.5f}, {140, 140});
        cell->AddComponent<Image>().color = Color(0, 0, 0, 0.4f);
        SceneObject* icon = element(cell, "Icon");
        Rect(icon, {0.5f, 0.5f}, {0.5f, 0.5f}, {90, 90}, {0, 10});
        // 56 cells over 6 names: the first two sprites are used ten times, the other four nine
        // times.
        icon->AddComponent<Image>().sprite = icons[i % 6];
        SceneObject* count = element(cell, "Count");
        Rect(count, {0, 0}, {1, 0}, {0, 36}, {0, 18});
        auto& t = count->AddComponent<Text>();
        t.fontSize = 28;
        t.alignment = TextAnchor::MiddleCenter;
        // Counts run from 0 to 385, so the labels differ in length: two have one digit, 13 have
        // two and 41 have three.
        t.text = "<b>" + std::to_string(i * 7) + "</b>";
        s.texts.push_back(&t);
    }
    SceneObject* column = element(canvasObject, "Column");
    Rect(column, {0, 0}, {1, 0.5f}, {-40, -40});
    auto& v = column->AddComponent<VerticalLayoutGroup>();
    v.spacing = 6;
    v.childControlHeight = true;
    v.childForceExpandHeight = true;
    // Mixes colour, bold, italic, size and inline sprites, so that each long label exercises many
    // kinds of markup.
    const std::string sentence =
        "<color=#F5C542>Harvest</color> <sprite name=\"AngelHuman\"> angels, <b>sell</b> them, "
        "<size=80%>feed the</size> <i>shafts</i> <sprite name=\"Money\"> ";
    for (int i = 0; i < 10; ++i) {
        SceneObject* row = element(column, "Row");
        Rect(row, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 80});
        row->AddComponent<Image>().color = Color(0.1f, 0.05f, 0.1f, 0.8f);
        SceneObject* bar = element(row, "Bar");
        Rect(bar, {0, 0}, {1, 0}, {-20, 8}, {0, 6});
        auto& img = bar->AddComponent<Image>();
        img.imageType = ImageType::Filled;
        // From 0 for the first row to 0.9 for the last, so the bars cover different fill levels,
        // the empty one included.
        img.fillAmount = 0.1f * float(i);
        SceneObject* labelObject = element(row, "Label");
        Rect(labelObject, {0, 0}, {1, 1}, {-20, -16});
        auto& t = labelObject->AddComponent<Text>();
        t.fontSize = 22;
        std::string text;
        // Whole sentences are added until 600 characters are reached, markup included. One
        // sentence has 146, so four give 584 and a fifth brings the text to 730.
        while (text.size() < 600)
            text += sentence;
        t.text = text;
        s.labels.push_back(&t);
        s.texts.push_back(&t);
    }
    return s;
}

// The setup the UI benchmarks share. The engine is the first member, so it is built before the
// screen's objects are created and destroyed after the other members.
struct UiBenchRun {
    Engine engine{EngineConfig{1}};
    Screen screen;
    UiBatchList batches;

    UiBenchRun() {
        // Screen size and content root are set before the screen is built and laid out, since the
        // first layout and batching below already work with them.
        App::SetScreen(1080, 1920, 420);
        Content::SetRoot(ContentRoot());
        screen = BuildScreen();
        UiSystem& ui = UiSystem::Get();
        ui.Layout();
        ui.BuildBatches(batches);  // glyphs rasterised once, as after the first frame
    }
    // Sums over texts, which includes the long labels; adding labels as well would count those
    // twice.
    size_t Glyphs() const {
        size_t n = 0;
        for (Text* t : screen.texts)
            n += t->GlyphCount();
        return n;
    }
    // Quads and draw commands describe the last batch list built into batches. A benchmark that
    // only lays out therefore reports the list from the constructor.
    void Counters(benchmark::State& state) const {
        state.counters["elements"] = double(screen.elements);
        state.counters["glyphs"] = double(Glyphs());
        state.counters["quads"] = double(batches.QuadCount());
        state.counters["draw_commands"] = double(batches.commands.size());
    }
};

// The frame's UI work with nothing changing: layout, then batching.
void BM_UiLayoutAndBatch200(benchmark::State& state) {
    UiBenchRun run;
    UiSystem& ui = UiSystem::Get();
    for (auto _ : state) {
        ui.Layout();
        // The same list is passed on every pass, as a frame loop would, and its vertex data is
        // handed to DoNotOptimize so the result counts as used.
        ui.BuildBatches(run.batches);
        benchmark::DoNotOptimize(run.batches.vertices.data());
    }
    run.Counters(state);
}
BENCHMARK(BM_UiLayoutAndBatch200)->Unit(benchmark::kMicrosecond);

// The same screen without the batching; set against the benchmark above, the difference is roughly
// what batching costs.
void BM_UiLayoutOnly200(benchmark::State& state) {
    UiBenchRun run;
    UiSystem& ui = UiSystem::Get();
    for (auto _ : state)
        ui.Layout();
    run.Counters(state);
}
BENCHMARK(BM_UiLayoutOnly200)->Unit(benchmark::kMicrosecond);

// One label's text changing every frame (a counter), the rest as before.
void BM_UiLayoutAndBatchChangingText(benchmark::State& state) {
    UiBenchRun run;
    UiSystem& ui = UiSystem::Get();
    Text& counter = *run.screen.labels[0];
    // A copy, because the loop overwrites the label's text; cutting from the label itself would
    // shorten it further on every pass.
    const std::string base = counter.text;
    int frame = 0;
    for (auto _ : state) {
        // Alternates between 729 and 728 of the 730 characters, so the text differs from the
        // previous frame's on every pass while the amount of work stays nearly level.
        counter.text = base.substr(0, base.size() - 1 - size_t(frame++ % 2));
        ui.Layout();
        ui.BuildBatches(run.batches);
        benchmark::DoNotOptimize(run.batches.vertices.data());
    }
    run.Counters(state);
}
BENCHMARK(BM_UiLayoutAndBatchChangingText)->Unit(benchmark::kMicrosecond);

// The touch layer's question, with a fresh layout each time.
void BM_UiHitTest(benchmark::State& state) {
    UiBenchRun run;
    UiSystem& ui = UiSystem::Get();
    float x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui.HitTest({x, 1500}));
        // Sweeps the point across the 1080-wide screen in steps of 37: 0, 37 and so on up to 1036,
        // then back to 0. That gives 29 positions, so the hits are not all on one element.
        x = x > 1000 ? 0 : x + 37;
    }
}
BENCHMARK(BM_UiHitTest)->Unit(benchmark::kMicrosecond);

}  // namespace
