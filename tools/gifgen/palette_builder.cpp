/*
 * Reduces a film's pictures to one shared table and then maps colours onto it. BuildPalette counts
 * the colours other than the background, splits them by median cut, and puts the background in
 * front of the box means. Refinement, removal of duplicates and a sort then follow, all leaving
 * entry 0 where it is. Sorting comes last because the earlier steps move or append entries.
 * PaletteMapper searches the finished table with the same distance that the refinement uses, and
 * remembers each answer.
 */
#include "gifgen/palette_builder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace gifgen {
namespace {

constexpr int kRefinementRounds = 8;

// Packs the channels into 24 bits, red highest, so each colour has its own key: {1, 2, 3} gives
// 0x010203. It serves as identity in the sets and maps and as tie-breaker in the sorts.
uint32_t Key(Rgb colour) {
    return (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b;
}

int Channel(Rgb colour, int channel) {
    return channel == 0 ? colour.r : channel == 1 ? colour.g : colour.b;
}

// Squared difference weighted roughly by how strongly the eye sees each channel.
int64_t Difference(Rgb a, Rgb b) {
    const int64_t dr = a.r - b.r;
    const int64_t dg = a.g - b.g;
    const int64_t db = a.b - b.b;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

// The strict comparison keeps the lowest index on a tie, so the background at entry 0 wins any tie
// it is part of.
size_t NearestIndex(const std::vector<Rgb>& palette, Rgb colour) {
    size_t best = 0;
    int64_t bestDifference = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < palette.size(); ++i) {
        const int64_t difference = Difference(palette[i], colour);
        if (difference < bestDifference) {
            best = i;
            bestDifference = difference;
        }
    }
    return best;
}

struct WeightedColour {
    Rgb colour;
    uint64_t count;
};

// Colours with their pixel counts, in a fixed order so the result never depends on hashing.
std::vector<WeightedColour> CountColours(std::span<const std::vector<Rgb>> pictures,
                                         Rgb background) {
    // An ordered map yields the colours by ascending key, whatever order the pixels came in.
    std::map<uint32_t, WeightedColour> counts;
    for (const std::vector<Rgb>& picture : pictures)
        for (const Rgb& colour : picture) {
            // The background has its own fixed entry, so its pixels must not pull boxes or means
            // towards it.
            if (colour == background) continue;
            // try_emplace leaves an existing entry alone, so the increment below serves new and
            // repeated colours alike.
            auto [it, added] = counts.try_emplace(Key(colour), WeightedColour{colour, 0});
            ++it->second.count;
        }
    std::vector<WeightedColour> colours;
    colours.reserve(counts.size());
    for (const auto& entry : counts) colours.push_back(entry.second);
    return colours;
}

class Accumulator {
public:
    void Add(const WeightedColour& weighted) {
        for (int c = 0; c < 3; ++c)
            sums_[c] += static_cast<uint64_t>(Channel(weighted.colour, c)) * weighted.count;
        count_ += weighted.count;
    }
    uint64_t Count() const { return count_; }
    Rgb Mean() const {
        // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
        // The count must not be zero, so callers ask only for means of non-empty groups.
        auto mean = [&](int c) { return static_cast<uint8_t>((sums_[c] + count_ / 2) / count_); };
        return {mean(0), mean(1), mean(2)};
    }

private:
    std::array<uint64_t, 3> sums_{};
    uint64_t count_ = 0;
};

// Splits the colours into at most `boxCount` boxes, always cutting the box with the most pixels
// times the widest spread at its weighted median, and returns each box's mean colour.
std::vector<Rgb> MedianCut(std::vector<WeightedColour> colours, size_t boxCount) {
    // A half-open range of `colours`. The boxes always partition the vector and none is empty;
    // sorting inside one box leaves the others' ranges valid.
    struct Box {
        size_t begin;
        size_t end;
    };
    // Returns the largest channel range in the box and reports its channel; on equal ranges the
    // earlier of red, green and blue wins. Starting at -1 makes sure a channel is set.
    auto widest = [&](const Box& box, int& channel) {
        int bestRange = -1;
        for (int c = 0; c < 3; ++c) {
            int low = 255;
            int high = 0;
            for (size_t i = box.begin; i < box.end; ++i) {
                low = std::min(low, Channel(colours[i].colour, c));
                high = std::max(high, Channel(colours[i].colour, c));
            }
            if (high - low > bestRange) {
                bestRange = high - low;
                channel = c;
            }
        }
        return bestRange;
    };
    auto pixels = [&](const Box& box) {
        uint64_t count = 0;
        for (size_t i = box.begin; i < box.end; ++i) count += colours[i].count;
        return count;
    };

    std::vector<Box> boxes;
    if (!colours.empty()) boxes.push_back({0, colours.size()});
    while (boxes.size() < boxCount) {
        // An index of boxes.size() means that no box that can be split has been found yet.
        size_t chosen = boxes.size();
        uint64_t bestScore = 0;
        int chosenChannel = 0;
        for (size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].end - boxes[b].begin < 2) continue;
            int channel = 0;
            const uint64_t score =
                pixels(boxes[b]) * static_cast<uint64_t>(widest(boxes[b], channel));
            if (chosen == boxes.size() || score > bestScore) {
                chosen = b;
                bestScore = score;
                chosenChannel = channel;
            }
        }
        if (chosen == boxes.size()) break;  // every box holds a single colour

        // Copied, because the slot is overwritten below before the second half is appended.
        const Box box = boxes[chosen];
        std::sort(colours.begin() + static_cast<std::ptrdiff_t>(box.begin),
                  colours.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [chosenChannel](const WeightedColour& a, const WeightedColour& b) {
                      const int ca = Channel(a.colour, chosenChannel);
                      const int cb = Channel(b.colour, chosenChannel);
                      // The colours are distinct, so the key makes this a total order and the cut
                      // does not depend on how std::sort treats equal elements.
                      return ca != cb ? ca < cb : Key(a.colour) < Key(b.colour);
                  });
        // The cut falls after the colour that brings the running count to half. Counts 5, 1, 1, 1
        // have half 4, so the first colour stands alone. With 1, 1, 1, 5 the loop ends before the
        // last colour, which keeps the right-hand box non-empty.
        const uint64_t half = pixels(box) / 2;
        uint64_t seen = 0;
        size_t cut = box.begin + 1;
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            seen += colours[i].count;
            cut = i + 1;
            if (seen >= half) break;
        }
        boxes[chosen] = {box.begin, cut};
        boxes.push_back({cut, box.end});
    }

    std::vector<Rgb> means;
    for (const Box& box : boxes) {
        Accumulator accumulator;
        for (size_t i = box.begin; i < box.end; ++i) accumulator.Add(colours[i]);
        means.push_back(accumulator.Mean());
    }
    return means;
}

// Lloyd's rounds with entry 0 (the background) held in place.
void Refine(std::vector<Rgb>& palette, const std::vector<WeightedColour>& colours) {
    for (int round = 0; round < kRefinementRounds; ++round) {
        // All colours are assigned against the unchanged palette before any entry moves. Those
        // nearest the background collect in cluster 0, which is never read, so they do not drag
        // other entries towards it. An entry that attracts no colour keeps its value, which also
        // avoids a mean over zero pixels.
        std::vector<Accumulator> clusters(palette.size());
        for (const WeightedColour& weighted : colours)
            clusters[NearestIndex(palette, weighted.colour)].Add(weighted);
        for (size_t i = 1; i < palette.size(); ++i)
            if (clusters[i].Count() > 0) palette[i] = clusters[i].Mean();
    }
}

// The nearest colour to `colour`, stepping one channel at a time, that is not in `used`.
Rgb NearestFree(Rgb colour, const std::unordered_set<uint32_t>& used) {
    // Tries red, green, then blue at each distance, upwards before downwards, and skips values
    // outside a byte. If {255, 0, 0} is taken, red 256 is skipped and {254, 0, 0} is tried next.
    for (int distance = 1; distance <= 255; ++distance)
        for (int channel = 0; channel < 3; ++channel)
            for (int sign : {1, -1}) {
                const int value = Channel(colour, channel) + sign * distance;
                if (value < 0 || value > 255) continue;
                Rgb moved = colour;
                (channel == 0   ? moved.r
                 : channel == 1 ? moved.g
                                : moved.b) = static_cast<uint8_t>(value);
                if (!used.contains(Key(moved))) return moved;
            }
    throw std::logic_error("no free colour");  // unreachable: a palette has at most 256 entries
}

// Moves entries that coincide with an earlier one to the nearest free colour, and fills the
// table up to `size` with free greys.
void MakeDistinct(std::vector<Rgb>& palette, size_t size) {
    std::unordered_set<uint32_t> used;
    // The background comes first, when `used` is still empty, so it never moves. Moved colours are
    // recorded too, so a later entry cannot land on them.
    for (Rgb& colour : palette) {
        if (used.contains(Key(colour))) colour = NearestFree(colour, used);
        used.insert(Key(colour));
    }
    for (int grey = 254; palette.size() < size && grey >= 0; --grey) {
        const Rgb colour{static_cast<uint8_t>(grey), static_cast<uint8_t>(grey),
                         static_cast<uint8_t>(grey)};
        if (used.insert(Key(colour)).second) palette.push_back(colour);
    }
}

// Brightness scaled by 1000 to stay in integers; white gives 255000.
int Luminance(Rgb colour) { return 299 * colour.r + 587 * colour.g + 114 * colour.b; }

}  // namespace

std::vector<Rgb> BuildPalette(std::span<const std::vector<Rgb>> pictures, Rgb background,
                              int size) {
    // At most 256 entries, so that every index fits the uint8_t that PaletteMapper returns.
    if (size < 2 || size > 256) throw std::invalid_argument("palette size must be 2 to 256");
    const std::vector<WeightedColour> colours = CountColours(pictures, background);

    std::vector<Rgb> palette{background};
    for (const Rgb& colour : MedianCut(colours, static_cast<size_t>(size - 1)))
        palette.push_back(colour);
    Refine(palette, colours);
    MakeDistinct(palette, static_cast<size_t>(size));

    // Starts at the second entry to keep the background at index 0; the key settles equal
    // brightness.
    std::sort(palette.begin() + 1, palette.end(), [](const Rgb& a, const Rgb& b) {
        return Luminance(a) != Luminance(b) ? Luminance(a) < Luminance(b) : Key(a) < Key(b);
    });
    return palette;
}

PaletteMapper::PaletteMapper(std::vector<Rgb> palette) : palette_(std::move(palette)) {}

uint8_t PaletteMapper::IndexOf(Rgb colour) {
    // One lookup both finds and reserves the entry; the placeholder 0 is replaced at once when the
    // colour is new, so each distinct colour is searched for only once.
    const auto [it, added] = known_.try_emplace(Key(colour), uint8_t{0});
    if (added) it->second = static_cast<uint8_t>(NearestIndex(palette_, colour));
    return it->second;
}

}  // namespace gifgen
