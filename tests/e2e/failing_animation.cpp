// A window whose animation fails as it plays, for the window tests of how tick failures are
// reported: a form "Failing animation" with one TGIFAnimator that paints from its timer's
// thread, as the program's own does. The image's first frame is a proper 1 x 1 picture; its
// second frame claims 65535 x 65535 pixels of 4 bits, more than a frame picture may take (a
// 1-bit one would just fit), so every tick that moves to it fails ("Out of memory") while the
// first frame still shows. Error boxes are captioned "Failing animation host".
//
// Playing starts only once the window has been painted: a paint of the window while the broken
// frame is current fails too and is reported by a box of the window's own, which on a busy
// machine (the first paint late, the first tick early) would open beside the timer's.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <span>
#include <vector>

#include "anim/gif_animator.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/vcl/application.h"
#include "platform/vcl/form.h"
#include "platform/vcl/ui_thread.h"

namespace {

// The stored form of an image: a 4-byte length, then the GIF stream.
std::vector<uint8_t> EmbeddedImage() {
    const std::vector<uint8_t> gif = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x81, 0, 0,  // 1 x 1 screen, 4 colours
        0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,
        // Frame 0: 1 x 1, 70 ms.
        0x21, 0xF9, 4, 0, 7, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,
        // Frame 1: the same pixel data under a 65535 x 65535 descriptor.
        0x21, 0xF9, 4, 0, 7, 0, 0, 0, 0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x44, 0x01,
        0, 0x3B};
    std::vector<uint8_t> data = {static_cast<uint8_t>(gif.size()), 0, 0, 0};
    data.insert(data.end(), gif.begin(), gif.end());
    return data;
}

}  // namespace

int main() {
    try {
        TGtkPlatform platform;
        Application->Initialize();
        Application->SetTitle("Failing animation host");

        TForm* form = nullptr;
        Application->CreateForm(form);
        form->SetCaption("Failing animation");
        form->SetBounds(0, 0, 208, 158);

        auto* animator = new TGIFAnimator(form);
        animator->SetParent(form);
        animator->SetBounds(10, 10, 100, 100);
        animator->SetAsyncDrawing(true);
        const std::vector<uint8_t> image = EmbeddedImage();
        animator->SetImageData(std::span<const uint8_t>(image));
        // Posted from the paint, so that it runs once the whole paint pass is over.
        form->SetOnPaint([animator](TObject*) {
            if (!animator->Animate()) Post([animator] { animator->SetAnimate(true); });
        });

        Application->Run();
        Application->Finalize();
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "failing_animation: %s\n", failure.what());
        return 1;
    }
}
