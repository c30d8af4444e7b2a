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

constexpr uint32_t kAllNotifications =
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
    const std::vector<std::string> expected = {
        "SetText",        "SetCharFormat", "LimitText",     "SetModify",
        "SetEventMask",   "SetBkgndColor", "LimitText",     "GetOptions",
        "SetOptions",     "AutoUrlDetect", "SetUndoLimit",  "SetTextMode",
        "SetLangOptions", "SetModify",     "SetBkgndColor",  // the colour change itself
    };
    ASSERT_EQ(Widget().Names(), expected);
    const auto& r = Widget().requests;
    EXPECT_EQ(r[0].text, "");
    EXPECT_EQ(r[2].value, kMaxEditorTextLength);
    EXPECT_EQ(r[3].value, 0);
    EXPECT_EQ(r[4].value, kAllNotifications);
    EXPECT_EQ(r[6].value, kMaxEditorTextLength);
    EXPECT_EQ(r[8].operation, TOptionsOperation::Set);
    EXPECT_EQ(r[8].value, ECO_AUTOWORDSELECTION);
    EXPECT_EQ(r[9].value, 1);
    EXPECT_EQ(r[10].value, 100);
    EXPECT_EQ(r[11].value, TM_RICHTEXT | TM_MULTILEVELUNDO);
    EXPECT_EQ(r[12].value, IMF_AUTOFONT);
    EXPECT_EQ(r[14].value, 0xFFFFFF);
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
    const std::vector<std::string> expected = {
        "SetText",   "SetCharFormat", "LimitText",  "SetModify", "SetEventMask", "SetBkgndColor",
        "LimitText", "GetOptions",    "SetOptions", "SetFont",   "SetModify",    "SetBkgndColor",
    };
    ASSERT_EQ(Widget().Names(), expected);
    EXPECT_EQ(Widget().requests[1].format.Size, 60u);
    EXPECT_EQ(Widget().requests[1].format.Mask & CFM_WEIGHT, 0u);
    EXPECT_EQ(Widget().requests[4].value, kAllNotifications & ~ENM_LINK);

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
    ASSERT_EQ(Widget().Names(), (std::vector<std::string>{"SetCharFormat", "SetCharFormat"}));
    const TCharFormat& format = Widget().requests.back().format;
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
    const std::vector<std::string> expected = {
        "StreamOut",    "GetEventMask", "SetEventMask", "SetText",     "SetTextMode",
        "SetEventMask", "StreamIn",     "ExSetSel",     "ScrollCaret",
    };
    ASSERT_EQ(Widget().Names(), expected);
    const auto& r = Widget().requests;
    EXPECT_EQ(r[0].streamFormat, TStreamFormat::Text);
    EXPECT_EQ(r[2].value, kAllNotifications & ~ENM_CHANGE);
    EXPECT_EQ(r[4].value, TM_PLAINTEXT | TM_MULTILEVELUNDO);
    EXPECT_EQ(r[5].value, kAllNotifications);
    EXPECT_EQ(r[6].streamFormat, TStreamFormat::Text);
    EXPECT_EQ(r[7].range.Min, 0);
    EXPECT_EQ(r[7].range.Max, 0);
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
    Widget().refusedStreamInForms = {TStreamFormat::Text};
    pane_->SetPlainText(true);
    EXPECT_EQ(Widget().requests.back().name, "ScrollCaret");
    EXPECT_EQ(Widget().text, "words") << "loaded in the other form";

    Widget().refusedStreamInForms = {TStreamFormat::Text, TStreamFormat::Rtf};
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
    EXPECT_EQ(r[11].name, "SetTextMode");
    EXPECT_EQ(r[11].value, TM_PLAINTEXT | TM_MULTILEVELUNDO);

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
    EXPECT_EQ(Widget().Names(), (std::vector<std::string>{"SetText", "SetModify", "EmptyUndoBuffer",
                                                          "Undo", "Redo"}));
    EXPECT_EQ(Widget().requests[0].text, "");
    EXPECT_FALSE(Widget().modified);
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
    EXPECT_EQ(pane_->NativeEditor(), nullptr);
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
    EXPECT_EQ(r[2].name, "LimitText");
    EXPECT_EQ(r[2].value, 500);
    EXPECT_EQ(r[6].name, "LimitText");
    EXPECT_EQ(r[6].value, 500);
    EXPECT_EQ(r[8].name, "SetOptions");
    EXPECT_EQ(r[8].value, int64_t{ECO_AUTOWORDSELECTION | ECO_NOHIDESEL});
    EXPECT_EQ(r[9].name, "AutoUrlDetect");
    EXPECT_EQ(r[9].value, 0);

    const struct {
        const char* name;
        void (*change)(TRichEditor&);
        const char* request;  // none: nothing is sent
        TOptionsOperation operation;
        int64_t value;
    } changes[] = {
        {"no limit", [](TRichEditor& p) { p.SetMaxLength(0); }, "LimitText", TOptionsOperation::Set,
         kMaxEditorTextLength},
        {"a negative limit is none", [](TRichEditor& p) { p.SetMaxLength(-3); }, nullptr,
         TOptionsOperation::Set, 0},
        {"a limit", [](TRichEditor& p) { p.SetMaxLength(7); }, "LimitText", TOptionsOperation::Set,
         7},
        {"selection hidden", [](TRichEditor& p) { p.SetHideSelection(true); }, "SetOptions",
         TOptionsOperation::And, int64_t{static_cast<uint32_t>(~ECO_NOHIDESEL)}},
        {"selection shown", [](TRichEditor& p) { p.SetHideSelection(false); }, "SetOptions",
         TOptionsOperation::Or, ECO_NOHIDESEL},
        {"links detected", [](TRichEditor& p) { p.SetAutoURLDetect(true); }, "AutoUrlDetect",
         TOptionsOperation::Set, 1},
        {"links again: nothing to send", [](TRichEditor& p) { p.SetAutoURLDetect(true); }, nullptr,
         TOptionsOperation::Set, 0},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const size_t before = r.size();
        c.change(*pane_);
        if (c.request == nullptr) {
            EXPECT_EQ(r.size(), before);
            continue;
        }
        ASSERT_EQ(r.size(), before + 1);
        EXPECT_EQ(r.back().name, c.request);
        EXPECT_EQ(r.back().operation, c.operation);
        EXPECT_EQ(r.back().value, c.value);
    }
}

}  // namespace
