#pragma once
// Shared fixtures of the component layer's tests: reading surface pixels, a windowless control
// that paints a plain colour, and a backend that records what it is asked.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/bitmap_data.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/window_surface.h"
#include "platform/vcl/backend.h"
#include "platform/vcl/font.h"
#include "platform/vcl/form.h"
#include "platform/vcl/graphic_control.h"
#include "platform/vcl/ui_thread.h"

// The screen's resolution for the life of a test, put back afterwards.
class ScreenResolution {
public:
    explicit ScreenResolution(int pixelsPerInch) : before_(ScreenPixelsPerInch()) {
        SetScreenPixelsPerInch(pixelsPerInch);
    }
    ~ScreenResolution() { SetScreenPixelsPerInch(before_); }
    ScreenResolution(const ScreenResolution&) = delete;
    ScreenResolution& operator=(const ScreenResolution&) = delete;

private:
    int before_;
};

inline TColor SurfacePixel(WindowSurface& surface, int x, int y) {
    return surface.WithPixels([&](const PixelView& view) {
        const auto* row = reinterpret_cast<const uint32_t*>(view.Row(y));
        return ColorFromPixel(row[x]);
    });
}

// A windowless control that fills itself with its colour and logs each paint by name.
class TColorBlock : public TGraphicControl {
public:
    ANIMPAD_CLASS_NAME(TColorBlock)

    explicit TColorBlock(TComponent* owner, std::vector<std::string>* paintLog = nullptr)
        : TGraphicControl(owner), paintLog_(paintLog) {
        SetControlStyle(ControlStyle() + TControlStyle{TControlStyleFlag::csOpaque});
        SetParentColor(false);
    }

    int paints = 0;

protected:
    void Paint() override {
        ++paints;
        if (paintLog_ != nullptr) paintLog_->push_back(Name());
        // Larger than the control on purpose: the clip must keep the paint inside it.
        Canvas()->SetBrushColor(ColorToRGB(Color()));
        Canvas()->FillRect(Rect(-50, -50, Width() + 50, Height() + 50));
    }

private:
    std::vector<std::string>* paintLog_;
};

inline TColorBlock* AddBlock(TWinControl& parent, const std::string& name, TRect bounds,
                             TColor color, std::vector<std::string>* log = nullptr) {
    auto* block = new TColorBlock(&parent, log);
    block->SetName(name);
    block->SetBoundsRect(bounds);
    block->SetColor(color);
    block->SetParent(&parent);
    return block;
}

// A headless form of a given client size with its window made.
inline std::unique_ptr<TForm> MakeTestForm(int clientWidth, int clientHeight,
                                           TColor color = clWhite) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(clientHeight);
    form->SetColor(color);
    form->HandleNeeded();
    return form;
}

class RecordingWindow final : public TWindowBackend {
public:
    explicit RecordingWindow(std::vector<std::string>& log) : log_(log) {}
    void Show() override { log_.push_back("Show"); }
    void Hide() override { log_.push_back("Hide"); }
    void SetCaption(const std::string& caption) override { log_.push_back("Caption " + caption); }
    void SetBounds(const TRect& r) override {
        log_.push_back("Bounds " + std::to_string(r.Left) + "," + std::to_string(r.Top) + " " +
                       std::to_string(r.Width()) + "x" + std::to_string(r.Height()));
    }
    void SurfaceResized(int w, int h) override {
        log_.push_back("Surface " + std::to_string(w) + "x" + std::to_string(h));
    }
    std::function<void()> PresentRequest() override {
        return [count = presents] { ++*count; };
    }
    void AttachChild(TNativeControl&) override { log_.push_back("AttachChild"); }
    void DetachChild(TNativeControl&) override { log_.push_back("DetachChild"); }
    void FocusForm() override { log_.push_back("FocusForm"); }

    // Requests made; shared with the requests, which may outlive the window.
    std::shared_ptr<std::atomic<int>> presents = std::make_shared<std::atomic<int>>(0);

private:
    std::vector<std::string>& log_;
};

class RecordingBackend final : public TBackend {
public:
    std::unique_ptr<TWindowBackend> CreateWindow(TCustomForm& form) override {
        log.push_back("CreateWindow " + form.Name());
        return std::make_unique<RecordingWindow>(log);
    }
    void ShowErrorBox(const std::string& caption, const std::string& text) override {
        errorBoxes.push_back(caption + "|" + text);
    }

    std::vector<std::string> log;
    std::vector<std::string> errorBoxes;
};

// Installs a backend for the scope of a test.
class ScopedBackend {
public:
    explicit ScopedBackend(TBackend* backend) { SetBackend(backend); }
    ~ScopedBackend() { SetBackend(nullptr); }
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;
};
