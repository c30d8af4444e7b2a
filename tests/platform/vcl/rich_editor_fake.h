#pragma once
// A native editing widget for tests: it records every request a pane sends, in order, and
// answers like a second-generation widget would (text, modified flag, event mask, options, a
// text mode it takes only while empty, an undo limit it may grant less of). Register it with
// RecordingEditorLibrary; the last widget made is Last().

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/rich_editor.h"

struct TRecordedRequest {
    unsigned message;
    WPARAM wParam;
    LPARAM lParam;       // by value; pointers are not kept
    std::string text;    // WM_SETTEXT's text, EM_SETCHARFORMAT's face
    TCharFormat format;  // EM_SETCHARFORMAT's format
};

class TRecordingEditor : public INativeEditor {
public:
    std::vector<TRecordedRequest> requests;
    std::string text;
    bool modified = false;
    uint32_t eventMask = 0;
    uint32_t options = 0;
    WPARAM textMode = TM_RICHTEXT | TM_MULTILEVELUNDO;
    // Answers given by the widget.
    int undoLimitGranted = -1;  // -1: whatever is asked
    bool failStreamOut = false;
    std::vector<WPARAM> refusedStreamInForms;

    // The message codes received, in order.
    std::vector<unsigned> Messages() const {
        std::vector<unsigned> codes;
        for (const TRecordedRequest& request : requests) codes.push_back(request.message);
        return codes;
    }

    LRESULT Perform(unsigned message, WPARAM wParam, LPARAM lParam) override {
        TRecordedRequest request{message, wParam, lParam, {}, {}};
        LRESULT result = 0;
        switch (message) {
        case WM_SETTEXT:
            text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
            request.text = text;
            result = 1;
            break;
        case EM_SETCHARFORMAT:
            request.format = *reinterpret_cast<const TCharFormat*>(lParam);
            request.text = request.format.FaceName;
            result = 1;
            break;
        case EM_SETMODIFY:
            modified = wParam != 0;
            break;
        case EM_GETMODIFY:
            result = modified;
            break;
        case EM_SETEVENTMASK:
            result = eventMask;
            eventMask = static_cast<uint32_t>(lParam);
            break;
        case EM_GETEVENTMASK:
            result = eventMask;
            break;
        case EM_GETOPTIONS:
            result = options;
            break;
        case EM_SETOPTIONS:
            options = static_cast<uint32_t>(lParam);
            result = options;
            break;
        case EM_SETUNDOLIMIT:
            result = undoLimitGranted < 0 ? static_cast<LRESULT>(wParam) : undoLimitGranted;
            break;
        case EM_SETTEXTMODE:
            if (!text.empty()) {
                result = 1;
            } else {
                textMode = wParam;
            }
            break;
        case EM_STREAMOUT: {
            auto* stream = reinterpret_cast<TEditStream*>(lParam);
            stream->Text = text;
            stream->Error = failStreamOut ? 1 : 0;
            break;
        }
        case EM_STREAMIN: {
            auto* stream = reinterpret_cast<TEditStream*>(lParam);
            const bool refused = std::find(refusedStreamInForms.begin(), refusedStreamInForms.end(),
                                           wParam) != refusedStreamInForms.end();
            stream->Error = refused ? 1 : 0;
            if (!refused) text = stream->Text;
            request.text = stream->Text;
            break;
        }
        default:
            break;
        }
        requests.push_back(std::move(request));
        return result;
    }

    void SetBounds(const TRect& bounds) override { this->bounds = bounds; }
    void SetVisible(bool visible) override { this->visible = visible; }
    void SetEnabled(bool enabled) override { this->enabled = enabled; }
    void SetFocus() override { focused = true; }
    bool Focused() const override { return focused; }

    TRect bounds;
    bool visible = true;
    bool enabled = true;
    bool focused = false;
};

// Makes every pane created while it lives use a TRecordingEditor; restores "no widget" after.
class RecordingEditorLibrary {
public:
    explicit RecordingEditorLibrary(int version = 3) {
        RegisterEditorLibrary(
            [this](TRichEditor&) {
                auto editor = std::make_unique<TRecordingEditor>();
                last_ = editor.get();
                return editor;
            },
            version);
    }
    ~RecordingEditorLibrary() { RegisterEditorLibrary(nullptr); }
    RecordingEditorLibrary(const RecordingEditorLibrary&) = delete;
    RecordingEditorLibrary& operator=(const RecordingEditorLibrary&) = delete;

    TRecordingEditor* Last() const { return last_; }

private:
    TRecordingEditor* last_ = nullptr;
};
