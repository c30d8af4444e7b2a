// The animated control's locks, checked deterministically (no sanitizer, no sleeps):
// - a tick holds DrawLock and the control's canvas lock for its whole paint, so a UI-thread
//   paint of the control draws only once the tick has finished painting, and a setter that
//   changes the picture waits for the whole tick;
// - nested locks are always taken in one order: DrawLock, the control's canvas, the composite's
//   canvas, a frame picture's canvas, the window surface (innermost).
// A gate holds a tick inside its paint: the picture is see-through, so every paint of the
// control paints the form beneath it, and the form's OnPaint runs on the painting thread. A lock
// observer tells which thread takes and lets go of which lock, in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "anim/animator_on_form.h"
#include "anim/gif_animator.h"
#include "anim/gif_fixture.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "platform/base/lock_observer.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/window_surface.h"
#include "platform/vcl/form.h"
#include "platform/vcl/ui_thread.h"

using namespace std::chrono_literals;

namespace animator_locks_test {

using gif_fixture::Animation;
using gif_fixture::Frame;

enum : uint8_t { W, R, B, K };  // indices into the colour table

// count see-through frames on a 4 x 4 screen, a second each, so that no timer tick comes while
// a test runs even when playback is on.
Animation SeeThroughFrames(int count) {
    Animation animation{4, 4, {clWhite, clRed, clBlue, clBlack}, W, {}};
    for (int i = 0; i < count; ++i) {
        Frame frame = gif_fixture::Solid(i % 3, 1, 2, 2, static_cast<uint8_t>(R + i % 3));
        frame.disposal = 2;
        frame.transparentIndex = W;
        frame.delay = 100;
        animation.frames.push_back(frame);
    }
    return animation;
}

// The embedded form of a GIF stream: its length in 4 bytes, then the stream.
std::vector<uint8_t> EmbeddedData(const std::vector<uint8_t>& gif) {
    const auto length = static_cast<uint32_t>(gif.size());
    std::vector<uint8_t> data = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length >> 16),
                                 static_cast<uint8_t>(length >> 24)};
    data.insert(data.end(), gif.begin(), gif.end());
    return data;
}

// Hears of every lock taken and let go, in order, and knows who holds what.
class LockRecorder final : public TLockObserver {
public:
    struct Event {
        std::thread::id thread;
        const void* lock;
        bool acquired;
    };

    void Acquired(const void* lock) override {
        std::lock_guard guard(mutex_);
        events_.push_back({std::this_thread::get_id(), lock, true});
        ++depth_[{std::this_thread::get_id(), lock}];
    }
    void Releasing(const void* lock) override {
        std::lock_guard guard(mutex_);
        events_.push_back({std::this_thread::get_id(), lock, false});
        // A lock taken before the recording began is let go unseen.
        if (auto it = depth_.find({std::this_thread::get_id(), lock});
            it != depth_.end() && --it->second == 0)
            depth_.erase(it);
    }

    // Whether a thread other than the caller holds lock now.
    bool HeldByAnotherThread(const void* lock) const {
        std::lock_guard guard(mutex_);
        for (const auto& [holder, depth] : depth_)
            if (holder.second == lock && holder.first != std::this_thread::get_id()) return true;
        return false;
    }

    std::vector<Event> TakeEvents() {
        std::lock_guard guard(mutex_);
        return std::exchange(events_, {});
    }

    void Clear() {
        std::lock_guard guard(mutex_);
        events_.clear();
        depth_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::map<std::pair<std::thread::id, const void*>, int> depth_;
};

// A recorder of its own for every recording, never freed: a thread that read the observer just
// before it was removed may still report to it. They stay reachable, so that the leak checker
// takes them for what they are.
LockRecorder& NewRecorder() {
    static auto* const recorders = new std::vector<std::unique_ptr<LockRecorder>>;
    return *recorders->emplace_back(std::make_unique<LockRecorder>());
}

// Records for its scope.
class LockRecording {
public:
    LockRecording() {
        recorder_.Clear();
        SetLockObserver(&recorder_);
    }
    ~LockRecording() { SetLockObserver(nullptr); }
    LockRecording(const LockRecording&) = delete;
    LockRecording& operator=(const LockRecording&) = delete;

    LockRecorder* operator->() { return &recorder_; }

private:
    LockRecorder& recorder_ = NewRecorder();
};

// Holds the threads that reach it until it is opened.
class Gate {
public:
    void Hold() {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Whether a thread came to the gate within the timeout.
    bool WaitForArrival(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return arrived_; });
    }
    bool IsOpen() const {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

// The headless 40 x 30 form with an 8 x 8 animator showing three see-through frames, drawing
// asynchronously (so bitmap draws hold their bitmap's lock) but not playing: the tests run the
// ticks themselves, each on a thread of its own as the timer's worker would.
class AnimatorLocksTest : public AnimatorOnFormTest {
protected:
    void SetUp() override {
        AnimatorOnFormTest::SetUp();
        animator_ = PlaceAnimator();
        animator_->SetImage(gif_fixture::Load(SeeThroughFrames(3)).get());
        animator_->SetAsyncDrawing(true);
        form_.Update();
        form_.SetOnPaint([this](TObject*) {
            if (IsUIThread()) {
                if (onUIThreadPaint_) onUIThreadPaint_();
                return;
            }
            gate_.Hold();
            if (onTickResumed_) onTickResumed_();
        });
    }

    void TearDown() override {
        gate_.Open();
        if (ticker_.joinable()) FinishTick();
        form_.SetOnPaint(nullptr);
    }

    // Starts a tick on a thread of its own, which the gate holds inside its paint.
    void StartTick() {
        tickDone_ = false;
        ticker_ = std::thread([this] {
            tickerId_ = std::this_thread::get_id();
            try {
                animator_->AdvanceFrame(nullptr);
            } catch (const std::exception& e) {
                tickFailure_ = e.what();
            }
            tickDone_ = true;
        });
    }
    // Opens the gate and waits for the tick to end.
    void FinishTick() {
        // A hand-over a test posted runs now, while what it refers to is still there.
        ServePendingCalls();
        gate_.Open();
        EXPECT_TRUE(PumpUIThreadUntil([&] { return tickDone_.load(); }, 10s));
        ticker_.join();
        EXPECT_EQ(tickFailure_, "");
    }
    void RunTick() {
        StartTick();
        FinishTick();
    }
    void StartTickHeldInItsPaint() {
        StartTick();
        // Not pumping: nothing the UI thread might do now can wait for the tick.
        ASSERT_TRUE(gate_.WaitForArrival(10s));
    }

    std::unique_ptr<TGIFAnimator> animator_;
    Gate gate_;
    // On the tick's thread, once the gate has let it go, still inside its paint.
    std::function<void()> onTickResumed_;
    // On the UI thread, inside its paint of the control.
    std::function<void()> onUIThreadPaint_;
    std::thread ticker_;
    std::thread::id tickerId_;
    std::atomic<bool> tickDone_{false};
    std::string tickFailure_;
};

// The UI thread's paint waits for the canvas lock from its very start: begun while the tick
// painted, it would find the tick's inner, off-screen pass under way and draw straight onto the
// window instead of into a buffer of its own.
TEST_F(AnimatorLocksTest, AUIThreadPaintDrawsOnlyOnceTheTickHasFinishedItsPaint) {
    LockRecording recording;
    const void* controlCanvas = animator_->Canvas()->LockIdentity();
    int uiPaints = 0;
    bool paintedDuringTheTick = false;
    bool paintedThroughItsBuffer = false;
    onUIThreadPaint_ = [&] {
        ++uiPaints;
        if (!gate_.IsOpen() || recording->HeldByAnotherThread(controlCanvas))
            paintedDuringTheTick = true;
        paintedThroughItsBuffer = animator_->BufferedPass();
    };
    StartTickHeldInItsPaint();
    // The UI thread serves this while its paint waits for the canvas lock.
    Post([this] { gate_.Open(); });
    animator_->Repaint();
    FinishTick();
    EXPECT_EQ(uiPaints, 1);
    EXPECT_FALSE(paintedDuringTheTick);
    EXPECT_TRUE(paintedThroughItsBuffer);
}

// A setter that changes the picture, and whether its value shows.
struct PictureSetter {
    const char* name;
    std::function<void(TGIFAnimator&)> set;
    std::function<bool(const TGIFAnimator&)> shows;
};

const Animation kOtherImage = SeeThroughFrames(2);

const PictureSetter kPictureSetters[] = {
    {"Image", [](TGIFAnimator& a) { a.SetImage(gif_fixture::Load(kOtherImage).get()); },
     [](const TGIFAnimator& a) { return a.Image()->FrameCount() == 2; }},
    {"ImageData",
     [](TGIFAnimator& a) { a.SetImageData(EmbeddedData(gif_fixture::EncodeGif(kOtherImage))); },
     [](const TGIFAnimator& a) { return a.Image()->FrameCount() == 2; }},
    // The tick has moved to frame 1.
    {"FrameIndex", [](TGIFAnimator& a) { a.SetFrameIndex(2); },
     [](const TGIFAnimator& a) { return a.FrameIndex() == 2; }},
    {"Animate", [](TGIFAnimator& a) { a.SetAnimate(true); },
     [](const TGIFAnimator& a) { return a.Animate(); }},
    {"Stretch", [](TGIFAnimator& a) { a.SetStretch(true); },
     [](const TGIFAnimator& a) { return a.Stretch(); }},
    {"Center", [](TGIFAnimator& a) { a.SetCenter(true); },
     [](const TGIFAnimator& a) { return a.Center(); }},
    {"Transparent", [](TGIFAnimator& a) { a.SetTransparent(false); },
     [](const TGIFAnimator& a) { return !a.Transparent(); }},
    {"AsyncDrawing", [](TGIFAnimator& a) { a.SetAsyncDrawing(false); },
     [](const TGIFAnimator& a) { return !a.AsyncDrawing(); }},
};

class PictureSetterTest : public AnimatorLocksTest,
                          public testing::WithParamInterface<PictureSetter> {};

// The setter runs on the UI thread while a tick is held inside its paint: it must wait (the
// UI thread serves hand-overs while it waits, and one of them opens the gate), and the rest of
// the tick's paint must not see its value.
TEST_P(PictureSetterTest, WaitsForAWholeTick) {
    const PictureSetter& setter = GetParam();
    std::optional<bool> shownInTheTick;
    onTickResumed_ = [&] { shownInTheTick = setter.shows(*animator_); };
    bool setterRunning = false;
    bool gateOpenedWhileTheSetterWaited = false;
    StartTickHeldInItsPaint();
    Post([&] {
        gateOpenedWhileTheSetterWaited = setterRunning;
        gate_.Open();
    });
    setterRunning = true;
    setter.set(*animator_);
    setterRunning = false;
    FinishTick();
    EXPECT_TRUE(gateOpenedWhileTheSetterWaited) << "the setter did not wait for the tick";
    ASSERT_TRUE(shownInTheTick.has_value());
    EXPECT_FALSE(*shownInTheTick) << "the setter's value showed in the middle of a tick";
    EXPECT_TRUE(setter.shows(*animator_));
}

INSTANTIATE_TEST_SUITE_P(AnimatorLocks, PictureSetterTest, testing::ValuesIn(kPictureSetters),
                         [](const testing::TestParamInfo<PictureSetter>& info) {
                             return std::string(info.param.name);
                         });

// The locks in the order they nest, outermost first.
enum Rank { kUnranked, kDrawLock, kControlCanvas, kComposite, kFramePicture, kSurface };
const char* const kRankNames[] = {"an unranked lock",         "DrawLock",
                                  "the control's canvas",     "the composite's canvas",
                                  "a frame picture's canvas", "the window surface"};

TEST_F(AnimatorLocksTest, NestedLocksAreTakenInTheirOrder) {
    gate_.Open();
    RunTick();  // frame 1: the composite and the first frame pictures are made
    std::set<const void*> composites;
    auto noteComposite = [&] {
        composites.insert(animator_->Composer().CompositeBitmap()->Canvas()->LockIdentity());
    };
    noteComposite();

    std::vector<LockRecorder::Event> events;
    std::set<std::thread::id> tickers;
    {
        LockRecording recording;
        RunTick();  // frame 2, over the composite of frame 1
        tickers.insert(tickerId_);
        noteComposite();
        animator_->Repaint();  // a fresh composite of frame 2 on the UI thread
        noteComposite();
        RunTick();  // back to frame 0: a fresh composite
        tickers.insert(tickerId_);
        noteComposite();
        events = recording->TakeEvents();
    }

    std::map<const void*, Rank> ranks = {
        {&animator_->DrawLock(), kDrawLock},
        {animator_->Canvas()->LockIdentity(), kControlCanvas},
        {form_.Surface().LockIdentity(), kSurface},
    };
    for (const void* composite : composites) ranks[composite] = kComposite;
    for (int i = 0; i < animator_->Image()->FrameCount(); ++i)
        ranks[animator_->Image()->FrameAt(i)->Picture()->Canvas()->LockIdentity()] = kFramePicture;
    auto rankOf = [&](const void* lock) {
        const auto it = ranks.find(lock);
        return it != ranks.end() ? it->second : kUnranked;
    };

    std::map<std::thread::id, std::vector<const void*>> held;
    std::set<Rank> takenByTicks;
    std::vector<std::string> faults;
    for (const LockRecorder::Event& event : events) {
        std::vector<const void*>& locks = held[event.thread];
        if (!event.acquired) {
            if (const auto it = std::find(locks.rbegin(), locks.rend(), event.lock);
                it != locks.rend())
                locks.erase(std::next(it).base());
            continue;
        }
        const Rank rank = rankOf(event.lock);
        const bool byTick = tickers.count(event.thread) != 0;
        if (rank != kUnranked) {
            for (const void* outer : locks) {
                if (outer != event.lock && rankOf(outer) >= rank)
                    faults.push_back(std::string("took ") + kRankNames[rank] + " holding " +
                                     kRankNames[rankOf(outer)]);
            }
            auto holds = [&](Rank wanted) {
                return std::any_of(locks.begin(), locks.end(),
                                   [&](const void* lock) { return rankOf(lock) == wanted; });
            };
            // Whatever a paint touches, it touches under the control's canvas lock; a tick
            // under DrawLock as well.
            if (rank >= kComposite && byTick && !holds(kDrawLock))
                faults.push_back(std::string("a tick took ") + kRankNames[rank] +
                                 " without DrawLock");
            if ((rank == kComposite || rank == kFramePicture) && !holds(kControlCanvas))
                faults.push_back(std::string("took ") + kRankNames[rank] +
                                 " without the control's canvas");
            if (rank == kSurface && byTick && !holds(kControlCanvas))
                faults.push_back("a tick wrote to the window surface without the control's canvas");
            if (byTick) takenByTicks.insert(rank);
        }
        locks.push_back(event.lock);
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    // The recording saw every lock of the chain taken by the ticks.
    EXPECT_EQ(takenByTicks,
              (std::set<Rank>{kDrawLock, kControlCanvas, kComposite, kFramePicture, kSurface}));
}

}  // namespace animator_locks_test
