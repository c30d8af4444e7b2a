#include "platform/gfx/blit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "platform/gfx/dc_internal.h"

namespace {

// What a transfer does with each destination pixel; the common raster operations get loops of
// their own, every other code goes through the general evaluator.
enum class Operation { Copy, And, Paint, NotCopy, PatternCopy, Keyed, Generic };

Operation OperationFor(uint8_t rop) {
    switch (rop) {
    case Rop3Index(SRCCOPY):
        return Operation::Copy;
    case Rop3Index(SRCAND):
        return Operation::And;
    case Rop3Index(SRCPAINT):
        return Operation::Paint;
    case Rop3Index(NOTSRCCOPY):
        return Operation::NotCopy;
    case Rop3Index(PATCOPY):
        return Operation::PatternCopy;
    default:
        return Operation::Generic;
    }
}

struct TransferRequest {
    DeviceContext* target = nullptr;
    DeviceContext* source = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    uint8_t rop = 0;
    bool keyed = false;
    uint32_t key = 0;  // display value of the key colour
};

// The destination rectangle in device pixels of pixels at scale, computed wide so that no sum
// or product overflows.
TRect DeviceBounds(const DeviceContext& dc, int x, int y, int width, int height, int scale) {
    const int64_t left = (int64_t{x} + dc.state.origin.X) * scale;
    const int64_t top = (int64_t{y} + dc.state.origin.Y) * scale;
    return {ClampToInt(left), ClampToInt(top), ClampToInt(left + int64_t{width} * scale),
            ClampToInt(top + int64_t{height} * scale)};
}

// The source position sampled for destination device pixel i, counted from the destination's
// edge, when size logical pixels at scale take sourceSize ones at sourceScale: stretching
// picks the logical source pixel under the centre of i's logical pixel, and within that one's
// block the device pixel under the same place of its own block. So a picture of scale 1 is
// enlarged into blocks of exactly the picture it is at scale 1, one of the destination's scale
// is copied pixel for pixel where nothing is stretched, and one of a higher scale is read at
// the centres of its blocks.
int64_t SourceOffset(int64_t i, int64_t size, int64_t sourceSize, int scale, int sourceScale) {
    // Every transfer of an animation tick: no division.
    if (size == sourceSize && scale == sourceScale) return i;
    const int64_t logical = i / scale;
    const int64_t within = i % scale;
    // logical < size, and both sizes are ints: the product fits in 64 bits.
    const int64_t sourceLogical =
        size == sourceSize ? logical : (2 * logical + 1) * sourceSize / (2 * size);
    return sourceLogical * sourceScale + (2 * within + 1) * sourceScale / (2 * scale);
}

// Turns rows of source pixels into the values the destination combines them with: pixel
// values of the destination's format, or (for keyed transfers) colours, 0x00RRGGBB.
class SourceReader {
public:
    SourceReader(const PixelView& source, const DcState& sourceState, const PixelView& target,
                 const DcState& targetState, bool toDisplay)
        : sourceFormat_(source.format), target_(target) {
        const uint32_t sourceBackground = PixelFromColor(ColorToRGB(sourceState.bkColor));
        if (source.format == PixelFormat::Monochrome) {
            mode_ = Mode::Lookup;
            if (!toDisplay && target.format == PixelFormat::Monochrome) {
                lookup_[0] = 0;
                lookup_[1] = 1;
            } else {
                const uint32_t colors[2] = {PixelFromColor(ColorToRGB(targetState.textColor)),
                                            PixelFromColor(ColorToRGB(targetState.bkColor))};
                for (int bit = 0; bit < 2; ++bit) {
                    lookup_[bit] = toDisplay ? colors[bit] : NearestValue(target, colors[bit]);
                }
            }
        } else if (IsIndexed(source.format)) {
            mode_ = Mode::Lookup;
            const uint32_t entries = 1u << BitsPerPixel(source.format);
            for (uint32_t index = 0; index < entries; ++index) {
                const uint32_t color = DisplayOfValue(source, index);
                lookup_[index] = toDisplay ? color : Convert(color, sourceBackground);
            }
        } else if (toDisplay || target.format == PixelFormat::Rgb32) {
            mode_ = Mode::Same;
        } else if (target.format == PixelFormat::Monochrome) {
            mode_ = Mode::ToMonochrome;
            background_ = sourceBackground;
        } else {
            mode_ = Mode::ToIndexed;
        }
    }

    void ReadRow(const uint8_t* row, const int* columns, int count, uint32_t* out) const {
        switch (mode_) {
        case Mode::Lookup:
            WithFormat(sourceFormat_, [&](auto format) {
                for (int i = 0; i < count; ++i) {
                    out[i] = lookup_[ReadValueAs<format()>(row, columns[i])];
                }
            });
            break;
        case Mode::Same:
            if (columns[count - 1] - columns[0] == count - 1) {  // unstretched: one run
                const uint8_t* run = row + 4 * columns[0];
                for (int i = 0; i < count; ++i) out[i] = Load32(run + 4 * i) & 0xFFFFFF;
            } else {
                for (int i = 0; i < count; ++i) out[i] = Load32(row + 4 * columns[i]) & 0xFFFFFF;
            }
            break;
        case Mode::ToMonochrome:
            for (int i = 0; i < count; ++i) {
                out[i] = (Load32(row + 4 * columns[i]) & 0xFFFFFF) == background_ ? 1 : 0;
            }
            break;
        case Mode::ToIndexed: {
            // Neighbouring pixels mostly repeat a colour: remember the last one matched.
            uint32_t lastColor = 0;
            uint32_t lastValue = NearestValue(target_, 0);
            for (int i = 0; i < count; ++i) {
                const uint32_t color = Load32(row + 4 * columns[i]) & 0xFFFFFF;
                if (color != lastColor) {
                    lastColor = color;
                    lastValue = NearestValue(target_, color);
                }
                out[i] = lastValue;
            }
            break;
        }
        }
    }

    // The value a source pixel value stands for, in Lookup mode.
    uint32_t LookupValue(uint32_t sourceValue) const { return lookup_[sourceValue]; }
    // The source colour that becomes 1, in ToMonochrome mode.
    uint32_t MonochromeBackground() const { return background_; }

private:
    enum class Mode { Lookup, Same, ToMonochrome, ToIndexed };

    uint32_t Convert(uint32_t color, uint32_t sourceBackground) const {
        switch (target_.format) {
        case PixelFormat::Monochrome:
            return color == sourceBackground ? 1 : 0;
        case PixelFormat::Rgb32:
            return color;
        default:
            return NearestValue(target_, color);
        }
    }

    PixelFormat sourceFormat_;
    const PixelView& target_;
    Mode mode_ = Mode::Same;
    uint32_t background_ = 0;
    std::array<uint32_t, 256> lookup_{};
};

// Destination rows of the display format and of the packed formats, behind one interface so
// that the combining loops below are written once.
struct DisplayRow {
    uint8_t* row;
    uint32_t Load(int x) const { return Load32(row + 4 * x) & 0xFFFFFF; }
    void Store(int x, uint32_t value) const { Store32(row + 4 * x, value & 0xFFFFFF); }
    uint32_t FromDisplay(uint32_t color) const { return color; }
};

template <PixelFormat Format>
struct PackedRow {
    static constexpr uint32_t kMask = (1u << (Format == PixelFormat::Indexed8   ? 8
                                              : Format == PixelFormat::Indexed4 ? 4
                                                                                : 1)) -
                                      1;
    uint8_t* row;
    const PixelView& view;
    uint32_t Load(int x) const { return ReadValueAs<Format>(row, x); }
    void Store(int x, uint32_t value) const { WriteValueAs<Format>(row, x, value & kMask); }
    uint32_t FromDisplay(uint32_t color) const { return NearestValue(view, color); }
};

template <typename Row>
void CombineRow(Operation operation, uint8_t rop, const Row& row, int left, int count,
                const uint32_t* source, uint32_t pattern, uint32_t key) {
    switch (operation) {
    case Operation::Copy:
        for (int i = 0; i < count; ++i) row.Store(left + i, source[i]);
        break;
    case Operation::And:
        for (int i = 0; i < count; ++i) row.Store(left + i, row.Load(left + i) & source[i]);
        break;
    case Operation::Paint:
        for (int i = 0; i < count; ++i) row.Store(left + i, row.Load(left + i) | source[i]);
        break;
    case Operation::NotCopy:
        for (int i = 0; i < count; ++i) row.Store(left + i, ~source[i]);
        break;
    case Operation::PatternCopy:
        for (int i = 0; i < count; ++i) row.Store(left + i, pattern);
        break;
    case Operation::Keyed:
        for (int i = 0; i < count; ++i) {
            if (source[i] != key) row.Store(left + i, row.FromDisplay(source[i]));
        }
        break;
    case Operation::Generic:
        for (int i = 0; i < count; ++i) {
            row.Store(left + i, EvaluateRop3(rop, pattern, source[i], row.Load(left + i)));
        }
        break;
    }
}

// The combining step of the operations that have a loop of their own, with the operation known
// at compile time so that the loops below are made once for each.
template <Operation Op>
uint32_t Combine(uint32_t destination, uint32_t source) {
    if constexpr (Op == Operation::Copy) return source;
    if constexpr (Op == Operation::And) return destination & source;
    if constexpr (Op == Operation::Paint) return destination | source;
    if constexpr (Op == Operation::NotCopy) return ~source;
}

// The bits of a monochrome row's byte that lie in the columns [left, right).
uint8_t ByteMask(int byte, int left, int right) {
    const int first = std::max(left - 8 * byte, 0);
    const int end = std::min(right - 8 * byte, 8);
    return static_cast<uint8_t>((0xFFu >> first) & (0xFFu << (8 - end)));
}

// One row of an unstretched transfer onto a monochrome row, a byte (eight pixels) at a time.
// sourceByte(byte, mask) gives the source bits lined up with destination byte `byte`; only
// its bits in mask count.
template <Operation Op, typename SourceByte>
void CombineMonochromeRow(uint8_t* row, int left, int right, SourceByte sourceByte) {
    const int firstByte = left >> 3, lastByte = (right - 1) >> 3;
    for (int byte = firstByte; byte <= lastByte; ++byte) {
        // Only the row's ends can be partial bytes.
        const uint8_t mask =
            byte == firstByte || byte == lastByte ? ByteMask(byte, left, right) : uint8_t{0xFF};
        const uint32_t combined = Combine<Op>(row[byte], sourceByte(byte, mask));
        row[byte] = static_cast<uint8_t>((row[byte] & ~mask) | (combined & mask));
    }
}

// Display pixels combined with display pixels.
template <Operation Op>
void CombineDisplayRow(uint8_t* out, const uint8_t* in, int count) {
    for (int i = 0; i < count; ++i) {
        Store32(out + 4 * i, Combine<Op>(Load32(out + 4 * i), Load32(in + 4 * i)) & 0xFFFFFF);
    }
}

// Display pixels combined with 8-bit indexed pixels through the reader's table.
template <Operation Op>
void CombineIndexedDisplayRow(uint8_t* out, const uint8_t* in, int count,
                              const SourceReader& reader) {
    for (int i = 0; i < count; ++i) {
        const uint32_t value = reader.LookupValue(in[i]);
        Store32(out + 4 * i, Combine<Op>(Load32(out + 4 * i), value) & 0xFFFFFF);
    }
}

// For each value of a mask byte, its eight bits from the highest down as all-ones or zero words.
constexpr std::array<std::array<uint32_t, 8>, 256> kMaskByteWords = [] {
    std::array<std::array<uint32_t, 8>, 256> words{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit)
            words[byte][bit] = (byte >> (7 - bit) & 1) ? ~0u : 0u;
    }
    return words;
}();

// Display pixels combined with a mask row from column `first`: zero bits stand for `zero`, ones
// for `one`. Whole mask bytes go eight pixels at a time through a table, which the compiler
// turns into vector operations.
template <Operation Op>
void CombineMaskDisplayRow(uint8_t* out, const uint8_t* mask, int first, int count, uint32_t zero,
                           uint32_t one) {
    const uint32_t flip = zero ^ one;
    // ones: all-ones for a set mask bit, zero for a clear one.
    const auto combined = [&](uint32_t pixel, uint32_t ones) {
        return Combine<Op>(pixel, zero ^ (flip & ones)) & 0xFFFFFF;
    };
    int i = 0;
    if ((first & 7) == 0) {
        const uint8_t* bytes = mask + (first >> 3);
        for (; i + 8 <= count; i += 8) {
            // Copies in and out, so the compiler knows the table and the row do not overlap.
            std::array<uint32_t, 8> ones = kMaskByteWords[bytes[i >> 3]];
            uint32_t pixels[8];
            std::memcpy(pixels, out + 4 * i, sizeof pixels);
            for (int bit = 0; bit < 8; ++bit) pixels[bit] = combined(pixels[bit], ones[bit]);
            std::memcpy(out + 4 * i, pixels, sizeof pixels);
        }
    }
    for (; i < count; ++i) {
        const uint32_t ones = 0u - ReadValueAs<PixelFormat::Monochrome>(mask, first + i);
        Store32(out + 4 * i, combined(Load32(out + 4 * i), ones));
    }
}

// Source bits for a monochrome destination byte, from a display row: 1 where the colour is the
// background. Reads only the pixels under the mask.
struct ColourBits {
    const uint8_t* row;
    int shift;  // source column minus destination column
    uint32_t background;
    uint32_t operator()(int byte, uint8_t mask) const {
        const int first = 8 * byte + shift;
        uint32_t bits = 0;
        if (mask == 0xFF) return WholeByte(row + 4 * first);
        for (int bit = 0; bit < 8; ++bit) {
            if (mask & (0x80u >> bit)) bits |= Marks(first + bit) >> bit;
        }
        return bits;
    }
    uint32_t Marks(int column) const {
        return (Load32(row + 4 * column) & 0xFFFFFF) == background ? 0x80u : 0u;
    }
    // Eight pixels compared four at a time, each match giving its bit.
    uint32_t WholeByte(const uint8_t* pixels) const {
        using Lanes = uint32_t __attribute__((vector_size(16)));
        Lanes left, right;
        std::memcpy(&left, pixels, sizeof left);
        std::memcpy(&right, pixels + sizeof left, sizeof right);
        const Lanes colour = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
        const Lanes matches =
            ((Lanes)((left & colour) == background) & Lanes{0x80, 0x40, 0x20, 0x10}) |
            ((Lanes)((right & colour) == background) & Lanes{8, 4, 2, 1});
        return matches[0] | matches[1] | matches[2] | matches[3];
    }
};

// ... from a mask row whose bytes line up with the destination's.
struct AlignedBits {
    const uint8_t* row;
    int byteShift;
    uint32_t operator()(int byte, uint8_t) const { return row[byte + byteShift]; }
};

// ... from a mask row on other bit boundaries, bit by bit under the mask.
struct ShiftedBits {
    const uint8_t* row;
    int shift;
    uint32_t operator()(int byte, uint8_t mask) const {
        uint32_t bits = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (!(mask & (0x80u >> bit))) continue;
            bits |= ReadValueAs<PixelFormat::Monochrome>(row, 8 * byte + bit + shift) << (7 - bit);
        }
        return bits;
    }
};

// The rows of an unstretched transfer, as the colour-keyed drawing of every animation frame
// makes them: display pixels and 1-bit masks in any direction, and 8-bit indexed pixels onto
// the display format, read as whole bytes and words instead of pixel by pixel through the
// general reader. The result is the general loop's, pixel for pixel. Returns false, having
// written nothing, for the combinations that loop handles alone.
template <typename SourceRow>
bool CombineUnstretchedRows(Operation operation, const SourceReader& reader,
                            PixelFormat sourceFormat, const PixelView& target, const TRect& area,
                            int sourceLeft, SourceRow sourceRow) {
    using F = PixelFormat;
    const bool toDisplay = target.format == F::Rgb32;
    if (!toDisplay && target.format != F::Monochrome) return false;
    if (sourceFormat != F::Rgb32 && sourceFormat != F::Monochrome &&
        !(sourceFormat == F::Indexed8 && toDisplay)) {
        return false;
    }
    const int count = area.Width();
    // Source column of destination column x is x + shift.
    const int shift = sourceLeft - area.Left;

    auto rows = [&]<Operation Op>() {
        for (int y = area.Top; y < area.Bottom; ++y) {
            const uint8_t* source = sourceRow(y);
            uint8_t* destination = target.Row(y);
            if (toDisplay) {
                uint8_t* out = destination + 4 * area.Left;
                switch (sourceFormat) {
                case F::Rgb32:
                    CombineDisplayRow<Op>(out, source + 4 * sourceLeft, count);
                    break;
                case F::Indexed8:
                    CombineIndexedDisplayRow<Op>(out, source + sourceLeft, count, reader);
                    break;
                default:
                    CombineMaskDisplayRow<Op>(out, source, sourceLeft, count, reader.LookupValue(0),
                                              reader.LookupValue(1));
                    break;
                }
            } else if (sourceFormat == F::Rgb32) {
                CombineMonochromeRow<Op>(destination, area.Left, area.Right,
                                         ColourBits{source, shift, reader.MonochromeBackground()});
            } else if (shift % 8 == 0) {
                CombineMonochromeRow<Op>(destination, area.Left, area.Right,
                                         AlignedBits{source, shift / 8});
            } else {
                CombineMonochromeRow<Op>(destination, area.Left, area.Right,
                                         ShiftedBits{source, shift});
            }
        }
    };
    switch (operation) {
    case Operation::Copy:
        rows.template operator()<Operation::Copy>();
        return true;
    case Operation::And:
        rows.template operator()<Operation::And>();
        return true;
    case Operation::Paint:
        rows.template operator()<Operation::Paint>();
        return true;
    case Operation::NotCopy:
        rows.template operator()<Operation::NotCopy>();
        return true;
    case Operation::PatternCopy:
    case Operation::Keyed:
    case Operation::Generic:
        return false;
    }
    return false;
}

bool RunTransfer(const TransferRequest& request) {
    DeviceContext* const target = request.target;
    if (target == nullptr) return false;
    const bool usesSource = request.keyed || RopUsesSource(request.rop);
    if (usesSource && request.source == nullptr) return false;
    // Mirroring is not supported.
    if (request.width < 0 || request.height < 0) return false;
    if (usesSource && (request.sourceWidth < 0 || request.sourceHeight < 0)) return false;
    if (request.width == 0 || request.height == 0) return true;
    if (usesSource && (request.sourceWidth == 0 || request.sourceHeight == 0)) return true;

    SurfaceAccess access(*target, usesSource ? request.source : nullptr);
    const PixelView& view = access.Target();

    // Move by the origin and to device pixels, intersect with the clip and the surface.
    const TRect destination =
        DeviceBounds(*target, request.x, request.y, request.width, request.height, view.scale);
    TRect area;
    if (!IntersectRect(area, destination, target->DrawableArea(view))) return true;

    // Device pixels of the source for each destination device pixel (SourceOffset): monotonic,
    // so the destination pixels whose source pixel lies on the source surface form one run of
    // columns and one of rows; only those are kept. The destination's edges are taken unclamped,
    // so that its logical pixels are found where the surface's blocks are.
    const PixelView& sourceView = access.Source();
    const int64_t destinationLeft = (int64_t{request.x} + target->state.origin.X) * view.scale;
    const int64_t destinationTop = (int64_t{request.y} + target->state.origin.Y) * view.scale;
    std::vector<int> columns;
    int64_t sourceLeft = 0;
    int64_t sourceTop = 0;
    auto sourceColumn = [&](int x) {
        return sourceLeft + SourceOffset(x - destinationLeft, request.width, request.sourceWidth,
                                         view.scale, sourceView.scale);
    };
    auto sourceRowOf = [&](int y) {
        return sourceTop + SourceOffset(y - destinationTop, request.height, request.sourceHeight,
                                        view.scale, sourceView.scale);
    };
    if (usesSource) {
        sourceLeft = (int64_t{request.sourceX} + request.source->state.origin.X) * sourceView.scale;
        sourceTop = (int64_t{request.sourceY} + request.source->state.origin.Y) * sourceView.scale;
        while (area.Left < area.Right && sourceColumn(area.Left) < 0) ++area.Left;
        while (area.Right > area.Left && sourceColumn(area.Right - 1) >= sourceView.width) {
            --area.Right;
        }
        while (area.Top < area.Bottom && sourceRowOf(area.Top) < 0) ++area.Top;
        while (area.Bottom > area.Top && sourceRowOf(area.Bottom - 1) >= sourceView.height) {
            --area.Bottom;
        }
        if (area.IsEmpty()) return true;
        columns.resize(static_cast<size_t>(area.Width()));
        for (int x = area.Left; x < area.Right; ++x) {
            columns[x - area.Left] = static_cast<int>(sourceColumn(x));
        }
    }

    // Reading from the pixels being written: work from a copy of the source rows involved.
    std::vector<uint8_t> snapshot;
    int snapshotTop = 0;
    if (usesSource && access.SamePixels()) {
        snapshotTop = static_cast<int>(sourceRowOf(area.Top));
        const int snapshotBottom = static_cast<int>(sourceRowOf(area.Bottom - 1)) + 1;
        snapshot.assign(sourceView.Row(snapshotTop), sourceView.Row(snapshotBottom));
    }
    auto sourceRow = [&](int y) -> const uint8_t* {
        const int row = static_cast<int>(sourceRowOf(y));
        if (snapshot.empty()) return sourceView.Row(row);
        return snapshot.data() + (row - snapshotTop) * sourceView.stride;
    };

    const uint32_t pattern =
        NearestValue(view, PixelFromColor(ColorToRGB(target->state.brushColor)));
    const Operation operation = request.keyed ? Operation::Keyed : OperationFor(request.rop);
    std::optional<SourceReader> reader;
    if (usesSource) {
        reader.emplace(sourceView, request.source->state, view, target->state, request.keyed);
    }
    if (reader && request.width == request.sourceWidth && view.scale == sourceView.scale &&
        CombineUnstretchedRows(operation, *reader, sourceView.format, view, area, columns[0],
                               sourceRow)) {
        target->Touch(area, view);
        return true;
    }

    const int count = area.Width();
    std::vector<uint32_t> values(static_cast<size_t>(count));

    // An operation that does not read the destination makes the same row from the same source
    // row: an enlarged picture's rows are made once for each of its own and copied down.
    const bool rowsRepeat = view.format == PixelFormat::Rgb32 && operation != Operation::Keyed &&
                            !RopUsesDestination(request.rop);
    // Walk the rows: fetch the source row, then combine it with the destination row.
    for (int y = area.Top; y < area.Bottom; ++y) {
        if (rowsRepeat && y > area.Top && (!reader || sourceRowOf(y) == sourceRowOf(y - 1))) {
            std::memcpy(view.Row(y) + 4 * area.Left, view.Row(y - 1) + 4 * area.Left,
                        static_cast<size_t>(count) * 4);
            continue;
        }
        if (reader) reader->ReadRow(sourceRow(y), columns.data(), count, values.data());
        WithFormat(view.format, [&](auto format) {
            if constexpr (format() == PixelFormat::Rgb32) {
                CombineRow(operation, request.rop, DisplayRow{view.Row(y)}, area.Left, count,
                           values.data(), pattern, request.key);
            } else {
                CombineRow(operation, request.rop, PackedRow<format()>{view.Row(y), view},
                           area.Left, count, values.data(), pattern, request.key);
            }
        });
    }
    target->Touch(area, view);
    return true;
}

}  // namespace

bool BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, uint32_t rop) {
    return RunTransfer({dst, src, x, y, width, height, sx, sy, width, height, Rop3Index(rop)});
}

bool StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy,
                int sourceWidth, int sourceHeight, uint32_t rop) {
    return RunTransfer(
        {dst, src, x, y, width, height, sx, sy, sourceWidth, sourceHeight, Rop3Index(rop)});
}

bool PatBlt(HDC dst, int x, int y, int width, int height, uint32_t rop) {
    if (RopUsesSource(Rop3Index(rop))) return false;
    return RunTransfer({dst, nullptr, x, y, width, height, 0, 0, 0, 0, Rop3Index(rop)});
}

bool TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy,
                    int sourceWidth, int sourceHeight, TColor key) {
    TransferRequest request{
        dst, src, x, y, width, height, sx, sy, sourceWidth, sourceHeight, Rop3Index(SRCCOPY)};
    request.keyed = true;
    request.key = PixelFromColor(ColorToRGB(key));
    return RunTransfer(request);
}
