#include "app/form1.h"

#include <string_view>

#include "app/form1_description.h"
#include "anim/gif_animator.h"
#include "platform/vcl/class_registry.h"
#include "platform/vcl/desktop_preferences.h"
#include "platform/vcl/flat_button.h"
#include "platform/vcl/properties.h"
#include "platform/vcl/rich_editor.h"

TForm1* Form1 = nullptr;

const TPublishedMembers& TForm1::Members() const {
    static const TPublishedMembers members(
        TForm::Members(), {
                              Field("RichEditor1", &TForm1::RichEditor1),
                              Field("GIFAnimator1", &TForm1::GIFAnimator1),
                              Field("FlatButton1", &TForm1::FlatButton1),
                              Field("FlatButton2", &TForm1::FlatButton2),
                              Method("FormCreate", &TForm1::FormCreate),
                              Method("FlatButton1Click", &TForm1::FlatButton1Click),
                              Method("FlatButton2Click", &TForm1::FlatButton2Click),
                          });
    return members;
}

void TForm1::FormCreate(TObject*) {
    RichEditor1->SetPlainText(true);
    RichEditor1->ClearText();
    RichEditor1->ResetUndoHistory();
    playsWhenAllowed_ = GIFAnimator1->Animate();
    FollowAnimationSetting();
}

void TForm1::DesktopSettingsChanged() {
    TForm::DesktopSettingsChanged();
    FollowAnimationSetting();
}

// Playing is the control's own switch: off, its timer stops and no tick runs at all.
void TForm1::FollowAnimationSetting() {
    GIFAnimator1->SetAnimate(playsWhenAllowed_ && DesktopAllowsAnimations());
}

void TForm1::FlatButton1Click(TObject*) { RichEditor1->UndoLastAction(); }

void TForm1::FlatButton2Click(TObject*) { RichEditor1->RedoLastAction(); }

void RegisterForm1Unit() {
    RegisterClass<TRichEditor>("TRichEditor");
    RegisterClass<TGIFAnimator>("TGIFAnimator");
    RegisterStaticResource("TFORM1", Form1Description());
    // The program's icon travels with its main window's unit, as the window's description does.
    // The build installs the pictures into the desktop's icon theme under this name.
    RegisterResource("MAINICON", std::string_view(ANIMPAD_ICON_NAME));
}
