#pragma once
// Brings GTK up and makes it the component layer's window system: form windows, the error box,
// the editor pane's editing widget and the clipboard. One lives for the whole program, on the UI
// thread.

#include <memory>

class TGtkPlatform {
public:
    // Fails with EOutOfResources when no display can be opened.
    TGtkPlatform();
    ~TGtkPlatform();
    TGtkPlatform(const TGtkPlatform&) = delete;
    TGtkPlatform& operator=(const TGtkPlatform&) = delete;

private:
    class Backend;
    std::unique_ptr<Backend> backend_;
};
