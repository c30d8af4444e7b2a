#pragma once
// The main window: the editor pane, the animation area and the "UNDO" and "REDO" buttons, all
// built from the stored description TFORM1.

#include "platform/vcl/form.h"

class TFlatButton;
class TGIFAnimator;
class TRichEditor;

class TForm1 : public TForm {
public:
    ANIMPAD_CLASS_NAME(TForm1)

    using TForm::TForm;

    const TPublishedMembers& Members() const override;

    // Owned by the window; set while its description is read.
    TRichEditor* RichEditor1 = nullptr;
    TGIFAnimator* GIFAnimator1 = nullptr;
    TFlatButton* FlatButton1 = nullptr;
    TFlatButton* FlatButton2 = nullptr;

    // The editor starts as an empty plain-text pane with nothing to undo; the animation plays
    // as its description says only where the desktop allows animations.
    void FormCreate(TObject* sender);
    // "UNDO" and "REDO".
    void FlatButton1Click(TObject* sender);
    void FlatButton2Click(TObject* sender);

    // Besides the layout: the animation stops on the frame it shows when the desktop asks for
    // no animations, and plays on from there when it allows them again.
    void DesktopSettingsChanged() override;

private:
    void FollowAnimationSetting();

    bool playsWhenAllowed_ = false;  // the animation's stored Animate
};

// The program's main window, once made.
extern TForm1* Form1;

// Makes the window's classes and its stored description known (the unit's start-up step).
void RegisterForm1Unit();
