#include "gifgen/jelly_painter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "gifgen/exact_math.h"

namespace gifgen {
namespace {

const Colour kShadow{86, 108, 122};
const Colour kJellyDeep{24, 116, 132};
const Colour kJellyBody{72, 196, 180};
const Colour kJellyLit{166, 238, 212};
const Colour kJellyGlow{206, 252, 222};
const Colour kJellyEdge{20, 92, 110};
const Colour kShine{246, 255, 251};
const Colour kEyeTop{28, 34, 64};
const Colour kEyeBottom{60, 80, 136};
const Colour kGlint{250, 252, 255};
const Colour kMouth{116, 32, 60};
const Colour kTongue{244, 122, 142};
const Colour kCheek{255, 110, 150};
const Colour kStem{56, 132, 60};
const Colour kLeafDark{46, 122, 56};
const Colour kLeafLight{156, 224, 100};

struct Point {
    double x = 0;
    double y = 0;
};

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(double k, Point a) { return {k * a.x, k * a.y}; }
double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double Length(Point a) { return std::sqrt(Dot(a, a)); }
Point Normalised(Point a) { return (1.0 / Length(a)) * a; }

struct Vector3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

double Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Normalised(const Vector3& a) {
    const double length = std::sqrt(Dot(a, a));
    return {a.x / length, a.y / length, a.z / length};
}

// The pixels that a shape lying within [left, right] x [top, bottom] can touch, one more on each
// side for the edge ramp, clipped to the canvas.
struct PixelSpan {
    int x0, y0, x1, y1;  // inclusive

    PixelSpan(const RgbCanvas& canvas, double left, double top, double right, double bottom)
        : x0(std::max(0, static_cast<int>(std::floor(left)) - 1)),
          y0(std::max(0, static_cast<int>(std::floor(top)) - 1)),
          x1(std::min(canvas.Width() - 1, static_cast<int>(std::ceil(right)) + 1)),
          y1(std::min(canvas.Height() - 1, static_cast<int>(std::ceil(bottom)) + 1)) {}

    template <typename PaintPixel>
    void ForEach(PaintPixel paint) const {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) paint(x, y, Point{x + 0.5, y + 0.5});
    }
};

// The share of a pixel inside a shape whose signed distance (pixels, positive inside) at the
// pixel's centre is `distance`: a one-pixel ramp, which is what a box filter gives on an edge.
double CoverageAt(double distance) { return Clamp01(0.5 + distance); }

// An axis-aligned ellipse.
struct Ellipse {
    Point centre;
    double rx;
    double ry;

    // Below 1 inside, 1 on the outline.
    double Field(Point p) const {
        const double u = (p.x - centre.x) / rx;
        const double v = (p.y - centre.y) / ry;
        return u * u + v * v;
    }

    // First-order distance to the outline, positive inside.
    double Distance(Point p) const {
        const double gx = 2.0 * (p.x - centre.x) / (rx * rx);
        const double gy = 2.0 * (p.y - centre.y) / (ry * ry);
        const double slope = std::sqrt(gx * gx + gy * gy);
        const double field = Field(p);
        return slope > 1e-9 ? (1.0 - field) / slope : std::min(rx, ry);
    }

    PixelSpan Span(const RgbCanvas& canvas) const {
        return {canvas, centre.x - rx, centre.y - ry, centre.x + rx, centre.y + ry};
    }
};

// The body: a dome whose lower half flattens where it sits on the ground, leaning sideways at
// the top. `Field` is below 1 inside; "local" coordinates run from -1 to 1 across and from 0 at
// the base to 1 at the top.
class JellyBody {
public:
    explicit JellyBody(const JellyPose& pose)
        : pose_(pose),
          baseY_(pose.groundY - pose.lift),
          halfWidth_(pose.width / 2.0),
          equator_(pose.height * 0.42),
          flatness_(Clamp01(0.85 - pose.lift * 0.08)) {}

    double Height() const { return pose_.height; }
    double Width() const { return pose_.width; }

    double Field(Point p) const {
        const double up = baseY_ - p.y;
        const double u = (p.x - pose_.centreX - Lean(up)) / halfWidth_;
        if (up >= equator_) {
            const double v = (up - equator_) / (pose_.height - equator_);
            return u * u + v * v;
        }
        const double v = (equator_ - up) / equator_;
        return u * u + (1.0 - flatness_) * v * v + flatness_ * v * v * v * v;
    }

    double Distance(Point p) const {
        constexpr double h = 0.5;
        const double gx = (Field({p.x + h, p.y}) - Field({p.x - h, p.y})) / (2.0 * h);
        const double gy = (Field({p.x, p.y + h}) - Field({p.x, p.y - h})) / (2.0 * h);
        const double slope = std::sqrt(gx * gx + gy * gy);
        return slope > 1e-9 ? (1.0 - Field(p)) / slope : halfWidth_;
    }

    // The surface normal of the dome the outline belongs to, facing the viewer (z > 0).
    Vector3 Normal(Point p) const {
        const double up = baseY_ - p.y;
        const double u = (p.x - pose_.centreX - Lean(up)) / halfWidth_;
        const double depth = std::sqrt(std::max(0.0, 1.0 - Field(p)));
        if (up >= equator_) {
            const double v = (up - equator_) / (pose_.height - equator_);
            return Normalised(Vector3{u, v, depth});
        }
        const double v = (equator_ - up) / equator_;
        const double slopeDown = (1.0 - flatness_) * v + 2.0 * flatness_ * v * v * v;
        return Normalised(Vector3{u, -slopeDown, depth});
    }

    // The pixel at local (across, up).
    Point At(double across, double up) const {
        const double rise = up * pose_.height;
        return {pose_.centreX + across * halfWidth_ + Lean(rise), baseY_ - rise};
    }

    double HeightAbove(Point p) const { return baseY_ - p.y; }

    PixelSpan Span(const RgbCanvas& canvas) const {
        const double reach = halfWidth_ + std::abs(pose_.lean);
        return {canvas, pose_.centreX - reach, baseY_ - pose_.height, pose_.centreX + reach,
                baseY_};
    }

private:
    // The top leans most; the base stays put.
    double Lean(double rise) const {
        const double t = Clamp01(rise / pose_.height);
        return pose_.lean * t * t;
    }

    const JellyPose& pose_;
    double baseY_;
    double halfWidth_;
    double equator_;
    double flatness_;
};

void PaintShadow(RgbCanvas& canvas, const JellyPose& pose) {
    const double height = pose.lift;
    const Ellipse shadow{{pose.centreX + 1.5, pose.groundY - 0.6},
                         pose.width / 2.0 * (1.0 - height * 0.015) + 1.5,
                         2.6 * (1.0 - height * 0.02)};
    const double strength = 0.34 * (1.0 - height / 30.0);
    shadow.Span(canvas).ForEach([&](int x, int y, Point p) {
        canvas.Blend(x, y, kShadow, strength * (1.0 - SmoothStep(0.2, 1.0, shadow.Field(p))));
    });
}

// A leaf growing from `base` along `direction`: widest a little below its middle, pointed at the
// tip, lighter towards the tip and along its upper side, with a darker midrib.
void PaintLeaf(RgbCanvas& canvas, Point base, Point direction) {
    constexpr double kLength = 11.0;
    constexpr double kHalfWidth = 3.9;
    constexpr int kSamples = 4;  // per axis; leaves are small and pointed, so they are supersampled
    const Point across{-direction.y, direction.x};
    auto halfWidthAt = [](double s) { return kHalfWidth * s * (1.0 - s) * (1.5 - s) / 0.2646; };
    auto local = [&](Point p) {
        const Point d = p - base;
        return Point{Dot(d, direction) / kLength, Dot(d, across)};
    };

    const Point tip = base + kLength * direction;
    const PixelSpan span(canvas, std::min(base.x, tip.x) - kHalfWidth,
                         std::min(base.y, tip.y) - kHalfWidth, std::max(base.x, tip.x) + kHalfWidth,
                         std::max(base.y, tip.y) + kHalfWidth);
    span.ForEach([&](int x, int y, Point p) {
        int inside = 0;
        for (int sy = 0; sy < kSamples; ++sy)
            for (int sx = 0; sx < kSamples; ++sx) {
                const Point q = local({x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples});
                if (q.x >= 0.0 && q.x <= 1.0 && std::abs(q.y) <= halfWidthAt(q.x)) ++inside;
            }
        if (inside == 0) return;
        const Point q = local(p);
        const double upperSide =
            across.y < 0.0 ? q.y : -q.y;  // the side facing up catches the light
        Colour colour =
            MixColour(kLeafDark, kLeafLight, Clamp01(0.25 + 0.55 * q.x + 0.12 * upperSide));
        colour = MixColour(colour, kLeafDark,
                           0.45 * (1.0 - SmoothStep(0.2, 0.7, std::abs(q.y))) * (1.0 - q.x));
        canvas.Blend(x, y, colour, static_cast<double>(inside) / (kSamples * kSamples));
    });
}

// A stem from the top of the head, bending after the body and swinging behind it, with two leaves.
void PaintSprout(RgbCanvas& canvas, const JellyBody& body, const JellyPose& pose) {
    constexpr double kStemLength = 11.0;
    constexpr double kStemRadius = 1.3;
    constexpr int kSegments = 16;
    const Point root = body.At(0.0, 1.0) + Point{0.0, 2.5};
    const Point swing{pose.sproutSwingX, pose.sproutSwingY};
    const Point bend = root + Point{0.0, -kStemLength * 0.5} + 0.3 * swing;
    const Point tip = root + Point{0.0, -kStemLength} + swing;

    std::array<Point, kSegments + 1> stem;
    for (int i = 0; i <= kSegments; ++i) {
        const double t = static_cast<double>(i) / kSegments;
        stem[static_cast<size_t>(i)] =
            ((1 - t) * (1 - t)) * root + (2 * (1 - t) * t) * bend + (t * t) * tip;
    }
    const PixelSpan span(canvas, std::min({root.x, bend.x, tip.x}) - kStemRadius,
                         std::min({root.y, bend.y, tip.y}) - kStemRadius,
                         std::max({root.x, bend.x, tip.x}) + kStemRadius,
                         std::max({root.y, bend.y, tip.y}) + kStemRadius);
    span.ForEach([&](int x, int y, Point p) {
        double nearest = 1e9;
        for (size_t i = 0; i < kSegments; ++i) {
            const Point a = stem[i];
            const Point ab = stem[i + 1] - a;
            const double t = Clamp01(Dot(p - a, ab) / Dot(ab, ab));
            nearest = std::min(nearest, Length(p - (a + t * ab)));
        }
        canvas.Blend(x, y, kStem, CoverageAt(kStemRadius - nearest));
    });

    // The leaves open to either side of the stem's last stretch, 50 degrees off it.
    const Point heading = Normalised(tip - bend);
    const double c = Cosine(50.0 * kPi / 180.0);
    const double s = Sine(50.0 * kPi / 180.0);
    PaintLeaf(canvas, tip, {heading.x * c - heading.y * s, heading.x * s + heading.y * c});
    PaintLeaf(canvas, tip, {heading.x * c + heading.y * s, -heading.x * s + heading.y * c});
}

void PaintBody(RgbCanvas& canvas, const JellyBody& body, const JellyPose& pose) {
    const Vector3 light = Normalised(Vector3{-0.5, 0.8, 0.45});
    const Vector3 halfway = Normalised(Vector3{light.x, light.y, light.z + 1.0});
    const double grounded = 1.0 - SmoothStep(0.0, 3.0, pose.lift);

    body.Span(canvas).ForEach([&](int x, int y, Point p) {
        const double distance = body.Distance(p);
        const double coverage = CoverageAt(distance);
        if (coverage <= 0.0) return;
        const Vector3 normal = body.Normal(p);
        const double diffuse = std::max(0.0, Dot(normal, light));

        Colour colour = MixColour(kJellyDeep, kJellyBody, SmoothStep(0.0, 0.55, diffuse));
        colour = MixColour(colour, kJellyLit, 0.85 * SmoothStep(0.55, 1.0, diffuse));

        // Light passing through the jelly gathers low in its middle.
        const double glowU = normal.x / 0.75;
        const double glowV = (normal.y + 0.45) / 0.5;
        const double glow = Clamp01(1.0 - glowU * glowU - glowV * glowV);
        colour = MixColour(colour, kJellyGlow, 0.5 * glow * glow);

        // Darker where it presses on the ground and along the side away from the light.
        const double rise = body.HeightAbove(p);
        colour =
            MixColour(colour, kJellyDeep, 0.35 * grounded * (1.0 - SmoothStep(0.0, 5.0, rise)));
        colour = MixColour(colour, kJellyDeep,
                           0.4 * SmoothStep(0.55, 1.0, body.Field(p)) * (1.0 - diffuse));

        // A crisp window of shine, and a softer glint of the ground's light low on the right.
        colour = MixColour(colour, kShine, 0.95 * SmoothStep(0.962, 0.982, Dot(normal, halfway)));
        const Ellipse glint{body.At(0.52, 0.2), body.Width() * 0.07, body.Height() * 0.04};
        colour = MixColour(colour, kShine, 0.6 * (1.0 - SmoothStep(0.4, 1.0, glint.Field(p))));

        // An outline keeps the soft colours apart from the white around them.
        colour = MixColour(colour, kJellyEdge, 0.75 * (1.0 - SmoothStep(0.3, 1.7, distance)));
        canvas.Blend(x, y, colour, coverage);
    });
}

void PaintEyes(RgbCanvas& canvas, const JellyBody& body, const JellyPose& pose) {
    for (const double side : {-1.0, 1.0}) {
        // The lid comes down from the top: the eye's lower edge stays where it is.
        const double openHeight = body.Height() * 0.13;
        const double height = std::max(0.9, openHeight * (1.0 - 0.93 * pose.blink));
        const Point centre = body.At(side * 0.29 + pose.lookX * 0.12, 0.50 + pose.lookY * 0.05) +
                             Point{0.0, openHeight - height};
        const Ellipse eye{centre, body.Width() * 0.07, height};
        eye.Span(canvas).ForEach([&](int x, int y, Point p) {
            const double down = Clamp01((p.y - (centre.y - eye.ry)) / (2.0 * eye.ry));
            canvas.Blend(x, y, MixColour(kEyeTop, kEyeBottom, 0.8 * SmoothStep(0.45, 1.0, down)),
                         CoverageAt(eye.Distance(p)));
        });
        if (pose.blink >= 0.5) continue;
        const double glance = pose.lookX * 0.15 * eye.rx;
        const Ellipse bigGlint{{centre.x - 0.3 * eye.rx + glance, centre.y - 0.36 * eye.ry},
                               0.36 * eye.rx,
                               0.36 * eye.rx};
        const Ellipse smallGlint{{centre.x + 0.28 * eye.rx + glance, centre.y + 0.4 * eye.ry},
                                 0.17 * eye.rx,
                                 0.17 * eye.rx};
        for (const Ellipse& glint : {bigGlint, smallGlint})
            glint.Span(canvas).ForEach([&](int x, int y, Point p) {
                canvas.Blend(x, y, kGlint,
                             std::min(CoverageAt(glint.Distance(p)), CoverageAt(eye.Distance(p))));
            });
    }
}

void PaintCheeks(RgbCanvas& canvas, const JellyBody& body, const JellyPose& pose) {
    for (const double side : {-1.0, 1.0}) {
        const Ellipse cheek{body.At(side * 0.53 + pose.lookX * 0.1, 0.40), body.Width() * 0.075,
                            body.Height() * 0.042};
        cheek.Span(canvas).ForEach([&](int x, int y, Point p) {
            canvas.Blend(x, y, kCheek, 0.7 * (1.0 - SmoothStep(0.35, 1.0, cheek.Field(p))));
        });
    }
}

// A half-moon grin that opens into a "whee" with a tongue.
void PaintMouth(RgbCanvas& canvas, const JellyBody& body, const JellyPose& pose) {
    const Point centre = body.At(pose.lookX * 0.12, 0.33 + pose.lookY * 0.04);
    const Ellipse mouth{centre, body.Width() * 0.052 * (1.0 + 0.35 * pose.mouthOpen),
                        2.0 + 5.2 * pose.mouthOpen};
    const Ellipse tongue{{centre.x, centre.y + mouth.ry * 0.95}, mouth.rx * 0.6, mouth.ry * 0.5};
    mouth.Span(canvas).ForEach([&](int x, int y, Point p) {
        const double inMouth = std::min(CoverageAt(mouth.Distance(p)), CoverageAt(p.y - centre.y));
        if (inMouth <= 0.0) return;
        canvas.Blend(x, y, kMouth, inMouth);
        if (pose.mouthOpen > 0.2)
            canvas.Blend(x, y, kTongue, std::min(inMouth, CoverageAt(tongue.Distance(p))));
    });
}

}  // namespace

void PaintJelly(RgbCanvas& canvas, const JellyPose& pose) {
    const JellyBody body(pose);
    PaintShadow(canvas, pose);
    PaintSprout(canvas, body, pose);
    PaintBody(canvas, body, pose);
    PaintCheeks(canvas, body, pose);
    PaintEyes(canvas, body, pose);
    PaintMouth(canvas, body, pose);
}

}  // namespace gifgen
