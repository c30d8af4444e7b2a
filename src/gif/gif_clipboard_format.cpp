#include "gif/gif_clipboard_format.h"

TClipboardFormat GifClipboardFormat() {
    static const TClipboardFormat format = RegisterClipboardFormat(kGifClipboardFormatName);
    return format;
}
