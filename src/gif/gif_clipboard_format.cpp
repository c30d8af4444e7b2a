#include "gif/clipboard.h"

TClipboardFormat GifClipboardFormat() {
    static const TClipboardFormat format = RegisterClipboardFormat(kGifClipboardFormatName);
    return format;
}
