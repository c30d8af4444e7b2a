#pragma once
// What a C++ object holds of the toolkit, let go of when the holder goes: a reference to a
// GObject, the signal handlers it has connected, a main-loop source, a toplevel window. A C++
// object that hands `this` to a callback holds the connection, so no callback outlives it.

#include <gtk/gtk.h>

#include <utility>
#include <vector>

// Called with every object a holder takes, when set: the GTK layer's tests watch through it that
// no object outlives its holders. Never set in the program, where it costs one untaken branch.
using TGObjectHeldHook = void (*)(GObject* object);
inline TGObjectHeldHook gObjectHeldHook = nullptr;

// One reference to a GObject.
template <typename T>
class TGObjectPtr {
public:
    TGObjectPtr() = default;
    // Takes over a reference the caller owns (what a plain object's *_new function returns).
    static TGObjectPtr Adopt(T* object) {
        TGObjectPtr held;
        held.object_ = object;
        held.Watched();
        return held;
    }
    // Takes a reference of its own. A new widget's floating reference becomes this one, so the
    // widget lives as long as the holder, whatever parent it is given and taken from meanwhile.
    static TGObjectPtr Hold(T* object) {
        TGObjectPtr held;
        if (object != nullptr) held.object_ = static_cast<T*>(g_object_ref_sink(object));
        held.Watched();
        return held;
    }

    ~TGObjectPtr() { reset(); }
    TGObjectPtr(TGObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    TGObjectPtr& operator=(TGObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    TGObjectPtr(const TGObjectPtr&) = delete;
    TGObjectPtr& operator=(const TGObjectPtr&) = delete;

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (object_ != nullptr) g_object_unref(std::exchange(object_, nullptr));
    }

private:
    void Watched() const {
        if (gObjectHeldHook != nullptr && object_ != nullptr) gObjectHeldHook(G_OBJECT(object_));
    }

    T* object_ = nullptr;
};

// Signal handlers connected on behalf of one C++ object, disconnected together. Each instance is
// kept alive until its handler is disconnected, so the disconnection always finds it.
class TSignalConnections {
public:
    TSignalConnections() = default;
    ~TSignalConnections() { DisconnectAll(); }
    TSignalConnections(const TSignalConnections&) = delete;
    TSignalConnections& operator=(const TSignalConnections&) = delete;

    void Connect(gpointer instance, const char* signal, GCallback handler, gpointer data,
                 GConnectFlags flags = static_cast<GConnectFlags>(0)) {
        const gulong id = g_signal_connect_data(instance, signal, handler, data, nullptr, flags);
        connections_.push_back({G_OBJECT(g_object_ref(instance)), id});
    }
    void ConnectAfter(gpointer instance, const char* signal, GCallback handler, gpointer data) {
        Connect(instance, signal, handler, data, G_CONNECT_AFTER);
    }

    void DisconnectAll() {
        for (const Connection& connection : connections_) {
            if (g_signal_handler_is_connected(connection.instance, connection.id))
                g_signal_handler_disconnect(connection.instance, connection.id);
            g_object_unref(connection.instance);
        }
        connections_.clear();
    }

private:
    struct Connection {
        GObject* instance;  // one reference, ours
        gulong id;
    };
    std::vector<Connection> connections_;
};

// A main-loop source (an idle or a timeout) that must not run once its holder is gone.
class TMainLoopSource {
public:
    TMainLoopSource() = default;
    ~TMainLoopSource() { Remove(); }
    TMainLoopSource(const TMainLoopSource&) = delete;
    TMainLoopSource& operator=(const TMainLoopSource&) = delete;

    // Holds the source of this id, removing the one held before.
    void Hold(guint id) {
        Remove();
        id_ = id;
    }
    void Remove() {
        if (id_ != 0) g_source_remove(std::exchange(id_, 0));
    }
    // The source has ended itself (its callback returned G_SOURCE_REMOVE): nothing to remove.
    void Ended() { id_ = 0; }
    bool Pending() const { return id_ != 0; }

private:
    guint id_ = 0;
};

// A toplevel window of a C++ object's own: destroyed (closed and given up by the toolkit) when
// the holder goes.
class TToplevelWindow {
public:
    TToplevelWindow() : window_(TGObjectPtr<GtkWindow>::Hold(GTK_WINDOW(gtk_window_new()))) {}
    ~TToplevelWindow() { gtk_window_destroy(window_.get()); }
    TToplevelWindow(const TToplevelWindow&) = delete;
    TToplevelWindow& operator=(const TToplevelWindow&) = delete;

    GtkWindow* Window() const { return window_.get(); }
    GtkWidget* Widget() const { return GTK_WIDGET(window_.get()); }

private:
    TGObjectPtr<GtkWindow> window_;
};
