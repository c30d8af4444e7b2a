// What one animation tick costs: the window's animated control with the embedded animation,
// advanced and painted from a thread other than the UI thread, as the timer's worker does it,
// onto a headless form's surface (no display: only our own drawing is measured).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "anim/gif_animator.h"
#include "assets/embedded_assets.h"
#include "gif/gif_image.h"
#include "platform/gfx/window_surface.h"
#include "platform/vcl/form.h"

namespace {

// The main window's geometry: the animation at (0, 180), 106 x 100, on a white form.
struct AnimationWindow {
    TForm form{nullptr};
    std::unique_ptr<TGIFAnimator> animator = std::make_unique<TGIFAnimator>(nullptr);

    AnimationWindow() {
        form.SetColor(clWhite);
        form.SetClientWidth(374);
        form.SetClientHeight(284);
        form.HandleNeeded();
        animator->SetBounds(0, 180, 106, 100);
        animator->SetParent(&form);
        animator->SetAsyncDrawing(true);
        animator->SetImageData(AnimationImageData());
    }
};

// Steady playback: every frame has been shown (and so decoded) once before timing starts.
void BM_AnimationTick(benchmark::State& state) {
    AnimationWindow window;
    const int32_t frames = window.animator->Image()->FrameCount();
    for (int32_t i = 0; i < frames; ++i) window.animator->AdvanceFrame(nullptr);
    for (auto _ : state) window.animator->AdvanceFrame(nullptr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnimationTick)->MeasureProcessCPUTime()->UseRealTime();

// A tick as the display shows it at a whole scale: painted onto a surface of that scale, then
// the rectangle it drew copied out in device pixels, as the window layer copies it for
// presenting.
void BM_AnimationTickShown(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    AnimationWindow window;
    WindowSurface& surface = window.form.Surface();
    surface.SetScale(scale);
    std::vector<uint8_t> shown(static_cast<size_t>(surface.Width()) * surface.Height() * scale *
                               scale * 4);
    const ptrdiff_t stride = static_cast<ptrdiff_t>(surface.Width()) * scale * 4;
    const int32_t frames = window.animator->Image()->FrameCount();
    for (int32_t i = 0; i < frames; ++i) window.animator->AdvanceFrame(nullptr);
    surface.TakeDirtyRect();
    for (auto _ : state) {
        window.animator->AdvanceFrame(nullptr);
        surface.CopyRect(surface.TakeDirtyRect(), shown.data(), stride, scale);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnimationTickShown)->Arg(1)->Arg(2)->MeasureProcessCPUTime()->UseRealTime();

// The first pass through the animation, where each tick also decodes its frame.
void BM_AnimationFirstPassTick(benchmark::State& state) {
    int64_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AnimationWindow window;
        const int32_t frames = window.animator->Image()->FrameCount();
        state.ResumeTiming();
        for (int32_t i = 0; i < frames; ++i) window.animator->AdvanceFrame(nullptr);
        state.PauseTiming();
        window.animator.reset();
        state.ResumeTiming();
        ticks += frames;
    }
    state.SetItemsProcessed(ticks);
}
BENCHMARK(BM_AnimationFirstPassTick)->Unit(benchmark::kMillisecond);

// Reading the embedded image data, as the window description does at start-up.
void BM_ReadEmbeddedAnimation(benchmark::State& state) {
    TGIFAnimator animator(nullptr);
    for (auto _ : state) animator.SetImageData(AnimationImageData());
}
BENCHMARK(BM_ReadEmbeddedAnimation)->Unit(benchmark::kMillisecond);

}  // namespace
