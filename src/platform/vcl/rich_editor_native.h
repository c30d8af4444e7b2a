#pragma once
// The requests a TRichEditor sends to the editing widget that does the real editing, and the
// interface it sends them through. The codes are those of the classic rich-edit messages, so an
// exchange recorded by a test reads like the documented set-up sequence. The GTK backend answers
// them with a text view; without a registered widget the pane edits nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/color.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/native_control.h"

// Request codes.
inline constexpr unsigned WM_SETTEXT = 0x000C;
inline constexpr unsigned WM_GETTEXTLENGTH = 0x000E;
inline constexpr unsigned WM_SETFONT = 0x0030;
inline constexpr unsigned WM_UNDO = 0x0304;
inline constexpr unsigned EM_SCROLLCARET = 0x00B7;
inline constexpr unsigned EM_GETMODIFY = 0x00B8;
inline constexpr unsigned EM_SETMODIFY = 0x00B9;
inline constexpr unsigned EM_CANUNDO = 0x00C6;
inline constexpr unsigned EM_EMPTYUNDOBUFFER = 0x00CD;
inline constexpr unsigned WM_USER = 0x0400;
inline constexpr unsigned EM_EXGETSEL = WM_USER + 52;
inline constexpr unsigned EM_EXLIMITTEXT = WM_USER + 53;
inline constexpr unsigned EM_EXSETSEL = WM_USER + 55;
inline constexpr unsigned EM_GETEVENTMASK = WM_USER + 59;
inline constexpr unsigned EM_GETLIMITTEXT = 0x00D5;
inline constexpr unsigned EM_SETBKGNDCOLOR = WM_USER + 67;
inline constexpr unsigned EM_SETCHARFORMAT = WM_USER + 68;
inline constexpr unsigned EM_SETEVENTMASK = WM_USER + 69;
inline constexpr unsigned EM_STREAMIN = WM_USER + 73;
inline constexpr unsigned EM_STREAMOUT = WM_USER + 74;
inline constexpr unsigned EM_SETOPTIONS = WM_USER + 77;
inline constexpr unsigned EM_GETOPTIONS = WM_USER + 78;
inline constexpr unsigned EM_SETUNDOLIMIT = WM_USER + 82;
inline constexpr unsigned EM_REDO = WM_USER + 84;
inline constexpr unsigned EM_CANREDO = WM_USER + 85;
inline constexpr unsigned EM_SETTEXTMODE = WM_USER + 89;
inline constexpr unsigned EM_GETTEXTMODE = WM_USER + 90;
inline constexpr unsigned EM_AUTOURLDETECT = WM_USER + 91;
inline constexpr unsigned EM_SETLANGOPTIONS = WM_USER + 120;
inline constexpr unsigned EM_GETLANGOPTIONS = WM_USER + 121;

// EM_SETCHARFORMAT scope.
inline constexpr WPARAM SCF_DEFAULT = 0;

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

// EM_SETOPTIONS operations and options.
inline constexpr WPARAM ECOOP_SET = 1;
inline constexpr WPARAM ECOOP_OR = 2;
inline constexpr WPARAM ECOOP_AND = 3;
inline constexpr WPARAM ECOOP_XOR = 4;
inline constexpr uint32_t ECO_AUTOWORDSELECTION = 0x00000001;
// The selection stays shown while the control has no focus (without it, it is hidden then).
inline constexpr uint32_t ECO_NOHIDESEL = 0x00000100;
inline constexpr uint32_t ECO_READONLY = 0x00000800;

// Text modes.
inline constexpr WPARAM TM_PLAINTEXT = 1;
inline constexpr WPARAM TM_RICHTEXT = 2;
inline constexpr WPARAM TM_SINGLELEVELUNDO = 4;
inline constexpr WPARAM TM_MULTILEVELUNDO = 8;

// Language options.
inline constexpr LPARAM IMF_AUTOFONT = 0x0002;

// Stream formats.
inline constexpr WPARAM SF_TEXT = 0x0001;
inline constexpr WPARAM SF_RTF = 0x0002;

// Character sets named in stored fonts.
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SHIFTJIS_CHARSET = 128;
inline constexpr uint8_t HANGEUL_CHARSET = 129;
inline constexpr uint8_t GB2312_CHARSET = 134;
inline constexpr uint8_t CHINESEBIG5_CHARSET = 136;

// The largest text the pane takes: 2 to the power 24, minus 1 characters.
inline constexpr int kMaxEditorTextLength = 16'777'215;

// The default character format (EM_SETCHARFORMAT, lParam points to it).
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

// A character range (EM_EXSETSEL and EM_EXGETSEL, lParam points to it); Max -1 means the end
// of the text.
struct TCharRange {
    int32_t Min = 0;
    int32_t Max = 0;
};

// Text moved in or out of the widget (EM_STREAMIN / EM_STREAMOUT, lParam points to it). Text is
// UTF-8; Error is set non-zero by a widget that cannot give or take the text in that form.
struct TEditStream {
    std::string Text;
    uint32_t Error = 0;
};

// The editing widget behind one pane: the pane's native window, which answers one request at
// once on the UI thread.
class INativeEditor : public TNativeControl {
public:
    virtual LRESULT Perform(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0) = 0;
};

class TRichEditor;
using TNativeEditorFactory = std::function<std::unique_ptr<INativeEditor>(TRichEditor& pane)>;

// Chooses the editing widget for every pane whose native window is created from now on, and the
// generation it behaves as (EditorLibraryVersion: 1 first generation, 2 or 3 second). An empty
// factory means no editing widget is available: version 1 and a pane that edits nothing.
void RegisterEditorLibrary(TNativeEditorFactory factory, int version = 3);
int EditorLibraryVersion();
