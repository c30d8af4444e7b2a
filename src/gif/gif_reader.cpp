// Reading GIF streams, embedded image data and the clipboard's GIF data into a TGIFImage. The
// whole input is parsed from memory: in place when the stream holds it in memory already, else
// from one copy; frames keep their image data LZW-coded, and only frame 0 is decoded, as a check
// that the data can be shown.

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "gif/gif_clipboard_format.h"
#include "gif/gif_extension.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "platform/base/exceptions.h"
#include "platform/gfx/bitmap.h"

namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;

constexpr uint8_t kLabelGraphicControl = 0xF9;
constexpr uint8_t kLabelComment = 0xFE;
constexpr uint8_t kLabelPlainText = 0x01;
constexpr uint8_t kLabelApplication = 0xFF;

constexpr uint16_t kMaxLoopCount = 30000;

[[noreturn]] void ThrowReaderError(const char* text) { throw EInvalidGraphicOperation(text); }

// A number stored least significant byte first in the sizeof(T) bytes at bytes: the order of
// every number in a GIF stream and of the embedded data's length.
template <typename T>
T LittleEndian(const uint8_t* bytes) {
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value | T{bytes[i]} << (8 * i));
    return value;
}

// The extension label in two upper-case hexadecimal digits, as the message shows it.
std::string UnknownExtensionMessage(uint8_t label) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = gif_messages::kUnknownExtension.Text;
    const std::string hex{kDigits[label >> 4], kDigits[label & 15]};
    return text.replace(text.find("%.2x"), 4, hex);
}

// The GIF stream's bytes in memory and what the header told about the global table.
struct GifSource {
    TGIFImage& image;
    TReadOnlyMemoryStream& data;
    uint8_t screenFlags = 0;
    uint8_t backgroundIndex = 0;

    bool Ended() const { return data.Position() >= data.Size(); }
    // Reads up to count bytes; bytes the data does not reach keep their value.
    size_t ReadAtMost(void* buffer, size_t count) { return data.Read(buffer, count); }
    // One byte, 0 when the data has ended.
    uint8_t ByteOrZero() {
        uint8_t value = 0;
        data.ReadByte(value);
        return value;
    }
};

// Folds ASCII letters only: the toolkit sets the user's locale, and in some (Turkish, with its
// dotless i) the C library's folding would refuse a lower-case "gif89a".
uint8_t AsciiLower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

bool EqualIgnoringCase(const uint8_t* bytes, size_t count, const char* text) {
    if (std::strlen(text) != count) return false;
    for (size_t i = 0; i < count; ++i)
        if (AsciiLower(bytes[i]) != AsciiLower(static_cast<uint8_t>(text[i]))) return false;
    return true;
}

void ReadSignature(GifSource& in) {
    in.image.SetVersionTag(GifVersionNone);
    uint8_t signature[3];
    if (in.ReadAtMost(signature, 3) != 3 || !EqualIgnoringCase(signature, 3, "GIF"))
        ThrowReaderError(gif_messages::kUnknownVersion.Text);
    uint8_t version[3];
    if (in.ReadAtMost(version, 3) != 3) ThrowReaderError(gif_messages::kUnknownVersion.Text);
    static constexpr const char* kVersions[] = {"", "87a", "89a"};
    for (int i = 0; i < 3; ++i) {
        if (EqualIgnoringCase(version, 3, kVersions[i])) {
            in.image.SetVersionTag(static_cast<GifVersion>(i));
            return;
        }
    }
    ThrowReaderError(gif_messages::kUnknownVersion.Text);
}

void ReadScreenDescriptor(GifSource& in) {
    uint8_t descriptor[7] = {};
    in.ReadAtMost(descriptor, sizeof descriptor);
    in.image.SetCanvasWidth(LittleEndian<uint16_t>(descriptor));
    in.image.SetCanvasHeight(LittleEndian<uint16_t>(descriptor + 2));
    in.screenFlags = descriptor[4];
    in.backgroundIndex = descriptor[5];
    TGIFData& header = *in.image.SharedHeader();
    header.PixelAspect = descriptor[6];
    header.ColorDepth = static_cast<uint8_t>((in.screenFlags & 7) + 1);
    header.ColorResolution = static_cast<uint8_t>(((in.screenFlags >> 4) & 7) + 1);
}

// An entry is the file's three bytes, red, green and blue: a table is read straight into place.
static_assert(sizeof(GifPalette::Entry) == 3);

// Reads count colour table entries; whatever the data does not reach stays 0.
void ReadPaletteEntries(GifSource& in, GifPalette& palette, int count, bool exact) {
    uint8_t* const rgb = &palette.Entries[0].Red;
    const size_t bytes = 3 * static_cast<size_t>(count);
    const size_t read = exact ? (in.data.ReadBuffer(rgb, bytes), bytes) : in.ReadAtMost(rgb, bytes);
    std::memset(rgb + read, 0, bytes - read);
    palette.EntryCount = count;
}

void ReadGlobalPalette(GifSource& in) {
    if ((in.screenFlags & 0x80) == 0) return;
    GifPalette& global = in.image.SharedHeader()->GlobalPalette;
    ReadPaletteEntries(in, global, 1 << in.image.SharedHeader()->ColorDepth, false);
    if (in.backgroundIndex < global.EntryCount)
        in.image.SetBackdropColor(PaletteEntryColor(global.Entries[in.backgroundIndex]));
}

uint8_t SkipZeroBytes(GifSource& in) {
    uint8_t b = 0;
    while (!in.Ended() && b == 0) b = in.ByteOrZero();
    return b;
}

// The byte that starts the next block, or the trailer when the data has ended.
uint8_t NextBlockByte(GifSource& in) { return in.Ended() ? kTrailer : SkipZeroBytes(in); }

std::unique_ptr<TStringList> ReadSubBlockList(GifSource& in) {
    auto list = std::make_unique<TStringList>();
    for (;;) {
        const uint8_t length = in.ByteOrZero();
        if (length > 0) {
            // A sub-block cut short by the end of the data keeps the bytes that are there.
            std::string block(length, '\0');
            block.resize(in.ReadAtMost(block.data(), length));
            list->push_back(std::move(block));
        }
        if (length == 0 || in.Ended()) return list;
    }
}

std::unique_ptr<TExtension> ReadExtensionBlock(GifSource& in) {
    auto extension = std::make_unique<TExtension>();
    const uint8_t label = in.ByteOrZero();
    switch (label) {
    case kLabelGraphicControl:
        extension->Kind = ExtGraphicControl;
        in.ReadAtMost(extension->BlockHeader.data(), 6);
        break;
    case kLabelComment:
        extension->Kind = ExtComment;
        extension->SubBlocks = ReadSubBlockList(in);
        break;
    case kLabelPlainText:
        extension->Kind = ExtPlainText;
        in.ReadAtMost(extension->BlockHeader.data(), 13);
        extension->SubBlocks = ReadSubBlockList(in);
        break;
    case kLabelApplication:
        extension->Kind = ExtApplication;
        in.ReadAtMost(extension->BlockHeader.data(), 12);
        extension->SubBlocks = ReadSubBlockList(in);
        break;
    default:
        throw EInvalidGraphicOperation(UnknownExtensionMessage(label));
    }
    return extension;
}

// Reads the extensions that start at c; returns the graphic control and comment extensions
// (null when there are none) and leaves c on the byte after the run.
TOptionalExtensionList ReadExtensionRun(GifSource& in, uint8_t& c) {
    TOptionalExtensionList list;
    while (c == kExtensionIntroducer) {
        std::unique_ptr<TExtension> extension = ReadExtensionBlock(in);
        // A plain text block is drawn between frames: the settings read before it were its own.
        if (extension->Kind == ExtPlainText) DropExtensionList(list);
        if (extension->Kind == ExtPlainText || extension->Kind == ExtApplication) {
            if (IsLoopBlock(*extension)) {
                const std::string& first = extension->SubBlocks->front();
                const uint16_t count =
                    LittleEndian<uint16_t>(reinterpret_cast<const uint8_t*>(first.data()) + 1);
                in.image.SetIsLooping(true);
                in.image.SetLoopCount(std::min(count, kMaxLoopCount));
            }
        } else {
            if (!list) list.emplace();
            list->push_back(std::move(extension));
        }
        c = NextBlockByte(in);
    }
    if (list && list->empty()) list.reset();
    return list;
}

struct ImageDescriptor {
    uint16_t left = 0, top = 0, width = 0, height = 0;
    uint8_t flags = 0;
};

// Reads the image descriptor, the local table and the image data into the frame's encoded data.
ImageDescriptor ReadImageDescriptorAndData(GifSource& in, TGIFFrame& frame) {
    frame.SetDataCorrupted(false);
    uint8_t bytes[9];
    in.data.ReadBuffer(bytes, sizeof bytes);
    ImageDescriptor descriptor{LittleEndian<uint16_t>(bytes), LittleEndian<uint16_t>(bytes + 2),
                               LittleEndian<uint16_t>(bytes + 4), LittleEndian<uint16_t>(bytes + 6),
                               bytes[8]};
    TGIFItem& item = *frame.SharedItem();
    frame.SetIsInterlaced((descriptor.flags & 0x40) != 0);
    if (descriptor.flags & 0x80) {
        item.ColorDepth = static_cast<uint8_t>((descriptor.flags & 7) + 1);
        frame.SetHasLocalPalette(true);
        ReadPaletteEntries(in, item.FramePalette, 1 << item.ColorDepth, true);
    } else {
        // The frame's table is fresh, and the global one holds zeros past its entries too: the
        // entries alone make the copy (the whole record is a slow string copy of 772 bytes).
        frame.SetHasLocalPalette(false);
        const GifPalette& global = in.image.SharedHeader()->GlobalPalette;
        item.FramePalette.EntryCount = global.EntryCount;
        std::copy_n(global.Entries.begin(), global.EntryCount, item.FramePalette.Entries.begin());
    }
    uint8_t codeSize = 0;
    in.data.ReadBuffer(&codeSize, 1);

    // Find where the sub-blocks end, then copy them, length bytes included, in one go.
    const uint8_t* memory = in.data.Bytes().data();
    const int64_t size = in.data.Size();
    const int64_t start = in.data.Position();
    int64_t at = start;
    bool terminatorMissing = false;
    for (;;) {
        if (at >= size) {  // no length byte at all after the code size: taken as the terminator
            terminatorMissing = true;
            break;
        }
        const int length = memory[at];
        if (at + 1 + length > size) {
            frame.SetDataCorrupted(true);
            break;
        }
        at += 1 + length;
        if (length == 0 || at >= size) break;
    }
    // Sized once and filled in place: the code size, the sub-blocks, and a terminator of our own
    // when the file has none (value-initialised, so already zero).
    const size_t blockBytes = static_cast<size_t>(at - start);
    std::vector<uint8_t> encoded(1 + blockBytes + (terminatorMissing ? 1 : 0));
    encoded[0] = codeSize;
    std::copy_n(memory + start, blockBytes, encoded.begin() + 1);
    item.EncodedData.emplace(std::move(encoded));
    in.data.SetPosition(frame.DataCorrupted() ? size : at);
    return descriptor;
}

void ApplyGraphicControls(TGIFFrame& frame) {
    const GifPalette& palette = frame.SharedItem()->FramePalette;
    frame.SetDelayMs(0);
    if (frame.ExtensionList() == nullptr) return;
    for (const auto& extension : *frame.ExtensionList()) {
        if (extension->Kind != ExtGraphicControl) continue;
        const auto& block = extension->BlockHeader;
        const uint8_t packed = block[1];
        if (packed & 1) {
            if (block[4] < palette.EntryCount)
                frame.SetTransparentColor(PaletteEntryColor(palette.Entries[block[4]]));
        } else {
            frame.SetTransparentColor(clNone);
        }
        // The largest delay wins; it is kept in 16 bits (6554 hundredths give 4 ms).
        const uint32_t delayMs = 10u * LittleEndian<uint16_t>(block.data() + 2);
        frame.SetDelayMs(static_cast<uint16_t>(std::max<uint32_t>(delayMs, frame.DelayMs())));
        frame.SetDisposal(static_cast<uint8_t>((packed & 0x1C) >> 2));
    }
}

void ReadFrameBlock(GifSource& in, TGIFFrame& frame) {
    TGIFItem& item = *frame.SharedItem();
    try {
        const ImageDescriptor descriptor = ReadImageDescriptorAndData(in, frame);
        if (frame.DataCorrupted() && !LoadDamagedImages())
            ThrowReaderError(gif_messages::kStreamReadError.Text);
        item.EncodedData->SetPosition(0);
        const uint16_t width = descriptor.width != 0 ? descriptor.width : in.image.CanvasWidth();
        const uint16_t height =
            descriptor.height != 0 ? descriptor.height : in.image.CanvasHeight();
        frame.SetOrigin({descriptor.left, descriptor.top});
        item.FrameSize = {width, height};
        item.DescriptorFlags = descriptor.flags;
        ApplyGraphicControls(frame);
    } catch (...) {
        item.EncodedData.reset();
        throw;
    }
}

// Comments of a run that no image follows become the image's comment, the first such run only.
void MergeComments(TStringList& lines, const TExtensionList& list) {
    for (const auto& extension : list) {
        if (extension->Kind != ExtComment) continue;
        if (!lines.empty()) lines.emplace_back("\r\n\r\n");
        if (extension->SubBlocks)
            lines.insert(lines.end(), extension->SubBlocks->begin(), extension->SubBlocks->end());
    }
}

void ReadBlocks(GifSource& in) {
    ReadSignature(in);
    ReadScreenDescriptor(in);
    ReadGlobalPalette(in);
    uint8_t c = SkipZeroBytes(in);
    const GifPalette& global = in.image.SharedHeader()->GlobalPalette;
    while (c != 0 && c != kTrailer && !in.Ended()) {
        TOptionalExtensionList list = ReadExtensionRun(in, c);
        if (c == kImageSeparator) {
            auto frame = std::make_unique<TGIFFrame>(&in.image);
            if (global.EntryCount > 0)
                frame->SharedItem()->ColorDepth =
                    DepthForColorCount(static_cast<uint16_t>(global.EntryCount));
            frame->SetExtensionList(std::move(list));
            ReadFrameBlock(in, *frame);
            in.image.AddFrame(std::move(frame));
            c = NextBlockByte(in);
            // Anything but another block after an image ends the stream quietly.
            if (c != kExtensionIntroducer && c != kImageSeparator && c != kTrailer) c = 0;
        } else if (in.image.SharedHeader()->CommentLines.empty() && list) {
            MergeComments(in.image.SharedHeader()->CommentLines, *list);
        } else if (c != 0 && c != kTrailer) {
            ThrowReaderError(gif_messages::kStreamReadError.Text);
        }
    }
}

// The 4-byte little-endian length of embedded image data; bytes that are not there count as 0.
int32_t ReadEmbeddedLength(TStream& stream) {
    uint8_t bytes[4] = {};
    stream.Read(bytes, sizeof bytes);
    return static_cast<int32_t>(LittleEndian<uint32_t>(bytes));
}

// The next length bytes of a stream that holds its bytes in memory already, which are then
// parsed in place (a copy would only cost time and memory); null for any other stream. The
// stream moves past them as an exact read would.
std::span<const uint8_t> BytesInMemory(TStream& source, int32_t length) {
    const std::span<const uint8_t> all = source.HeldBytes();
    if (length <= 0 || all.empty()) return {};
    const auto at = static_cast<size_t>(source.Position());
    source.SetPosition(source.Position() + length);
    return all.subspan(at, static_cast<size_t>(length));
}

}  // namespace

void TGIFImage::LoadGifData(int32_t length, TStream& source, bool validate) {
    ResetImage();
    {
        // Known to be short before asking for memory: the exact read would fail anyway.
        if (length > 0 && length > source.Size() - source.Position())
            throw EReadError(messages::kStreamReadError);
        if (length < 0) throw EOutOfMemory(messages::kMemoryStreamError);
        TMemoryStream copy;
        std::span<const uint8_t> bytes = BytesInMemory(source, length);
        if (bytes.data() == nullptr) {
            copy.SetSize(length);
            source.ReadBuffer(copy.Memory(), static_cast<size_t>(length));
            bytes = copy.Bytes();
        }
        if (length > 0) {
            TReadOnlyMemoryStream data(bytes);
            GifSource in{*this, data};
            ReadBlocks(in);
        }
    }
    if (FrameCount() > 0) {
        activeFrame_ = 0;
        if (validate) {
            try {
                ActivePicture();
            } catch (...) {
                DeleteFrame(0);
                throw;
            }
        }
    }
    SetPaletteModified(true);
    NotifyChange();
}

void TGIFImage::ReadGifStream(TStream& stream) {
    const int64_t available = stream.Size() - stream.Position();
    // A GIF stream larger than a 32-bit length cannot be held in memory as one copy.
    if (available > INT32_MAX) throw EOutOfMemory(messages::kMemoryStreamError);
    LoadGifData(static_cast<int32_t>(available), stream, true);
}

void TGIFImage::ReadEmbeddedImageData(TStream& stream) {
    const int32_t length = ReadEmbeddedLength(stream);
    LoadGifData(length, stream, true);
}

void TGIFImage::ReadClipboardGif() {
    IClipboard* clipboard = Clipboard();
    std::optional<std::vector<uint8_t>> gifData;
    if (clipboard != nullptr && clipboard->HasFormat(GifClipboardFormat()))
        gifData = clipboard->GetData(GifClipboardFormat());
    if (gifData) {
        TMemoryStream copy(std::move(*gifData));
        const int32_t length = ReadEmbeddedLength(copy);
        LoadGifData(length, copy, false);
        if (FrameCount() > 0) {
            activeFrame_ = 0;
            if (clipboard->HasBitmap()) {
                if (std::unique_ptr<TBitmap> bitmap = clipboard->GetBitmap())
                    FrameAt(0)->SetPicture(std::move(bitmap));
            }
        }
        return;
    }
    std::unique_ptr<TBitmap> bitmap = clipboard != nullptr ? clipboard->GetBitmap() : nullptr;
    if (!bitmap) throw EInvalidGraphicOperation("Unsupported clipboard format");
    AssignFrom(bitmap.get());
}
