#pragma once
// Clipboard content for a large plain text, handed to other programs in small writes.
//
// The toolkit (GTK 4.8 on X11) sends whatever one write hands it as one piece of the X11
// transfer; a copied text of about 16.6 MB or more is then larger than the X server takes in
// one request, and the other program receives nothing. Written 64 KB at a time, any text
// arrives whole. On Wayland the text goes to the other program through a pipe, which has no
// such limit; the small writes are harmless there and keep one path for both.

#include <gdk/gdk.h>

#include <string>

// A new content provider (full reference) offering `text` as UTF-8 plain text.
GdkContentProvider* NewChunkedTextProvider(std::string text);
