// The editor pane: the requests it sends its widget, in order (the widget refuses a change of
// text mode unless it is empty, so the order is part of the protocol), what the widget ends up
// with, and what the pane makes of the answers.

#include "platform/vcl/rich_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/form.h"
#include "platform/vcl/rich_editor_fake.h"
#include "platform/vcl/ui_thread.h"

namespace {

constexpr LPARAM kAllNotifications =
    ENM_CHANGE | ENM_SELCHANGE | ENM_REQUESTRESIZE | ENM_PROTECTED | ENM_LINK;

class RichEditorTest : public ::testing::Test {
protected:
    void SetUp() override { MarkUIThread(); }

    // A pane placed in a form, its native window made the way start-up makes it: by its colour.
    TRichEditor* PlacePane(bool createWindow = true) {
        pane_ = new TRichEditor(form_.get());
        pane_->SetParent(form_.get());
        if (createWindow) pane_->SetColor(clWhite);
        return pane_;
    }

    TRecordingEditor& Widget() { return *library_->Last(); }

    std::unique_ptr<RecordingEditorLibrary> library_ = std::make_unique<RecordingEditorLibrary>();
    std::unique_ptr<TForm> form_ = std::make_unique<TForm>(nullptr);
    TRichEditor* pane_ = nullptr;
};

TEST_F(RichEditorTest, CreationSequenceSetsUpARichTextWidgetWithMultiLevelUndo) {
    PlacePane();
    const std::vector<unsigned> expected = {
        WM_SETTEXT,        EM_SETCHARFORMAT, EM_EXLIMITTEXT,   EM_SETMODIFY,
        EM_SETEVENTMASK,   EM_SETBKGNDCOLOR, EM_EXLIMITTEXT,   EM_GETOPTIONS,
        EM_SETOPTIONS,     EM_AUTOURLDETECT, EM_SETUNDOLIMIT,  EM_SETTEXTMODE,
        EM_SETLANGOPTIONS, EM_SETMODIFY,     EM_SETBKGNDCOLOR,  // the colour change itself
    };
    ASSERT_EQ(Widget().Messages(), expected);
    const auto& r = Widget().requests;
    EXPECT_EQ(r[0].text, "");
    EXPECT_EQ(r[2].lParam, kMaxEditorTextLength);
    EXPECT_EQ(r[3].wParam, 0u);
    EXPECT_EQ(r[4].lParam, kAllNotifications);
    EXPECT_EQ(r[6].lParam, kMaxEditorTextLength);
    EXPECT_EQ(r[8].wParam, ECOOP_SET);
    EXPECT_EQ(r[8].lParam, LPARAM(ECO_AUTOWORDSELECTION));
    EXPECT_EQ(r[9].wParam, 1u);
    EXPECT_EQ(r[10].wParam, 100u);
    EXPECT_EQ(r[11].wParam, TM_RICHTEXT | TM_MULTILEVELUNDO);
    EXPECT_EQ(r[12].lParam, IMF_AUTOFONT);
    EXPECT_EQ(r[14].lParam, LPARAM(0xFFFFFF));
    EXPECT_TRUE(pane_->HandleAllocated());
    // What the widget ended up with, whatever the order of the way there.
    EXPECT_EQ(Widget().textMode, TM_RICHTEXT | TM_MULTILEVELUNDO);
    EXPECT_EQ(Widget().eventMask, uint32_t(kAllNotifications));
    EXPECT_NE(Widget().options & ECO_AUTOWORDSELECTION, 0u);
    EXPECT_EQ(Widget().text, "");
}

TEST_F(RichEditorTest, FirstGenerationWidgetGetsNoUndoTextModeLinksOrLanguageOptions) {
    library_.reset();
    library_ = std::make_unique<RecordingEditorLibrary>(1);
    EXPECT_EQ(EditorLibraryVersion(), 1);
    PlacePane();
    const std::vector<unsigned> expected = {
        WM_SETTEXT,      EM_SETCHARFORMAT, EM_EXLIMITTEXT, EM_SETMODIFY,
        EM_SETEVENTMASK, EM_SETBKGNDCOLOR, EM_EXLIMITTEXT, EM_GETOPTIONS,
        EM_SETOPTIONS,   WM_SETFONT,       EM_SETMODIFY,   EM_SETBKGNDCOLOR,
    };
    ASSERT_EQ(Widget().Messages(), expected);
    EXPECT_EQ(Widget().requests[1].format.Size, 60u);
    EXPECT_EQ(Widget().requests[1].format.Mask & CFM_WEIGHT, 0u);
    EXPECT_EQ(Widget().requests[4].lParam, kAllNotifications & ~LPARAM(ENM_LINK));

    // The first generation stays in its own mode: the setting is only recorded.
    Widget().requests.clear();
    pane_->SetPlainText(true);
    EXPECT_TRUE(pane_->PlainText());
    EXPECT_TRUE(Widget().requests.empty());
}

TEST_F(RichEditorTest, EveryFontChangeHandsTheFontOverAsTheDefaultCharacterFormat) {
    PlacePane();
    Widget().requests.clear();
    pane_->Font()->SetCharset(CHINESEBIG5_CHARSET);
    pane_->Font()->SetHeight(-13);
    pane_->Font()->SetName("MS Sans Serif");  // unchanged: no hand-over
    ASSERT_EQ(Widget().Messages(), (std::vector<unsigned>{EM_SETCHARFORMAT, EM_SETCHARFORMAT}));
    const TRecordedRequest& last = Widget().requests.back();
    EXPECT_EQ(last.wParam, SCF_DEFAULT);
    const TCharFormat& format = last.format;
    EXPECT_EQ(format.Size, 84u);
    EXPECT_EQ(format.Mask, CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE |
                               CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_WEIGHT);
    EXPECT_EQ(format.Effects, CFE_AUTOCOLOR);
    EXPECT_EQ(format.Height, 200) << "13 pixels are 9.75 points, rounded to 10";
    EXPECT_EQ(format.CharSet, CHINESEBIG5_CHARSET);
    EXPECT_EQ(format.PitchAndFamily, 0);
    EXPECT_EQ(format.FaceName, "MS Sans Serif");
    EXPECT_EQ(format.Weight, 400);

    pane_->Font()->SetStyle(fsBold | fsItalic);
    pane_->Font()->SetColor(clRed);
    const TCharFormat& styled = Widget().requests.back().format;
    EXPECT_EQ(styled.Effects, CFE_BOLD | CFE_ITALIC);
    EXPECT_EQ(styled.TextColor, clRed);
    EXPECT_EQ(styled.Weight, 700);
}

TEST_F(RichEditorTest, PlainTextSwitchEmptiesTheWidgetChangesModeAndKeepsTheText) {
    PlacePane();
    Widget().text = "kept";
    Widget().requests.clear();
    pane_->SetPlainText(true);
    const std::vector<unsigned> expected = {
        EM_STREAMOUT,    EM_GETEVENTMASK, EM_SETEVENTMASK, WM_SETTEXT,     EM_SETTEXTMODE,
        EM_SETEVENTMASK, EM_STREAMIN,     EM_EXSETSEL,     EM_SCROLLCARET,
    };
    ASSERT_EQ(Widget().Messages(), expected);
    const auto& r = Widget().requests;
    EXPECT_EQ(r[0].wParam, SF_TEXT);
    EXPECT_EQ(r[2].lParam, kAllNotifications & ~LPARAM(ENM_CHANGE));
    EXPECT_EQ(r[4].wParam, TM_PLAINTEXT | TM_MULTILEVELUNDO);
    EXPECT_EQ(r[5].lParam, kAllNotifications);
    EXPECT_EQ(r[6].wParam, SF_TEXT);
    EXPECT_EQ(Widget().text, "kept");
    EXPECT_EQ(Widget().textMode, TM_PLAINTEXT | TM_MULTILEVELUNDO);
    EXPECT_EQ(Widget().eventMask, uint32_t(kAllNotifications)) << "notifications are back on";
    EXPECT_TRUE(pane_->PlainText());

    Widget().requests.clear();
    pane_->SetPlainText(true);
    EXPECT_TRUE(Widget().requests.empty()) << "an unchanged value sends nothing";
}

TEST_F(RichEditorTest, PlainTextSwitchFailuresAreReportedAndLeaveNotificationsOn) {
    PlacePane();
    Widget().text = "words";
    Widget().failStreamOut = true;
    try {
        pane_->SetPlainText(true);
        FAIL() << "no failure";
    } catch (const EOutOfResources& failure) {
        EXPECT_STREQ(failure.what(), "Failed to Save Stream");
    }
    EXPECT_FALSE(pane_->PlainText());
    EXPECT_EQ(Widget().text, "words");

    Widget().failStreamOut = false;
    Widget().refusedStreamInForms = {SF_TEXT};
    pane_->SetPlainText(true);
    EXPECT_EQ(Widget().requests.back().message, EM_SCROLLCARET);
    EXPECT_EQ(Widget().text, "words") << "loaded in the other form";

    Widget().refusedStreamInForms = {SF_TEXT, SF_RTF};
    try {
        pane_->SetPlainText(false);
        FAIL() << "no failure";
    } catch (const EOutOfResources& failure) {
        EXPECT_STREQ(failure.what(), "Failed to Load Stream");
    }
    EXPECT_EQ(Widget().eventMask, uint32_t(kAllNotifications));
}

TEST_F(RichEditorTest, UndoLimitIsWhatTheWidgetGrantsAndDecidesTheUndoMode) {
    PlacePane(false);
    pane_->SetPlainText(true);  // no native window yet: only recorded
    pane_->SetUndoLimit(50);
    pane_->SetColor(clWhite);
    EXPECT_EQ(pane_->UndoLimit(), 50);
    const auto& r = Widget().requests;
    EXPECT_EQ(r[11].message, EM_SETTEXTMODE);
    EXPECT_EQ(r[11].wParam, TM_PLAINTEXT | TM_MULTILEVELUNDO);

    Widget().undoLimitGranted = 1;
    pane_->SetUndoLimit(100);
    EXPECT_EQ(pane_->UndoLimit(), 1);
    Widget().textMode = 0;
    pane_->SetPlainText(false);
    EXPECT_EQ(Widget().textMode, TM_RICHTEXT | TM_SINGLELEVELUNDO);
}

TEST_F(RichEditorTest, OperationsSendTheirRequestsAndMakeTheNativeWindowFirst) {
    PlacePane(false);
    pane_->ClearText();
    ASSERT_NE(library_->Last(), nullptr) << "ClearText made the native window";
    Widget().requests.clear();
    Widget().modified = true;
    pane_->ClearText();
    pane_->ResetUndoHistory();
    pane_->UndoLastAction();
    pane_->RedoLastAction();
    EXPECT_EQ(Widget().Messages(), (std::vector<unsigned>{WM_SETTEXT, EM_SETMODIFY,
                                                          EM_EMPTYUNDOBUFFER, WM_UNDO, EM_REDO}));
    EXPECT_EQ(Widget().requests[0].text, "");
    EXPECT_FALSE(Widget().modified);
    EXPECT_EQ(EM_REDO, 0x454u);
}

TEST_F(RichEditorTest, WithoutAnEditingWidgetThePaneEditsNothingAndNeverFails) {
    library_.reset();
    EXPECT_EQ(EditorLibraryVersion(), 1);
    PlacePane();
    pane_->SetPlainText(true);
    pane_->ClearText();
    pane_->ResetUndoHistory();
    pane_->UndoLastAction();
    pane_->RedoLastAction();
    EXPECT_EQ(pane_->SendRequest(WM_GETTEXTLENGTH), 0);
    EXPECT_TRUE(pane_->PlainText());
}

// The length limit, the hidden selection and link detection, as a description sets them: held
// until the widget is made and handed over in its creation sequence, and sent at once after.
TEST_F(RichEditorTest, StoredSettingsReachTheWidgetWhenMadeAndAtOnceAfterwards) {
    PlacePane(false);
    pane_->SetMaxLength(500);
    pane_->SetHideSelection(false);
    pane_->SetAutoURLDetect(false);
    EXPECT_FALSE(pane_->HandleAllocated());
    pane_->SetColor(clWhite);
    const auto& r = Widget().requests;
    ASSERT_EQ(r.size(), 15u);
    EXPECT_EQ(r[2].lParam, 500);
    EXPECT_EQ(r[6].lParam, 500);
    EXPECT_EQ(r[8].lParam, LPARAM(ECO_AUTOWORDSELECTION | ECO_NOHIDESEL));
    EXPECT_EQ(r[9].message, EM_AUTOURLDETECT);
    EXPECT_EQ(r[9].wParam, 0u);

    const struct {
        const char* name;
        void (*change)(TRichEditor&);
        unsigned message;
        WPARAM wParam;
        LPARAM lParam;
    } changes[] = {
        {"no limit", [](TRichEditor& p) { p.SetMaxLength(0); }, EM_EXLIMITTEXT, 0,
         kMaxEditorTextLength},
        {"a negative limit is none", [](TRichEditor& p) { p.SetMaxLength(-3); }, 0, 0, 0},
        {"a limit", [](TRichEditor& p) { p.SetMaxLength(7); }, EM_EXLIMITTEXT, 0, 7},
        {"selection hidden", [](TRichEditor& p) { p.SetHideSelection(true); }, EM_SETOPTIONS,
         ECOOP_AND, ~LPARAM{ECO_NOHIDESEL}},
        {"selection shown", [](TRichEditor& p) { p.SetHideSelection(false); }, EM_SETOPTIONS,
         ECOOP_OR, ECO_NOHIDESEL},
        {"links detected", [](TRichEditor& p) { p.SetAutoURLDetect(true); }, EM_AUTOURLDETECT, 1, 0},
        {"links again: nothing to send", [](TRichEditor& p) { p.SetAutoURLDetect(true); }, 0, 0, 0},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const size_t before = r.size();
        c.change(*pane_);
        if (c.message == 0) {
            EXPECT_EQ(r.size(), before);
            continue;
        }
        ASSERT_EQ(r.size(), before + 1);
        EXPECT_EQ(r.back().message, c.message);
        EXPECT_EQ(r.back().wParam, c.wParam);
        EXPECT_EQ(r.back().lParam, c.lParam);
    }
}

}  // namespace
