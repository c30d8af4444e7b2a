#include "platform/gtk/gtk_clipboard.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <chrono>
#include <memory>

#include "platform/gfx/bitmap.h"
#include "platform/gtk/ui_thread_check.h"
#include "platform/vcl/ui_thread.h"

namespace {

// The one way to the toolkit's clipboard: whatever reaches it runs on the UI thread.
GdkClipboard* SystemClipboard() {
    ANIMPAD_REQUIRE_UI_THREAD();
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr ? gdk_display_get_clipboard(display) : nullptr;
}

// Runs job on the UI thread (at once when already there) and gives its result.
template <typename Result, typename Job>
Result OnUIThread(Job job) {
    if (IsUIThread()) return job();
    Result result{};
    Call([&] { result = job(); });
    return result;
}

// The shared end of an asynchronous read: the callback may come after the waiter gave up.
template <typename Value>
struct PendingRead {
    bool done = false;
    Value value{};
    GCancellable* cancellable = g_cancellable_new();
    ~PendingRead() { g_object_unref(cancellable); }
};

template <typename Value>
bool WaitFor(const std::shared_ptr<PendingRead<Value>>& read, std::chrono::milliseconds timeout) {
    if (!PumpUIThreadUntil([&] { return read->done; }, timeout)) {
        g_cancellable_cancel(read->cancellable);
        return false;
    }
    return true;
}

using BytesRead = PendingRead<GBytes*>;

void OnSpliced(GObject* target, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<BytesRead>> read(
        static_cast<std::shared_ptr<BytesRead>*>(data));
    if (g_output_stream_splice_finish(G_OUTPUT_STREAM(target), result, nullptr) >= 0) {
        (*read)->value = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(target));
    }
    g_object_unref(target);
    (*read)->done = true;
}

void OnStreamReady(GObject* clipboard, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<BytesRead>> read(
        static_cast<std::shared_ptr<BytesRead>*>(data));
    GInputStream* stream =
        gdk_clipboard_read_finish(GDK_CLIPBOARD(clipboard), result, nullptr, nullptr);
    if (stream == nullptr) {
        (*read)->done = true;
        return;
    }
    GOutputStream* memory = g_memory_output_stream_new_resizable();
    auto flags = static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                       G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET);
    GCancellable* cancellable = (*read)->cancellable;
    g_output_stream_splice_async(memory, stream, flags, G_PRIORITY_DEFAULT, cancellable, OnSpliced,
                                 read.release());
    g_object_unref(stream);
}

using TextureRead = PendingRead<GdkTexture*>;

void OnTextureReady(GObject* clipboard, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<TextureRead>> read(
        static_cast<std::shared_ptr<TextureRead>*>(data));
    (*read)->value = gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(clipboard), result, nullptr);
    (*read)->done = true;
}

}  // namespace

std::string TGtkClipboard::MimeTypeOf(TClipboardFormat format) {
    const std::string name = ClipboardFormatName(format);
    if (name.empty()) return {};
    std::string mime = "application/x-animpad-";
    for (char c : name) {
        if (g_ascii_isalnum(c)) {
            mime += g_ascii_tolower(c);
        } else if (mime.back() != '-') {
            mime += '-';
        }
    }
    return mime;
}

bool TGtkClipboard::HasFormat(TClipboardFormat format) {
    return OnUIThread<bool>([format] {
        GdkClipboard* clipboard = SystemClipboard();
        const std::string mime = MimeTypeOf(format);
        return clipboard != nullptr && !mime.empty() &&
               gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard),
                                                     mime.c_str());
    });
}

std::optional<std::vector<uint8_t>> TGtkClipboard::GetData(TClipboardFormat format) {
    return OnUIThread<std::optional<std::vector<uint8_t>>>(
        [this, format]() -> std::optional<std::vector<uint8_t>> {
            GdkClipboard* clipboard = SystemClipboard();
            const std::string mime = MimeTypeOf(format);
            if (clipboard == nullptr || mime.empty()) return std::nullopt;
            auto read = std::make_shared<BytesRead>();
            const char* mimeTypes[] = {mime.c_str(), nullptr};
            gdk_clipboard_read_async(clipboard, mimeTypes, G_PRIORITY_DEFAULT, read->cancellable,
                                     OnStreamReady, new std::shared_ptr<BytesRead>(read));
            if (!WaitFor(read, readTimeout_) || read->value == nullptr) return std::nullopt;
            gsize size = 0;
            const auto* bytes = static_cast<const uint8_t*>(g_bytes_get_data(read->value, &size));
            std::vector<uint8_t> data(bytes, bytes + size);
            g_bytes_unref(read->value);
            return data;
        });
}

bool TGtkClipboard::HasBitmap() {
    return OnUIThread<bool>([] {
        GdkClipboard* clipboard = SystemClipboard();
        return clipboard != nullptr && gdk_content_formats_contain_gtype(
                                           gdk_clipboard_get_formats(clipboard), GDK_TYPE_TEXTURE);
    });
}

std::unique_ptr<TBitmap> TGtkClipboard::GetBitmap() {
    return OnUIThread<std::unique_ptr<TBitmap>>([this]() -> std::unique_ptr<TBitmap> {
        GdkClipboard* clipboard = SystemClipboard();
        // Asked for a texture the clipboard does not offer, GTK 4.8 answers with an error but
        // never frees the read's task (nor the cancellable it holds): ask only for what is there.
        if (clipboard == nullptr || !gdk_content_formats_contain_gtype(
                                        gdk_clipboard_get_formats(clipboard), GDK_TYPE_TEXTURE))
            return nullptr;
        auto read = std::make_shared<TextureRead>();
        gdk_clipboard_read_texture_async(clipboard, read->cancellable, OnTextureReady,
                                         new std::shared_ptr<TextureRead>(read));
        if (!WaitFor(read, readTimeout_) || read->value == nullptr) return nullptr;
        GdkTexture* texture = read->value;
        const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
        const size_t stride = static_cast<size_t>(width) * 4;
        std::vector<uint8_t> pixels(stride * static_cast<size_t>(height));
        gdk_texture_download(texture, pixels.data(), stride);
        g_object_unref(texture);

        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetSize(width, height);
        for (int y = 0; y < height; ++y) {
            const uint8_t* from = pixels.data() + y * stride;
            uint8_t* to = bitmap->Handle()->Row(y);
            for (int x = 0; x < width; ++x, from += 4, to += 4) {
                // Premultiplied B, G, R, A shown over white, as a bitmap without alpha shows it.
                const uint8_t uncovered = static_cast<uint8_t>(255 - from[3]);
                to[0] = static_cast<uint8_t>(from[0] + uncovered);
                to[1] = static_cast<uint8_t>(from[1] + uncovered);
                to[2] = static_cast<uint8_t>(from[2] + uncovered);
                to[3] = 0;
            }
        }
        return bitmap;
    });
}

void TGtkClipboard::SetData(TClipboardFormat format, std::vector<uint8_t> data) {
    const std::string mime = MimeTypeOf(format);
    if (mime.empty()) return;
    auto* bytes = new std::vector<uint8_t>(std::move(data));
    auto job = [mime, bytes] {
        GBytes* held = g_bytes_new_with_free_func(
            bytes->data(), bytes->size(),
            [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, bytes);
        GdkContentProvider* provider = gdk_content_provider_new_for_bytes(mime.c_str(), held);
        g_bytes_unref(held);
        if (GdkClipboard* clipboard = SystemClipboard())
            gdk_clipboard_set_content(clipboard, provider);
        g_object_unref(provider);
    };
    if (IsUIThread()) {
        job();
    } else {
        Call(job);
    }
}
