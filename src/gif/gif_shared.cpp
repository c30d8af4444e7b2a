#include "gif/gif_shared.h"

void TSharedImage::ReleaseRef(TSharedImage* image) {
    if (image == nullptr) return;
    if (--image->holderCount_ > 0) return;
    image->DiscardContent();
    delete image;
}
