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

LPARAM AsParam(const void* pointer) { return reinterpret_cast<LPARAM>(pointer); }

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

LRESULT TRichEditor::Request(unsigned message, WPARAM wParam, LPARAM lParam) {
    return editor_ != nullptr ? editor_->Perform(message, wParam, lParam) : 0;
}

LRESULT TRichEditor::SendRequest(unsigned message, WPARAM wParam, LPARAM lParam) {
    HandleNeeded();
    return Request(message, wParam, lParam);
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
        TEditStream text;
        Request(EM_STREAMOUT, plainText_ ? SF_TEXT : SF_RTF, AsParam(&text));
        if (text.Error == 0) savedText_ = std::move(text.Text);
        modified_ = Request(EM_GETMODIFY) != 0;
    }
    editor_ = nullptr;
    TWinControl::DestroyWnd();
}

void TRichEditor::RunCreationSequence() {
    const int version = EditorLibraryVersion();
    Request(WM_SETTEXT, 0, AsParam(""));
    HandOverFont();
    Request(EM_EXLIMITTEXT, 0, TextLimit());
    Request(EM_SETMODIFY, modified_ ? 1 : 0);
    Request(EM_SETEVENTMASK, 0, EventMask());
    Request(EM_SETBKGNDCOLOR, 0, BackgroundRgb());
    Request(EM_EXLIMITTEXT, 0, TextLimit());
    const LRESULT options = Request(EM_GETOPTIONS);
    const LRESULT shownSelection = hideSelection_ ? 0 : ECO_NOHIDESEL;
    Request(EM_SETOPTIONS, ECOOP_SET,
            (options & ~LRESULT{ECO_NOHIDESEL}) | ECO_AUTOWORDSELECTION | shownSelection);
    if (version >= 2) {
        Request(EM_AUTOURLDETECT, autoURLDetect_ ? 1 : 0);
        undoLimit_ = static_cast<int>(std::max<LRESULT>(0, Request(EM_SETUNDOLIMIT, undoLimit_)));
        Request(EM_SETTEXTMODE, TextMode(plainText_));
        Request(EM_SETLANGOPTIONS, 0, IMF_AUTOFONT);
    }
    if (savedText_) {
        TEditStream text;
        text.Text = std::move(*savedText_);
        savedText_.reset();
        Request(EM_STREAMIN, plainText_ ? SF_TEXT : SF_RTF, AsParam(&text));
    }
    if (version == 1) Request(WM_SETFONT, 0);
    Request(EM_SETMODIFY, modified_ ? 1 : 0);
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
    Request(EM_SETCHARFORMAT, SCF_DEFAULT, AsParam(&format));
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
    const WPARAM form = plainText ? SF_TEXT : SF_RTF;
    TEditStream saved;
    Request(EM_STREAMOUT, form, AsParam(&saved));
    if (saved.Error != 0) throw EOutOfResources(messages::kFailedToSaveStream);
    {
        // The widget takes a new mode only while empty; emptying it is no change to report.
        const auto mask = static_cast<uint32_t>(Request(EM_GETEVENTMASK));
        Request(EM_SETEVENTMASK, 0, mask & ~ENM_CHANGE);
        Finally restore([&] { Request(EM_SETEVENTMASK, 0, mask | ENM_CHANGE); });
        Request(WM_SETTEXT, 0, AsParam(""));
        Request(EM_SETTEXTMODE, TextMode(plainText));
        plainText_ = plainText;
    }
    TEditStream text;
    text.Text = saved.Text;
    Request(EM_STREAMIN, form, AsParam(&text));
    if (text.Error != 0) {
        TEditStream otherForm;
        otherForm.Text = std::move(saved.Text);
        Request(EM_STREAMIN, plainText ? SF_RTF : SF_TEXT, AsParam(&otherForm));
        if (otherForm.Error != 0) throw EOutOfResources(messages::kFailedToLoadStream);
    }
    const TCharRange start{0, 0};
    Request(EM_EXSETSEL, 0, AsParam(&start));
    Request(EM_SCROLLCARET);
}

void TRichEditor::SetUndoLimit(int limit) {
    limit = std::max(0, limit);
    if (limit == undoLimit_) return;
    undoLimit_ = limit;
    if (editor_ != nullptr && EditorLibraryVersion() >= 2) {
        undoLimit_ = static_cast<int>(std::max<LRESULT>(0, Request(EM_SETUNDOLIMIT, limit)));
    }
}

void TRichEditor::SetMaxLength(int length) {
    length = std::max(0, length);
    if (length == maxLength_) return;
    maxLength_ = length;
    Request(EM_EXLIMITTEXT, 0, TextLimit());
}

void TRichEditor::SetAutoURLDetect(bool detect) {
    if (detect == autoURLDetect_) return;
    autoURLDetect_ = detect;
    if (EditorLibraryVersion() >= 2) Request(EM_AUTOURLDETECT, detect ? 1 : 0);
}

void TRichEditor::SetHideSelection(bool hide) {
    if (hide == hideSelection_) return;
    hideSelection_ = hide;
    if (hide)
        Request(EM_SETOPTIONS, ECOOP_AND, ~LPARAM{ECO_NOHIDESEL});
    else
        Request(EM_SETOPTIONS, ECOOP_OR, ECO_NOHIDESEL);
}

bool TRichEditor::Modified() { return editor_ != nullptr ? Request(EM_GETMODIFY) != 0 : modified_; }

void TRichEditor::SetModified(bool modified) {
    modified_ = modified;
    Request(EM_SETMODIFY, modified ? 1 : 0);
}

void TRichEditor::ClearText() {
    HandleNeeded();
    Request(WM_SETTEXT, 0, AsParam(""));
    Request(EM_SETMODIFY, 0);
}

void TRichEditor::ResetUndoHistory() { SendRequest(EM_EMPTYUNDOBUFFER); }

void TRichEditor::UndoLastAction() { SendRequest(WM_UNDO); }

void TRichEditor::RedoLastAction() { SendRequest(EM_REDO); }

void TRichEditor::Loaded() {
    TWinControl::Loaded();
    SetModified(false);
}

void TRichEditor::ColorChanged() {
    TWinControl::ColorChanged();
    // The widget paints its own background, so it needs the colour now, and its window for that;
    // a colour given before the pane is placed anywhere reaches the widget when it is made.
    if (Parent() == nullptr) return;
    SendRequest(EM_SETBKGNDCOLOR, 0, BackgroundRgb());
}

void TRichEditor::FontChanged() {
    TWinControl::FontChanged();
    if (editor_ != nullptr) HandOverFont();
}

uint32_t TRichEditor::EventMask() const {
    return ENM_CHANGE | ENM_SELCHANGE | ENM_REQUESTRESIZE | ENM_PROTECTED |
           (EditorLibraryVersion() >= 2 ? ENM_LINK : 0);
}

WPARAM TRichEditor::TextMode(bool plainText) const {
    return (plainText ? TM_PLAINTEXT : TM_RICHTEXT) |
           (undoLimit_ > 1 ? TM_MULTILEVELUNDO : TM_SINGLELEVELUNDO);
}

LPARAM TRichEditor::BackgroundRgb() const { return ColorToRGB(Color()); }

LPARAM TRichEditor::TextLimit() const {
    return maxLength_ == 0 ? kMaxEditorTextLength : maxLength_;
}
