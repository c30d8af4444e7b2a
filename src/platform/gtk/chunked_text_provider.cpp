#include "platform/gtk/chunked_text_provider.h"

#include <algorithm>
#include <new>

namespace {

constexpr const char* kMimeType = "text/plain;charset=utf-8";
constexpr size_t kWriteBytes = 64 * 1024;

struct ChunkedTextProvider {
    GdkContentProvider parent;
    std::string* text;
};

struct ChunkedTextProviderClass {
    GdkContentProviderClass parent;
};

GType ChunkedTextProviderType();

ChunkedTextProvider* AsChunked(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, ChunkedTextProviderType(), ChunkedTextProvider);
}

GdkContentFormats* RefFormats(GdkContentProvider*) {
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    // A paste inside the program takes the string as it is, without a transfer.
    gdk_content_formats_builder_add_gtype(builder, G_TYPE_STRING);
    gdk_content_formats_builder_add_mime_type(builder, kMimeType);
    return gdk_content_formats_builder_free_to_formats(builder);
}

gboolean GetValue(GdkContentProvider* provider, GValue* value, GError** error) {
    if (G_VALUE_HOLDS(value, G_TYPE_STRING)) {
        g_value_set_string(value, AsChunked(provider)->text->c_str());
        return TRUE;
    }
    return GDK_CONTENT_PROVIDER_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(provider)))
        ->get_value(provider, value, error);
}

// One transfer to another program: the task holds the provider, so the text outlives a new
// copy that replaces it on the clipboard meanwhile.
struct Transfer {
    GTask* task;
    GOutputStream* stream;
    size_t written;
};

void WriteNext(Transfer* transfer);

void OnWritten(GObject* stream, GAsyncResult* result, gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    GError* error = nullptr;
    gsize bytes = 0;
    if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, &bytes, &error)) {
        g_task_return_error(transfer->task, error);
        g_object_unref(transfer->task);
        delete transfer;
        return;
    }
    transfer->written += bytes;
    WriteNext(transfer);
}

void WriteNext(Transfer* transfer) {
    const std::string& text = *AsChunked(g_task_get_source_object(transfer->task))->text;
    if (transfer->written == text.size()) {
        g_task_return_boolean(transfer->task, TRUE);
        g_object_unref(transfer->task);
        delete transfer;
        return;
    }
    const size_t bytes = std::min(kWriteBytes, text.size() - transfer->written);
    g_output_stream_write_all_async(transfer->stream, text.data() + transfer->written, bytes,
                                    g_task_get_priority(transfer->task),
                                    g_task_get_cancellable(transfer->task), OnWritten, transfer);
}

void WriteMimeTypeAsync(GdkContentProvider* provider, const char* mimeType, GOutputStream* stream,
                        int priority, GCancellable* cancellable, GAsyncReadyCallback callback,
                        gpointer data) {
    GTask* task = g_task_new(provider, cancellable, callback, data);
    g_task_set_priority(task, priority);
    if (g_strcmp0(mimeType, kMimeType) != 0) {
        g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                                "Cannot provide contents as \"%s\"", mimeType);
        g_object_unref(task);
        return;
    }
    WriteNext(new Transfer{task, stream, 0});
}

gboolean WriteMimeTypeFinish(GdkContentProvider*, GAsyncResult* result, GError** error) {
    return g_task_propagate_boolean(G_TASK(result), error);
}

void Finalize(GObject* object) {
    delete AsChunked(object)->text;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void ClassInit(gpointer klass, gpointer) {
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    auto* provider = GDK_CONTENT_PROVIDER_CLASS(klass);
    provider->ref_formats = RefFormats;
    provider->get_value = GetValue;
    provider->write_mime_type_async = WriteMimeTypeAsync;
    provider->write_mime_type_finish = WriteMimeTypeFinish;
}

GType ChunkedTextProviderType() {
    static const GType type = g_type_register_static_simple(
        GDK_TYPE_CONTENT_PROVIDER, "AnimpadChunkedTextProvider", sizeof(ChunkedTextProviderClass),
        ClassInit, sizeof(ChunkedTextProvider), nullptr, GTypeFlags(0));
    return type;
}

}  // namespace

GdkContentProvider* NewChunkedTextProvider(std::string text) {
    auto* provider = AsChunked(g_object_new(ChunkedTextProviderType(), nullptr));
    provider->text = new std::string(std::move(text));
    return GDK_CONTENT_PROVIDER(provider);
}
