#pragma once
// What a TRichEditor asks of the editing widget that does the real editing: one call per
// request, each named after the classic rich-edit message it stands for (the message is named
// beside it), so that an exchange recorded by a test reads like the documented set-up
// sequence and the compiler checks what travels. The GTK backend answers with a text view;
// without a registered widget the pane edits nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gfx/color.h"
#include "platform/vcl/native_control.h"

// Character format mask and effects.
inline constexpr uint32_t CFM_BOLD = 0x00000001;
inline constexpr uint32_t CFM_ITALIC = 0x00000002;
inline constexpr uint32_t CFM_UNDERLINE = 0x00000004;
inline constexpr uint32_t CFM_STRIKEOUT = 0x00000008;
inline constexpr uint32_t CFM_WEIGHT = 0x00400000;
inline constexpr uint32_t CFM_CHARSET = 0x08000000;
inline constexpr uint32_t CFM_FACE = 0x20000000;
inline constexpr uint32_t CFM_COLOR = 0x40000000;
inline constexpr uint32_t CFM_SIZE = 0x80000000;
inline constexpr uint32_t CFE_BOLD = CFM_BOLD;
inline constexpr uint32_t CFE_ITALIC = CFM_ITALIC;
inline constexpr uint32_t CFE_UNDERLINE = CFM_UNDERLINE;
inline constexpr uint32_t CFE_STRIKEOUT = CFM_STRIKEOUT;
inline constexpr uint32_t CFE_AUTOCOLOR = CFM_COLOR;

// Notification mask.
inline constexpr uint32_t ENM_CHANGE = 0x00000001;
inline constexpr uint32_t ENM_REQUESTRESIZE = 0x00040000;
inline constexpr uint32_t ENM_SELCHANGE = 0x00080000;
inline constexpr uint32_t ENM_PROTECTED = 0x00200000;
inline constexpr uint32_t ENM_LINK = 0x04000000;

// How SetOptions combines the options it is given with those in force.
enum class TOptionsOperation : uint8_t { Set, Or, And, Xor };

// Options.
inline constexpr uint32_t ECO_AUTOWORDSELECTION = 0x00000001;
// The selection stays shown while the control has no focus (without it, it is hidden then).
inline constexpr uint32_t ECO_NOHIDESEL = 0x00000100;
inline constexpr uint32_t ECO_READONLY = 0x00000800;

// Text modes.
inline constexpr uint32_t TM_PLAINTEXT = 1;
inline constexpr uint32_t TM_RICHTEXT = 2;
inline constexpr uint32_t TM_SINGLELEVELUNDO = 4;
inline constexpr uint32_t TM_MULTILEVELUNDO = 8;

// Language options.
inline constexpr uint32_t IMF_AUTOFONT = 0x0002;

// The forms text is streamed in and out in: plain UTF-8, or rich text.
enum class TStreamFormat : uint8_t { Text, Rtf };

// Character sets named in stored fonts.
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SHIFTJIS_CHARSET = 128;
inline constexpr uint8_t HANGEUL_CHARSET = 129;
inline constexpr uint8_t GB2312_CHARSET = 134;
inline constexpr uint8_t CHINESEBIG5_CHARSET = 136;

// The largest text the pane takes: 2 to the power 24, minus 1 characters.
inline constexpr int kMaxEditorTextLength = 16'777'215;

// The default character format (SetCharFormat).
struct TCharFormat {
    uint32_t Size = 84;  // 84 for the second-generation layout, 60 for the first
    uint32_t Mask = 0;
    uint32_t Effects = 0;
    int32_t Height = 0;    // in twentieths of a point
    TColor TextColor = 0;  // RGB, used unless CFE_AUTOCOLOR is set
    uint8_t CharSet = DEFAULT_CHARSET;
    uint8_t PitchAndFamily = 0;
    std::string FaceName;  // at most 31 characters
    uint16_t Weight = 400;
};

// A character range (ExSetSel, ExGetSel); Max -1 means the end of the text.
struct TCharRange {
    int32_t Min = 0;
    int32_t Max = 0;
};

// The editing widget behind one pane: the pane's native window, which answers one request at
// once on the UI thread.
class INativeEditor : public TNativeControl {
public:
    // WM_SETTEXT: the whole text, taken as no undoable action.
    virtual void SetText(std::string_view text) = 0;
    // WM_SETFONT, sent by a pane of the first generation only, with no font: the font itself
    // arrives as the default character format.
    virtual void SetFont() = 0;
    // EM_SETCHARFORMAT for the default format (SCF_DEFAULT): the pane's one font.
    virtual void SetCharFormat(const TCharFormat& format) = 0;
    // EM_EXLIMITTEXT: the most characters the text may hold; 0 or less stands for 65,536.
    virtual void LimitText(int maxCharacters) = 0;
    // EM_SETMODIFY, EM_GETMODIFY: whether the text changed since the flag was last cleared.
    virtual void SetModify(bool modified) = 0;
    virtual bool GetModify() = 0;
    // EM_SETEVENTMASK (returns the mask it replaces), EM_GETEVENTMASK.
    virtual uint32_t SetEventMask(uint32_t mask) = 0;
    virtual uint32_t GetEventMask() = 0;
    // EM_SETBKGNDCOLOR: the colour behind the text, an RGB value; returns the previous one.
    virtual TColor SetBkgndColor(TColor rgb) = 0;
    // EM_GETOPTIONS, EM_SETOPTIONS (returns the options in force after it).
    virtual uint32_t GetOptions() = 0;
    virtual uint32_t SetOptions(TOptionsOperation operation, uint32_t options) = 0;
    // EM_AUTOURLDETECT: whether links in the text are marked.
    virtual void AutoUrlDetect(bool detect) = 0;
    // EM_SETUNDOLIMIT: the depth asked for the undo history; returns the depth granted.
    virtual int SetUndoLimit(int limit) = 0;
    // EM_SETTEXTMODE: TM_ flags. Taken only while the widget holds no text and the flags do not
    // contradict each other; false (nothing changed) otherwise.
    virtual bool SetTextMode(uint32_t mode) = 0;
    // EM_SETLANGOPTIONS: IMF_ flags.
    virtual void SetLangOptions(uint32_t options) = 0;
    // EM_STREAMIN: replaces the text with text in the given form; false (nothing changed) when
    // the widget cannot take it in that form.
    virtual bool StreamIn(TStreamFormat format, std::string_view text) = 0;
    // EM_STREAMOUT: the text in the given form; nothing when the widget cannot give it so.
    virtual std::optional<std::string> StreamOut(TStreamFormat format) = 0;
    // EM_EXSETSEL: selects the range, the caret at its end; a negative Min only drops the
    // selection. EM_EXGETSEL: the selection, or the caret as an empty range.
    virtual void ExSetSel(TCharRange range) = 0;
    virtual TCharRange ExGetSel() = 0;
    // EM_SCROLLCARET: brings the caret into view.
    virtual void ScrollCaret() = 0;
    // EM_EMPTYUNDOBUFFER: forgets the undo and redo history.
    virtual void EmptyUndoBuffer() = 0;
    // WM_UNDO, EM_REDO: false when there was nothing to take back or apply again.
    virtual bool Undo() = 0;
    virtual bool Redo() = 0;
};

class TRichEditor;
using TNativeEditorFactory = std::function<std::unique_ptr<INativeEditor>(TRichEditor& pane)>;

// Chooses the editing widget for every pane whose native window is created from now on, and the
// generation it behaves as (EditorLibraryVersion: 1 first generation, 2 or 3 second). An empty
// factory means no editing widget is available: version 1 and a pane that edits nothing.
void RegisterEditorLibrary(TNativeEditorFactory factory, int version = 3);
int EditorLibraryVersion();
