#pragma once
// The rich-text editor pane. The editing itself, the undo history and the carrying out of undo
// and redo belong to its native editing widget; the pane sets the widget up when its native
// window is made and forwards its operations to it as requests (rich_editor_native.h).

#include <memory>
#include <optional>
#include <string>

#include "platform/vcl/rich_editor_native.h"
#include "platform/vcl/win_control.h"

class TRichEditor : public TWinControl {
public:
    ANIMPAD_CLASS_NAME(TRichEditor)

    explicit TRichEditor(TComponent* owner);
    ~TRichEditor() override;

    const TPropertyTable& Properties() const override;

    // With a live native window and a second-generation widget, switching runs the plain-text
    // switch (the text is kept); otherwise the setting waits for the next native window.
    bool PlainText() const { return plainText_; }
    void SetPlainText(bool plainText);
    // The depth of the undo history; the widget may grant less than asked.
    int UndoLimit() const { return undoLimit_; }
    void SetUndoLimit(int limit);
    // 0: the widget's own maximum of 16,777,215 characters.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);
    // Whether the selection is hidden while the pane has no focus.
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool hide);
    bool AutoURLDetect() const { return autoURLDetect_; }
    void SetAutoURLDetect(bool detect);
    bool Modified();
    void SetModified(bool modified);

    // The pane's operations; each needs the native window and makes it when missing.
    void ClearText();
    void ResetUndoHistory();
    void UndoLastAction();
    void RedoLastAction();

    // The native editing widget, its native window made first when missing; null when there is
    // no widget to answer.
    INativeEditor* NativeEditor();

    void Loaded() override;

protected:
    void CreateWnd() override;
    void DestroyWnd() override;
    std::unique_ptr<TNativeControl> CreateNativeControl() override;
    void ColorChanged() override;
    void FontChanged() override;

private:
    void RunCreationSequence();
    void HandOverFont();
    void SwitchTextMode(bool plainText);
    uint32_t EventMask() const;
    uint32_t TextMode(bool plainText) const;
    TColor BackgroundRgb() const;
    int TextLimit() const;

    INativeEditor* editor_ = nullptr;  // owned by the base as the native control
    bool plainText_ = false;
    int undoLimit_ = 100;
    int maxLength_ = 0;
    bool autoURLDetect_ = true;
    bool hideSelection_ = true;
    bool modified_ = false;                 // remembered while there is no native window
    std::optional<std::string> savedText_;  // from a native window that was destroyed
};
