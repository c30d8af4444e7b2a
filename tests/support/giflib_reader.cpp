#include "support/giflib_reader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

std::string Failure(const char* what, int error) {
    const char* words = GifErrorString(error);
    return std::string(what) + ": " + (words != nullptr ? words : "error " + std::to_string(error));
}

}  // namespace

GiflibGif::GiflibGif(std::span<const uint8_t> gif) : input_{gif} {
    int error = 0;
    file_ = DGifOpen(&input_, Read, &error);
    if (file_ == nullptr) throw std::runtime_error(Failure("giflib cannot open the GIF", error));
    if (DGifSlurp(file_) != GIF_OK) {
        const std::string message = Failure("giflib cannot decode the GIF", file_->Error);
        DGifCloseFile(file_, &error);
        throw std::runtime_error(message);
    }
}

GiflibGif::~GiflibGif() {
    int error = 0;
    DGifCloseFile(file_, &error);
}

int GiflibGif::Read(GifFileType* file, GifByteType* buffer, int count) {
    auto* input = static_cast<Input*>(file->UserData);
    const size_t n = std::min(static_cast<size_t>(count), input->bytes.size() - input->at);
    std::memcpy(buffer, input->bytes.data() + input->at, n);
    input->at += n;
    return static_cast<int>(n);
}

GraphicsControlBlock GiflibGif::ControlOf(int frame) const {
    GraphicsControlBlock block{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    // giflib only reads the file's saved extensions here; it leaves block alone when there is none.
    DGifSavedExtensionToGCB(file_, frame, &block);
    return block;
}

std::vector<OracleFrame> GiflibIndices(std::span<const uint8_t> gif) {
    const GiflibGif file(gif);
    std::vector<OracleFrame> frames;
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& image = file->SavedImages[i];
        OracleFrame frame;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        frame.indices.assign(image.RasterBits,
                             image.RasterBits + static_cast<size_t>(frame.width) * frame.height);
        frames.push_back(std::move(frame));
    }
    return frames;
}
