#pragma once
// A native editing widget for tests: it records every request a pane sends, in order, and
// answers like a second-generation widget would (text, modified flag, event mask, options, a
// text mode it takes only while empty, an undo limit it may grant less of). Register it with
// RecordingEditorLibrary; the last widget made is Last().

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/vcl/rich_editor.h"

// One request as the widget received it: its name and what came with it.
struct TRecordedRequest {
    std::string name;    // the call's name, as in INativeEditor
    int64_t value = 0;   // the number sent: a limit, mask, colour, option set or mode; 1 for true
    std::string text;    // SetText's and StreamIn's text, SetCharFormat's face
    TCharFormat format;  // SetCharFormat's format
    TOptionsOperation operation = TOptionsOperation::Set;  // SetOptions'
    TStreamFormat streamFormat = TStreamFormat::Text;      // StreamIn's and StreamOut's
    TCharRange range;                                      // ExSetSel's
};

class TRecordingEditor : public INativeEditor {
public:
    std::vector<TRecordedRequest> requests;
    std::string text;
    bool modified = false;
    uint32_t eventMask = 0;
    uint32_t options = 0;
    uint32_t textMode = TM_RICHTEXT | TM_MULTILEVELUNDO;
    TColor background = clWhite;
    // Answers given by the widget.
    int undoLimitGranted = -1;  // -1: whatever is asked
    bool failStreamOut = false;
    std::vector<TStreamFormat> refusedStreamInForms;

    // The names of the requests received, in order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const TRecordedRequest& request : requests) names.push_back(request.name);
        return names;
    }

    void SetText(std::string_view newText) override {
        text = newText;
        Record("SetText").text = text;
    }
    void SetFont() override { Record("SetFont"); }
    void SetCharFormat(const TCharFormat& format) override {
        TRecordedRequest& request = Record("SetCharFormat");
        request.format = format;
        request.text = format.FaceName;
    }
    void LimitText(int maxCharacters) override { Record("LimitText", maxCharacters); }
    void SetModify(bool flag) override {
        modified = flag;
        Record("SetModify", flag);
    }
    bool GetModify() override { return Answer("GetModify", modified); }
    uint32_t SetEventMask(uint32_t mask) override {
        Record("SetEventMask", mask);
        return std::exchange(eventMask, mask);
    }
    uint32_t GetEventMask() override { return Answer("GetEventMask", eventMask); }
    TColor SetBkgndColor(TColor rgb) override {
        Record("SetBkgndColor", rgb);
        return std::exchange(background, rgb);
    }
    uint32_t GetOptions() override { return Answer("GetOptions", options); }
    uint32_t SetOptions(TOptionsOperation operation, uint32_t newOptions) override {
        Record("SetOptions", newOptions).operation = operation;
        options = newOptions;
        return options;
    }
    void AutoUrlDetect(bool detect) override { Record("AutoUrlDetect", detect); }
    int SetUndoLimit(int limit) override {
        Record("SetUndoLimit", limit);
        return undoLimitGranted < 0 ? limit : undoLimitGranted;
    }
    bool SetTextMode(uint32_t mode) override {
        Record("SetTextMode", mode);
        if (!text.empty()) return false;
        textMode = mode;
        return true;
    }
    void SetLangOptions(uint32_t languageOptions) override {
        Record("SetLangOptions", languageOptions);
    }
    bool StreamIn(TStreamFormat format, std::string_view newText) override {
        TRecordedRequest& request = Record("StreamIn");
        request.streamFormat = format;
        request.text = newText;
        const bool refused = std::find(refusedStreamInForms.begin(), refusedStreamInForms.end(),
                                       format) != refusedStreamInForms.end();
        if (!refused) text = newText;
        return !refused;
    }
    std::optional<std::string> StreamOut(TStreamFormat format) override {
        Record("StreamOut").streamFormat = format;
        if (failStreamOut) return std::nullopt;
        return text;
    }
    void ExSetSel(TCharRange range) override { Record("ExSetSel").range = range; }
    TCharRange ExGetSel() override { return Answer("ExGetSel", TCharRange{}); }
    void ScrollCaret() override { Record("ScrollCaret"); }
    void EmptyUndoBuffer() override { Record("EmptyUndoBuffer"); }
    bool Undo() override { return Answer("Undo", false); }
    bool Redo() override { return Answer("Redo", false); }

    void SetBounds(const TRect& bounds) override { this->bounds = bounds; }
    void SetVisible(bool visible) override { this->visible = visible; }
    void SetEnabled(bool enabled) override { this->enabled = enabled; }
    void SetFocus() override { focused = true; }
    bool Focused() const override { return focused; }

    TRect bounds;
    bool visible = true;
    bool enabled = true;
    bool focused = false;

private:
    TRecordedRequest& Record(const char* name, int64_t value = 0) {
        requests.push_back({name, value, {}, {}, {}, {}, {}});
        return requests.back();
    }
    // Records a request that only asks, and gives the answer.
    template <typename T>
    T Answer(const char* name, T answer) {
        Record(name);
        return answer;
    }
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
