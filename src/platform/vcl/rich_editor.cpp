#include "platform/vcl/rich_editor.h"

#include <algorithm>
#include <utility>

#include "platform/base/exceptions.h"
#include "platform/vcl/properties.h"

namespace {

struct EditorLibrary {
    TNativeEditorFactory factory;
    int version = 1;
};

EditorLibrary& Library() {
    static EditorLibrary library;
    return library;
}

TStreamFormat StreamFormat(bool plainText) {
    return plainText ? TStreamFormat::Text : TStreamFormat::Rtf;
}

// Runs a step when the scope ends, on every path.
template <typename Fn>
class Finally {
public:
    explicit Finally(Fn fn) : fn_(std::move(fn)) {}
    ~Finally() { fn_(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    Fn fn_;
};

}  // namespace

void RegisterEditorLibrary(TNativeEditorFactory factory, int version) {
    EditorLibrary& library = Library();
    library.version = factory ? std::clamp(version, 1, 3) : 1;
    library.factory = std::move(factory);
}

int EditorLibraryVersion() { return Library().version; }

TRichEditor::TRichEditor(TComponent* owner) : TWinControl(owner) {
    SetParentColor(false);
    SetTabStop(true);
    SetBounds(0, 0, 185, 89);
}

TRichEditor::~TRichEditor() {
    // The base frees the native widget; nothing may reach it through this pointer from here on.
    editor_ = nullptr;
}

const TPropertyTable& TRichEditor::Properties() const {
    static const TPropertyTable table(TWinControl::Properties(),
                                      {
                                          Publish("PlainText", &TRichEditor::SetPlainText),
                                          Publish("UndoLimit", &TRichEditor::SetUndoLimit),
                                          Publish("MaxLength", &TRichEditor::SetMaxLength),
                                          Publish("AutoURLDetect", &TRichEditor::SetAutoURLDetect),
                                          Publish("HideSelection", &TRichEditor::SetHideSelection),
                                      });
    return table;
}

INativeEditor* TRichEditor::NativeEditor() {
    HandleNeeded();
    return editor_;
}

std::unique_ptr<TNativeControl> TRichEditor::CreateNativeControl() {
    const EditorLibrary& library = Library();
    if (!library.factory) return nullptr;  // a bare pane that edits nothing
    std::unique_ptr<INativeEditor> editor = library.factory(*this);
    editor_ = editor.get();
    return editor;
}

void TRichEditor::CreateWnd() {
    TWinControl::CreateWnd();
    RunCreationSequence();
}

void TRichEditor::DestroyWnd() {
    if (editor_ != nullptr) {
        // Kept for the next native window, which loads them back.
        if (auto text = editor_->StreamOut(StreamFormat(plainText_))) savedText_ = std::move(*text);
        modified_ = editor_->GetModify();
    }
    editor_ = nullptr;
    TWinControl::DestroyWnd();
}

void TRichEditor::RunCreationSequence() {
    if (editor_ == nullptr) return;
    INativeEditor& editor = *editor_;
    const int version = EditorLibraryVersion();
    editor.SetText("");
    HandOverFont();
    editor.LimitText(TextLimit());
    editor.SetModify(modified_);
    editor.SetEventMask(EventMask());
    editor.SetBkgndColor(BackgroundRgb());
    editor.LimitText(TextLimit());
    const uint32_t options = editor.GetOptions();
    const uint32_t shownSelection = hideSelection_ ? 0 : ECO_NOHIDESEL;
    editor.SetOptions(TOptionsOperation::Set,
                      (options & ~ECO_NOHIDESEL) | ECO_AUTOWORDSELECTION | shownSelection);
    if (version >= 2) {
        editor.AutoUrlDetect(autoURLDetect_);
        undoLimit_ = std::max(0, editor.SetUndoLimit(undoLimit_));
        editor.SetTextMode(TextMode(plainText_));
        editor.SetLangOptions(IMF_AUTOFONT);
    }
    if (savedText_) {
        const std::string text = std::move(*savedText_);
        savedText_.reset();
        editor.StreamIn(StreamFormat(plainText_), text);
    }
    if (version == 1) editor.SetFont();
    editor.SetModify(modified_);
}

void TRichEditor::HandOverFont() {
    const bool secondGeneration = EditorLibraryVersion() >= 2;
    const TFont& font = *Font();
    const TFontStyles style = font.Style();
    TCharFormat format;
    format.Size = secondGeneration ? 84 : 60;
    format.Mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR |
                  CFM_FACE | CFM_CHARSET | (secondGeneration ? CFM_WEIGHT : 0);
    if (style & fsBold) format.Effects |= CFE_BOLD;
    if (style & fsItalic) format.Effects |= CFE_ITALIC;
    if (style & fsUnderline) format.Effects |= CFE_UNDERLINE;
    if (style & fsStrikeOut) format.Effects |= CFE_STRIKEOUT;
    if (font.Color() == clWindowText) {
        format.Effects |= CFE_AUTOCOLOR;
    } else {
        format.TextColor = ColorToRGB(font.Color());
    }
    // Points at the screen's resolution, rounded: 13 pixels are 9.75, so 10 points.
    const int pixelsPerInch = std::max(1, font.PixelsPerInch());
    const int points = (font.PixelHeight() * 72 + pixelsPerInch / 2) / pixelsPerInch;
    format.Height = points * 20;
    format.CharSet = font.Charset();
    format.PitchAndFamily = 0;
    format.FaceName = font.Name().substr(0, 31);
    format.Weight = (style & fsBold) ? 700 : 400;
    editor_->SetCharFormat(format);
}

void TRichEditor::SetPlainText(bool plainText) {
    if (plainText == plainText_) return;
    if (editor_ != nullptr && EditorLibraryVersion() >= 2) {
        SwitchTextMode(plainText);
    } else {
        plainText_ = plainText;
    }
}

void TRichEditor::SwitchTextMode(bool plainText) {
    INativeEditor& editor = *editor_;
    const TStreamFormat form = StreamFormat(plainText);
    std::optional<std::string> saved = editor.StreamOut(form);
    if (!saved) throw EOutOfResources(messages::kFailedToSaveStream);
    {
        // The widget takes a new mode only while empty; emptying it is no change to report.
        const uint32_t mask = editor.GetEventMask();
        editor.SetEventMask(mask & ~ENM_CHANGE);
        Finally restore([&] { editor.SetEventMask(mask | ENM_CHANGE); });
        editor.SetText("");
        editor.SetTextMode(TextMode(plainText));
        plainText_ = plainText;
    }
    if (!editor.StreamIn(form, *saved) && !editor.StreamIn(StreamFormat(!plainText), *saved)) {
        throw EOutOfResources(messages::kFailedToLoadStream);
    }
    editor.ExSetSel(TCharRange{0, 0});
    editor.ScrollCaret();
}

void TRichEditor::SetUndoLimit(int limit) {
    limit = std::max(0, limit);
    if (limit == undoLimit_) return;
    undoLimit_ = limit;
    if (editor_ != nullptr && EditorLibraryVersion() >= 2) {
        undoLimit_ = std::max(0, editor_->SetUndoLimit(limit));
    }
}

void TRichEditor::SetMaxLength(int length) {
    length = std::max(0, length);
    if (length == maxLength_) return;
    maxLength_ = length;
    if (editor_ != nullptr) editor_->LimitText(TextLimit());
}

void TRichEditor::SetAutoURLDetect(bool detect) {
    if (detect == autoURLDetect_) return;
    autoURLDetect_ = detect;
    if (editor_ != nullptr && EditorLibraryVersion() >= 2) editor_->AutoUrlDetect(detect);
}

void TRichEditor::SetHideSelection(bool hide) {
    if (hide == hideSelection_) return;
    hideSelection_ = hide;
    if (editor_ == nullptr) return;
    if (hide)
        editor_->SetOptions(TOptionsOperation::And, ~ECO_NOHIDESEL);
    else
        editor_->SetOptions(TOptionsOperation::Or, ECO_NOHIDESEL);
}

bool TRichEditor::Modified() { return editor_ != nullptr ? editor_->GetModify() : modified_; }

void TRichEditor::SetModified(bool modified) {
    modified_ = modified;
    if (editor_ != nullptr) editor_->SetModify(modified);
}

void TRichEditor::ClearText() {
    if (INativeEditor* editor = NativeEditor()) {
        editor->SetText("");
        editor->SetModify(false);
    }
}

void TRichEditor::ResetUndoHistory() {
    if (INativeEditor* editor = NativeEditor()) editor->EmptyUndoBuffer();
}

void TRichEditor::UndoLastAction() {
    if (INativeEditor* editor = NativeEditor()) editor->Undo();
}

void TRichEditor::RedoLastAction() {
    if (INativeEditor* editor = NativeEditor()) editor->Redo();
}

void TRichEditor::Loaded() {
    TWinControl::Loaded();
    SetModified(false);
}

void TRichEditor::ColorChanged() {
    TWinControl::ColorChanged();
    // The widget paints its own background, so it needs the colour now, and its window for that;
    // a colour given before the pane is placed anywhere reaches the widget when it is made.
    if (Parent() == nullptr) return;
    if (INativeEditor* editor = NativeEditor()) editor->SetBkgndColor(BackgroundRgb());
}

void TRichEditor::FontChanged() {
    TWinControl::FontChanged();
    if (editor_ != nullptr) HandOverFont();
}

uint32_t TRichEditor::EventMask() const {
    return ENM_CHANGE | ENM_SELCHANGE | ENM_REQUESTRESIZE | ENM_PROTECTED |
           (EditorLibraryVersion() >= 2 ? ENM_LINK : 0);
}

uint32_t TRichEditor::TextMode(bool plainText) const {
    return (plainText ? TM_PLAINTEXT : TM_RICHTEXT) |
           (undoLimit_ > 1 ? TM_MULTILEVELUNDO : TM_SINGLELEVELUNDO);
}

TColor TRichEditor::BackgroundRgb() const { return ColorToRGB(Color()); }

int TRichEditor::TextLimit() const { return maxLength_ == 0 ? kMaxEditorTextLength : maxLength_; }
