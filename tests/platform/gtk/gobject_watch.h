#pragma once
// Weak references on the GObjects a test's C++ objects create, to find any that outlives its
// owner: a reference taken and never given back, a widget left in a parent, a signal
// connection that keeps its instance. A leak check watches every object a holder (TGObjectPtr)
// takes while it lives, and more that a test names; when it goes, every one still alive fails
// the running test.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_holders.h"

class TGObjectWatch {
public:
    TGObjectWatch() = default;
    ~TGObjectWatch() {
        for (const auto& watched : watched_) {
            if (watched->object != nullptr)
                g_object_weak_unref(watched->object, &Finalised, watched.get());
        }
    }
    TGObjectWatch(const TGObjectWatch&) = delete;
    TGObjectWatch& operator=(const TGObjectWatch&) = delete;

    // Watches object (once, however often it is named) under the name given.
    void Watch(gpointer object, std::string name) {
        for (const auto& watched : watched_) {
            if (watched->object == object) return;
        }
        auto watched = std::make_unique<Watched>(Watched{G_OBJECT(object), std::move(name)});
        g_object_weak_ref(watched->object, &Finalised, watched.get());
        watched_.push_back(std::move(watched));
    }

    // A watched object the toolkit itself keeps past its owner's end (a fault of the toolkit's,
    // given as the reason), with every tag of its tag table when it is a text buffer.
    void Excuse(gpointer object, const char* reason) {
        for (const auto& watched : watched_) {
            if (watched->object == object) watched->excuse = reason;
        }
        if (GTK_IS_TEXT_BUFFER(object)) {
            gtk_text_tag_table_foreach(
                gtk_text_buffer_get_tag_table(GTK_TEXT_BUFFER(object)),
                [](GtkTextTag* tag, gpointer self) {
                    static_cast<TGObjectWatch*>(self)->Excuse(tag, "kept by its text buffer");
                },
                this);
        }
    }

    bool Alive(gpointer object) const {
        for (const auto& watched : watched_) {
            if (watched->object == object) return true;
        }
        return false;
    }

    // The names of the watched objects still alive and not excused, once the main loop has run
    // what it had ready (a widget's last references can go in an idle callback).
    std::vector<std::string> Survivors() const {
        for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i)
            g_main_context_iteration(nullptr, FALSE);
        std::vector<std::string> alive;
        for (const auto& watched : watched_) {
            if (watched->object != nullptr && watched->excuse == nullptr)
                alive.push_back(watched->name);
        }
        return alive;
    }

private:
    struct Watched {
        GObject* object;  // null once finalised
        std::string name;
        const char* excuse = nullptr;
    };

    static void Finalised(gpointer data, GObject*) {
        static_cast<Watched*>(data)->object = nullptr;
    }

    std::vector<std::unique_ptr<Watched>> watched_;
};

// Watches every object the holders take while it lives; when it goes, each one still alive
// fails the running test. A fixture declares it first, so it goes after the objects it watches.
class TGObjectLeakCheck : public TGObjectWatch {
public:
    TGObjectLeakCheck() : previous_(std::exchange(Current(), this)) {
        gObjectHeldHook = [](GObject* object) {
            Current()->Watch(object, G_OBJECT_TYPE_NAME(object));
        };
    }
    ~TGObjectLeakCheck() {
        Current() = previous_;
        if (previous_ == nullptr) gObjectHeldHook = nullptr;
        for (const std::string& name : Survivors())
            ADD_FAILURE() << "a " << name << " outlived its owner";
    }
    TGObjectLeakCheck(const TGObjectLeakCheck&) = delete;
    TGObjectLeakCheck& operator=(const TGObjectLeakCheck&) = delete;

private:
    static TGObjectLeakCheck*& Current() {
        static TGObjectLeakCheck* current = nullptr;
        return current;
    }

    TGObjectLeakCheck* previous_;
};
