/*
 * Fills the identifier table and the class registry with the built-in names, once per process.
 * Colours, character sets, font styles, alignments, anchors and button styles sit in one constant
 * table, which is walked entry by entry before the two component classes are registered. Lookups
 * trigger this on demand: FindIdentifier calls EnsureStandardRegistrations before it searches, so
 * no start-up call is needed for identifiers.
 */
#include "platform/vcl/standard_registrations.h"

#include <cstdint>
#include <mutex>

#include "platform/gfx/color.h"
#include "platform/vcl/class_registry.h"
#include "platform/vcl/control.h"
#include "platform/vcl/flat_button.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stored_value.h"

namespace {

// Names of every kind share this one shape and one namespace, so a name can't stand for different
// numbers in two enumerations. Colour literals hold red in the low byte: clMaroon is 0x000080,
// clNavy 0x800000.
struct NamedNumber {
    const char* name;
    int64_t value;
};

constexpr TColor System(int number) { return SystemColorValue(static_cast<SystemColor>(number)); }

template <typename E>
constexpr int64_t Ordinal(E value) {
    return static_cast<int64_t>(value);
}

// Packed as a table; the formatter would give each pair a line.
// clang-format off
const NamedNumber kIdentifiers[] = {
    // Colours.
    {"clBlack", clBlack}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", 0x00FFFF},
    {"clBlue", clBlue}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", clWhite},
    {"clNone", clNone}, {"clDefault", clDefault},
    {"clScrollBar", System(0)}, {"clBackground", System(1)}, {"clActiveCaption", System(2)},
    {"clInactiveCaption", System(3)}, {"clMenu", System(4)}, {"clWindow", System(5)},
    {"clWindowFrame", System(6)}, {"clMenuText", System(7)}, {"clWindowText", System(8)},
    {"clCaptionText", System(9)}, {"clActiveBorder", System(10)},
    {"clInactiveBorder", System(11)}, {"clAppWorkSpace", System(12)},
    {"clHighlight", System(13)}, {"clHighlightText", System(14)}, {"clBtnFace", System(15)},
    {"clBtnShadow", System(16)}, {"clGrayText", System(17)}, {"clBtnText", System(18)},
    {"clInactiveCaptionText", System(19)}, {"clBtnHighlight", System(20)},
    {"cl3DDkShadow", System(21)}, {"cl3DLight", System(22)}, {"clInfoText", System(23)},
    {"clInfoBk", System(24)},
    // Character sets.
    {"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"SYMBOL_CHARSET", 2}, {"MAC_CHARSET", 77},
    {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129}, {"JOHAB_CHARSET", 130},
    {"GB2312_CHARSET", 134}, {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161},
    {"TURKISH_CHARSET", 162}, {"VIETNAMESE_CHARSET", 163}, {"HEBREW_CHARSET", 177},
    {"ARABIC_CHARSET", 178}, {"BALTIC_CHARSET", 186}, {"RUSSIAN_CHARSET", 204},
    {"THAI_CHARSET", 222}, {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255},
    // Font styles: bit positions of the style mask.
    {"fsBold", 0}, {"fsItalic", 1}, {"fsUnderline", 2}, {"fsStrikeOut", 3},
    // Alignment and anchors.
    {"alNone", Ordinal(TAlign::alNone)}, {"alTop", Ordinal(TAlign::alTop)},
    {"alBottom", Ordinal(TAlign::alBottom)}, {"alLeft", Ordinal(TAlign::alLeft)},
    {"alRight", Ordinal(TAlign::alRight)}, {"alClient", Ordinal(TAlign::alClient)},
    {"alCustom", Ordinal(TAlign::alCustom)},
    {"akLeft", Ordinal(TAnchorKind::akLeft)}, {"akTop", Ordinal(TAnchorKind::akTop)},
    {"akRight", Ordinal(TAnchorKind::akRight)}, {"akBottom", Ordinal(TAnchorKind::akBottom)},
    // Button styles.
    {"bsAutoDetect", Ordinal(TButtonStyle::bsAutoDetect)},
    {"bsWin31", Ordinal(TButtonStyle::bsWin31)}, {"bsNew", Ordinal(TButtonStyle::bsNew)},
};
// clang-format on

void RegisterEverything() {
    // This runs inside call_once, so nothing called from here may call
    // EnsureStandardRegistrations: re-entering the same flag would deadlock. RegisterIdentifier
    // therefore doesn't call it.
    for (const NamedNumber& identifier : kIdentifiers) {
        RegisterIdentifier(identifier.name, identifier.value);
    }
    RegisterClass<TFlatButton>("TFlatButton");
    RegisterClass<TForm>("TForm");
}

}  // namespace

void EnsureStandardRegistrations() {
    static std::once_flag once;
    // Concurrent first callers block until the registration is complete, so none sees a
    // half-filled table. If it throws, the flag stays unset and the next call starts again from
    // the first identifier; those already entered pass, since the same number is accepted twice.
    std::call_once(once, RegisterEverything);
}
