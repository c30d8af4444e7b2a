// The main window built from its stored description, and the order in which the editor pane is
// set up while that happens.

#include "app/form1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "anim/gif_animator.h"
#include "platform/vcl/application.h"
#include "platform/vcl/class_registry.h"
#include "platform/vcl/flat_button.h"
#include "platform/vcl/rich_editor.h"
#include "platform/vcl/rich_editor_fake.h"
#include "platform/vcl/ui_thread.h"
#include "platform/vcl/vcl_test_support.h"

namespace {

class Form1Test : public ::testing::Test {
protected:
    void SetUp() override {
        MarkUIThread();
        RegisterForm1Unit();
    }

    RecordingEditorLibrary library_;
};

// Index of the first request of this name at or after `from`; -1 if none.
int Find(const TRecordingEditor& widget, const std::string& name, size_t from = 0) {
    for (size_t i = from; i < widget.requests.size(); ++i) {
        if (widget.requests[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

TEST_F(Form1Test, EditorIsSetUpRichAtCreationThenPlainClearedAndEmptiedInFormCreate) {
    std::unique_ptr<TForm1> form(MakeForm<TForm1>(nullptr));
    const TRecordingEditor& widget = *library_.Last();
    const auto& r = widget.requests;

    // Creation, when the stored colour needs the native window: rich text, multi-level undo.
    ASSERT_EQ(r.front().name, "SetText");
    const int richMode = Find(widget, "SetTextMode");
    ASSERT_GE(richMode, 0);
    EXPECT_EQ(r[richMode].value, 10);
    EXPECT_EQ(r[Find(widget, "SetUndoLimit")].value, 100);
    const int colour = Find(widget, "SetBkgndColor", richMode);
    ASSERT_GT(colour, richMode) << "the colour change itself follows the creation sequence";
    EXPECT_EQ(r[colour].value, 0xFFFFFF);

    // The stored font values hand the font over; the last one carries the whole stored font.
    int lastFont = -1;
    for (int i = colour; (i = Find(widget, "SetCharFormat", i + 1)) >= 0;) lastFont = i;
    ASSERT_GT(lastFont, colour);
    EXPECT_EQ(r[lastFont].format.CharSet, CHINESEBIG5_CHARSET);
    EXPECT_EQ(r[lastFont].format.Height, 200);
    EXPECT_EQ(r[lastFont].format.FaceName, "MS Sans Serif");

    // After loading: the modified flag cleared. Then FormCreate: the plain-text switch (9), the
    // clear, the emptied undo history; nothing after that.
    const int loaded = Find(widget, "SetModify", lastFont);
    ASSERT_GT(loaded, lastFont);
    EXPECT_EQ(r[loaded].value, 0);
    const std::vector<std::string> formCreate = {
        "StreamOut", "GetEventMask", "SetEventMask", "SetText", "SetTextMode", "SetEventMask",
        "StreamIn",  "ExSetSel",     "ScrollCaret",  "SetText", "SetModify",   "EmptyUndoBuffer",
    };
    const std::vector<std::string> all = widget.Names();
    ASSERT_EQ(std::vector<std::string>(all.begin() + loaded + 1, all.end()), formCreate);
    EXPECT_EQ(r[loaded + 5].value, 9);
    EXPECT_EQ(widget.textMode, 9u);
    EXPECT_EQ(widget.text, "");
    EXPECT_FALSE(widget.modified);
}

TEST_F(Form1Test, DescriptionMakesTheFieldsWithTheirStoredValues) {
    std::unique_ptr<TForm1> form(MakeForm<TForm1>(nullptr));
    EXPECT_EQ(form->Caption(), "Form1");
    EXPECT_EQ(form->BoundsRect(), Rect(192, 114, 192 + 382, 114 + 318));
    EXPECT_EQ(form->Color(), clWhite);
    ASSERT_NE(form->RichEditor1, nullptr);
    ASSERT_NE(form->FlatButton1, nullptr);
    ASSERT_NE(form->FlatButton2, nullptr);
    ASSERT_NE(form->GIFAnimator1, nullptr);
    EXPECT_EQ(form->GIFAnimator1->BoundsRect(), Rect(0, 180, 106, 280));
    EXPECT_EQ(form->RichEditor1->BoundsRect(), Rect(0, 0, 373, 190));
    EXPECT_EQ(form->FlatButton1->BoundsRect(), Rect(117, 204, 193, 268));
    EXPECT_EQ(form->FlatButton2->BoundsRect(), Rect(207, 204, 283, 268));
    EXPECT_EQ(form->FlatButton1->Caption(), "UNDO");
    EXPECT_EQ(form->FlatButton2->Caption(), "REDO");
    EXPECT_TRUE(form->RichEditor1->PlainText());
    EXPECT_FALSE(form->RichEditor1->Ctl3D());
    EXPECT_EQ(form->RichEditor1->Font()->Height(), -13);
    EXPECT_EQ(form->RichEditor1->TabOrder(), 0);
    // Painting order: the animation, the buttons, then the editor above them all.
    ASSERT_EQ(form->ControlCount(), 4);
    EXPECT_EQ(form->Controls(0), form->GIFAnimator1);
    EXPECT_EQ(form->Controls(1), form->FlatButton1);
    EXPECT_EQ(form->Controls(2), form->FlatButton2);
    EXPECT_EQ(form->Controls(3), form->RichEditor1);
}

// The window on a screen of another resolution, as the description's scaling step lays it out:
// the window font first (-11 at 96 becomes -14 at 120 and -17 at 144), then every control by
// the new line height over the stored 13 (17/13, 20/13), the client area with them. The
// animation keeps its picture's size at its scaled place, so the editor hides more of its top.
struct ScreenCase {
    int pixelsPerInch;
    int formFont;
    TSize client;
    TRect animation, editor, undo, redo;
    int editorFont;
};

class Form1ScreenTest : public Form1Test, public testing::WithParamInterface<ScreenCase> {};

TEST_P(Form1ScreenTest, TheLayoutScalesWithTheScreensResolution) {
    const ScreenCase& c = GetParam();
    const ScreenResolution screen(c.pixelsPerInch);
    std::unique_ptr<TForm1> form(MakeForm<TForm1>(nullptr));
    EXPECT_EQ(form->Font()->Height(), c.formFont);
    EXPECT_EQ((TSize{form->ClientWidth(), form->ClientHeight()}), c.client);
    EXPECT_EQ(form->GIFAnimator1->BoundsRect(), c.animation);
    EXPECT_EQ(form->RichEditor1->BoundsRect(), c.editor);
    EXPECT_EQ(form->FlatButton1->BoundsRect(), c.undo);
    EXPECT_EQ(form->FlatButton2->BoundsRect(), c.redo);
    EXPECT_EQ(form->RichEditor1->Font()->Height(), c.editorFont);
    // Every control is inside the client area: no scroll bars.
    EXPECT_LE(form->ControlExtent().cx, c.client.cx);
    EXPECT_LE(form->ControlExtent().cy, c.client.cy);
    // The buttons take the window's scaled font; the editor its own, handed over as 10 points
    // at the screen's resolution.
    EXPECT_EQ(form->FlatButton1->Font()->Height(), c.formFont);
    const TRecordingEditor& widget = *library_.Last();
    int lastFont = -1;
    for (int i = -1; (i = Find(widget, "SetCharFormat", i + 1)) >= 0;) lastFont = i;
    ASSERT_GE(lastFont, 0);
    EXPECT_EQ(widget.requests[lastFont].format.Height, 200);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Resolutions, Form1ScreenTest,
    testing::Values(
        //         dpi, font, client,     animation,              editor,
        //         UNDO,                     REDO,                     editor font
        ScreenCase{96,  -11,  {374, 284}, Rect(0, 180, 106, 280), Rect(0, 0, 373, 190),
                   Rect(117, 204, 193, 268), Rect(207, 204, 283, 268), -13},
        ScreenCase{120, -14,  {489, 371}, Rect(0, 235, 106, 335), Rect(0, 0, 488, 248),
                   Rect(153, 267, 252, 350), Rect(271, 267, 370, 350), -17},
        ScreenCase{144, -17,  {575, 437}, Rect(0, 277, 106, 377), Rect(0, 0, 574, 292),
                   Rect(180, 314, 297, 412), Rect(318, 314, 435, 412), -20}),
    [](const testing::TestParamInfo<ScreenCase>& info) {
        return std::to_string(info.param.pixelsPerInch) + "Dpi";
    });
// clang-format on

TEST_F(Form1Test, ButtonsUndoAndRedoInTheEditor) {
    std::unique_ptr<TForm1> form(MakeForm<TForm1>(nullptr));
    TRecordingEditor& widget = *library_.Last();
    widget.requests.clear();
    form->FlatButton1->Click();
    form->FlatButton2->Click();
    EXPECT_EQ(widget.Names(), (std::vector<std::string>{"Undo", "Redo"}));
}

TEST_F(Form1Test, MissingDescriptionFailsWithTheClassName) {
    UnregisterResource("TFORM1");
    try {
        std::unique_ptr<TForm1> form(MakeForm<TForm1>(nullptr));
        FAIL() << "no failure";
    } catch (const EResNotFound& failure) {
        EXPECT_STREQ(failure.what(), "Resource TForm1 not found");
    }
    RegisterForm1Unit();
}

}  // namespace
