// What one tick costs with every seam in memory: the reading text alone and
// the whole tick as a front end runs it (the lists read, erase, queries, draw). Figures only; the shortest
// interval a user can pick is 100 ms, so anything in microseconds is ample.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/ListModel.h"
#include "app/TickRules.h"
#include "disk/ReadingText.h"
#include "overlay/Painter.h"

namespace {

using namespace marlune;

class MemoryVolumes final : public SpaceQuery {
public:
    SpaceFigures Query(DriveNumberT drive) const override
    {
        // A 465 GB volume with a changing free figure, so nothing folds away.
        ++calls;
        return {static_cast<SpaceValue>(123456789012LL + drive + (calls & 0xFFFF)), 499963174912LL};
    }
    std::string Place(DriveNumberT) const override { return {}; }
    mutable std::int64_t calls = 0;
};

class Comma final : public RegionalSettings {
public:
    std::string DecimalSeparator() const override { return ","; }
};

class MemorySurface final : public ScreenSurface {
public:
    explicit MemorySurface(std::size_t& drawn) : drawn_(drawn) {}
    std::int32_t ScreenWidth() const override { return 1920; }
    std::int32_t TextWidth(std::string_view text) const override { return 8 * static_cast<std::int32_t>(text.size()); }
    void PaintText(std::int32_t, std::int32_t, std::string_view text, Colour, Colour) override
    {
        drawn_ += text.size();
    }

private:
    std::size_t& drawn_;
};

class MemoryScreen final : public Screen {
public:
    std::unique_ptr<ScreenSurface> Acquire() override { return std::make_unique<MemorySurface>(drawn); }
    Colour SystemColourValue(SystemColourId id) const override { return 0x00102030u + static_cast<Colour>(id); }
    std::size_t drawn = 0;
};

void BM_BuildReadingText(benchmark::State& state)
{
    const MemoryVolumes volumes;
    const Comma comma;
    const auto style = static_cast<std::int32_t>(state.range(0));
    const auto size = static_cast<std::int32_t>(state.range(1));
    for (auto _ : state) {
        std::string text = BuildReadingText("C:", style, size, volumes, comma);
        benchmark::DoNotOptimize(text);
    }
}
// style 1/0 (free/used) by size 1/0 (MB/GB)
BENCHMARK(BM_BuildReadingText)->ArgNames({"style", "size"})->Args({1, 1})->Args({0, 1})->Args({1, 0})->Args({0, 0});

ListModel Make(ListId id) { return ListModel(Row(id)); }

void BM_Tick(benchmark::State& state)
{
    ListModel disk = Make(ListId::Drive), sizeList = Make(ListId::Unit), style = Make(ListId::UsedOrFree),
              background = Make(ListId::Background), color = Make(ListId::TextColour);
    disk.SetItemIndex(0);
    sizeList.SetItemIndex(static_cast<std::int32_t>(state.range(0)));
    style.SetItemIndex(0);
    background.SetItemIndex(16);  // the desktop colour: a system-colour lookup per paint
    color.SetItemIndex(15);
    MemoryVolumes volumes;
    MemoryScreen screen;
    Comma comma;
    ReadingPainter painter(screen);
    for (auto _ : state)
        RunTick(ReadTickInputs(disk, sizeList, style, background, color), painter, volumes, comma);
    benchmark::DoNotOptimize(screen.drawn);
    state.counters["chars_per_tick"] = benchmark::Counter(static_cast<double>(screen.drawn),
                                                          benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Tick)->ArgName("size")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
