#include "gifgen/choreography.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "gifgen/exact_math.h"

namespace gifgen {
namespace {

constexpr double kGroundY = 95.0;
constexpr double kRestCentreX = 57.0;
constexpr double kRestWidth = 88.0;
constexpr double kRestHeight = 70.0;
constexpr double kBreathFrames = kLoopFrames / 7.0;  // the breathing loops with the film

// A value keyed at frames of a loop, eased between keys and wrapping from the last to the first.
class LoopTrack {
public:
    LoopTrack(double period, std::initializer_list<std::pair<double, double>> keys)
        : period_(period), keys_(keys) {}

    double At(double frame) const {
        frame -= period_ * std::floor(frame / period_);
        size_t next = 0;
        while (next < keys_.size() && keys_[next].first <= frame) ++next;
        const auto& before = next == 0 ? keys_.back() : keys_[next - 1];
        const auto& after = next == keys_.size() ? keys_.front() : keys_[next];
        double start = before.first;
        double end = after.first;
        if (next == 0) start -= period_;
        if (next == keys_.size()) end += period_;
        return Mix(before.second, after.second, SmoothStep(start, end, frame));
    }

private:
    double period_;
    std::vector<std::pair<double, double>> keys_;
};

// One jump: the body squashes down, springs off stretched, flies along a parabola and lands in a
// squash that wobbles out.
struct Hop {
    double takeoff;       // frame the base leaves the ground
    double windup;        // frames of squashing down before it
    double flight;        // frames in the air
    double height;        // pixels at the top of the arc
    double shiftX;        // sideways travel
    double windupSquash;  // how much shorter the body gets in the wind-up
    double landingSquash;

    static constexpr double kStretch = 0.09;  // leaving and meeting the ground
    static constexpr double kFloat = 0.05;    // rounder at the top of the arc
    static constexpr double kWobbleFrames = 10.0;
    static constexpr double kWobblePeriod = 5.0;

    double Landing() const { return takeoff + flight; }

    // 0..1 through the flight, or -1 on the ground.
    double FlightPhase(double frame) const {
        if (frame < takeoff || frame >= Landing()) return -1.0;
        return (frame - takeoff) / flight;
    }

    double Travelled(double frame) const {
        if (frame < takeoff) return 0.0;
        if (frame >= Landing()) return shiftX;
        return shiftX * SmoothStep(0.0, 1.0, FlightPhase(frame));
    }

    double Lift(double frame) const {
        const double x = FlightPhase(frame);
        return x < 0.0 ? 0.0 : 4.0 * height * x * (1.0 - x);
    }

    // Relative change of the body's height: below 0 squashed, above 0 stretched.
    double Squash(double frame) const {
        if (frame >= takeoff - windup && frame < takeoff)
            return -windupSquash * SmoothStep(takeoff - windup, takeoff, frame);
        const double x = FlightPhase(frame);
        if (x >= 0.0) {
            const double nearGround = (1.0 - 2.0 * x) * (1.0 - 2.0 * x);
            return kStretch * nearGround - kFloat * (1.0 - nearGround);
        }
        const double settling = frame - Landing();
        if (settling >= 0.0 && settling < kWobbleFrames) {
            const double envelope =
                (1.0 - settling / kWobbleFrames) * (1.0 - settling / kWobbleFrames);
            const double wobble =
                -landingSquash * envelope * Cosine(2.0 * kPi * settling / kWobblePeriod);
            return wobble > 0.0 ? 0.5 * wobble : wobble;  // it gives more than it springs back
        }
        return 0.0;
    }

    double Joy(double frame) const {
        const double x = FlightPhase(frame);
        if (x >= 0.0) return Sine(kPi * (0.15 + 0.85 * x));
        const double settling = frame - Landing();
        if (settling >= 0.0 && settling < 6.0) return 0.5 * (1.0 - settling / 6.0);
        return 0.0;
    }

    double Gaze(double frame) const {
        const double x = FlightPhase(frame);
        if (x >= 0.0) return 0.7 * Sine(kPi * x);
        if (frame >= takeoff - windup && frame < takeoff)
            return -0.5 * SmoothStep(takeoff - windup, takeoff, frame);
        return 0.0;
    }
};

// The hops' sideways travel adds up to nothing, so the jelly ends the loop where it began; the
// fourth lands on frame 95 in the deepest squash of the film.
constexpr std::array kHops{
    Hop{24, 5, 8, 6.0, -6.0, 0.13, 0.16}, Hop{56, 5, 8, 6.0, 6.0, 0.13, 0.16},
    Hop{74, 4, 7, 5.0, 3.0, 0.10, 0.12},  Hop{87, 4, 8, 7.0, -6.5, 0.14, 0.27},
    Hop{112, 5, 7, 4.0, 3.5, 0.10, 0.12},
};

// Sums a hop's contribution over the neighbouring loops, so that a wobble running past the end
// of the film shows at its start.
template <typename Part>
double AcrossLoops(double frame, double period, Part part) {
    double sum = 0.0;
    for (const Hop& hop : kHops)
        for (double offset : {-period, 0.0, period}) sum += part(hop, frame + offset);
    return sum;
}

// The body's base pose at any (fractional) frame, before the lagging parts are simulated.
struct BasePose {
    double centreX;
    double lift;
    double width;
    double height;
};

BasePose BaseAt(double frame, double period) {
    const double inLoop = frame - period * std::floor(frame / period);
    double travelled = 0.0;
    for (const Hop& hop : kHops) travelled += hop.Travelled(inLoop);
    const double squash =
        0.018 * Sine(2.0 * kPi * inLoop / kBreathFrames) +
        AcrossLoops(inLoop, period, [](const Hop& hop, double f) { return hop.Squash(f); });
    const double lift =
        AcrossLoops(inLoop, period, [](const Hop& hop, double f) { return hop.Lift(f); });
    // A firm jelly: it bulges out less than its volume would ask for when squashed.
    const double bulge = 1.0 / std::sqrt(std::sqrt(std::sqrt(1.0 + squash)));
    return {kRestCentreX + travelled, lift, kRestWidth * bulge, kRestHeight * (1.0 + squash)};
}

// A damped spring for a part that lags behind the body (the top of the body, the sprout),
// pushed by the acceleration of the point it hangs on.
class LaggingPart {
public:
    LaggingPart(double periodFrames, double damping, double coupling)
        : stiffness_(4.0 * kPi * kPi / (periodFrames * periodFrames)),
          damping_(2.0 * damping * 2.0 * kPi / periodFrames),
          coupling_(coupling) {}

    void Step(double anchorAcceleration, double dt) {
        const double acceleration =
            -stiffness_ * offset_ - damping_ * velocity_ - coupling_ * anchorAcceleration;
        velocity_ += acceleration * dt;
        offset_ += velocity_ * dt;
    }

    double Offset() const { return offset_; }

private:
    double stiffness_;
    double damping_;
    double coupling_;
    double offset_ = 0.0;
    double velocity_ = 0.0;
};

// Keeps a swing within about `limit` pixels, softly.
double Soften(double value, double limit) {
    return value / std::sqrt(1.0 + (value / limit) * (value / limit));
}

}  // namespace

std::vector<JellyPose> Choreograph() {
    constexpr int frameCount = kLoopFrames;
    const double period = frameCount;
    const LoopTrack lookX(period, {{0, 0.1},
                                   {6, 0.1},
                                   {9, 0.75},
                                   {15, 0.75},
                                   {18, -0.75},
                                   {32, -0.6},
                                   {38, 0.0},
                                   {43, 0.0},
                                   {46, 0.8},
                                   {66, 0.6},
                                   {70, 0.7},
                                   {81, 0.5},
                                   {83, -0.8},
                                   {98, -0.5},
                                   {104, 0.0},
                                   {108, 0.6},
                                   {122, 0.3},
                                   {128, 0.1}});
    const LoopTrack blink(period, {{0, 0},
                                   {9, 0},
                                   {10.5, 1},
                                   {12, 0},
                                   {46, 0},
                                   {47.5, 1},
                                   {49, 0},
                                   {103, 0},
                                   {104.5, 1},
                                   {106, 0},
                                   {126, 0},
                                   {127.5, 1},
                                   {129, 0}});

    // The springs settle within a few frames, so after two warm-up loops the third is periodic.
    constexpr int kStepsPerFrame = 8;
    constexpr int kWarmUpLoops = 2;
    const double dt = 1.0 / kStepsPerFrame;
    LaggingPart lean(6.0, 0.3, 8.0);
    LaggingPart sproutX(5.0, 0.22, 6.0);
    LaggingPart sproutY(5.0, 0.4, 0.6);

    auto baseX = [&](double f) { return BaseAt(f, period).centreX; };
    auto topY = [&](double f) {
        const BasePose base = BaseAt(f, period);
        return kGroundY - base.lift - base.height;
    };
    auto secondDerivative = [dt](auto&& position, double f) {
        return (position(f + dt) - 2.0 * position(f) + position(f - dt)) / (dt * dt);
    };

    std::vector<JellyPose> poses;
    poses.reserve(static_cast<size_t>(frameCount));
    const int totalSteps = (kWarmUpLoops + 1) * frameCount * kStepsPerFrame;
    for (int step = 0; step < totalSteps; ++step) {
        const double frame = static_cast<double>(step) * dt;
        if (step % kStepsPerFrame == 0 && step >= kWarmUpLoops * frameCount * kStepsPerFrame) {
            const double inLoop = frame - period * kWarmUpLoops;
            const BasePose base = BaseAt(inLoop, period);
            JellyPose pose;
            pose.groundY = kGroundY;
            pose.centreX = base.centreX;
            pose.lift = base.lift;
            pose.width = base.width;
            pose.height = base.height;
            pose.lean = Soften(lean.Offset(), 7.0);
            pose.sproutSwingX = Soften(sproutX.Offset(), 6.0);
            // A stem bends under a push from above but hardly stretches when pulled.
            const double droop = sproutY.Offset();
            pose.sproutSwingY = droop > 0.0 ? Soften(droop, 5.0) : 0.25 * Soften(droop, 4.0);
            pose.lookX = lookX.At(inLoop);
            pose.lookY =
                AcrossLoops(inLoop, period, [](const Hop& hop, double f) { return hop.Gaze(f); });
            pose.blink = blink.At(inLoop);
            pose.mouthOpen = Clamp01(
                AcrossLoops(inLoop, period, [](const Hop& hop, double f) { return hop.Joy(f); }));
            poses.push_back(pose);
        }
        const double sideways = secondDerivative(baseX, frame);
        lean.Step(sideways, dt);
        sproutX.Step(sideways, dt);
        sproutY.Step(secondDerivative(topY, frame), dt);
    }
    return poses;
}

}  // namespace gifgen
