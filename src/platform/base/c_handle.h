#pragma once
// One object a C library handed us, given back through that library's own function when the
// holder goes:
//
//     TCHandle<char, g_free> valid(g_utf8_make_valid(text, length));
//     TCHandle<cairo_t, cairo_destroy> cairo(cairo_create(surface));
//
// The function is part of the type, so a holder is one pointer wide and cannot be handed the
// wrong one. The GTK layer holds the GObjects it shows, connects to or watches with TGObjectPtr
// (platform/gtk/gobject_holders.h), whose references its tests follow.

#include <memory>

template <auto Free>
struct TCFree {
    template <typename T>
    void operator()(T* object) const {
        Free(object);
    }
};

template <typename T, auto Free>
using TCHandle = std::unique_ptr<T, TCFree<Free>>;
