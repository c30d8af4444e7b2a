// The application object: the title rule, the error box and its full-stop rule, failure
// handling for handlers and at the window system's edge, the main form and the loop's end.

#include "platform/vcl/application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/vcl/class_registry.h"
#include "platform/vcl/properties.h"
#include "platform/vcl/ui_callback.h"
#include "vcl_test_support.h"

namespace {

// A text and what the rule makes of it; name says which case it is in the test's name.
struct TextCase {
    const char* name;
    const char* input;
    const char* expected;
};

std::string TextCaseName(const testing::TestParamInfo<TextCase>& info) { return info.param.name; }

class ErrorBoxTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxTextTest, FullStopFollowsACharacterAfterIt) {
    EXPECT_EQ(ErrorBoxText(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorBoxTextTest,
    testing::Values(TextCase{"Letter", "Disk full", "Disk full."},
                    TextCase{"Digit", "Error 42", "Error 42."},
                    TextCase{"FullStopItself", "Done.", "Done."},
                    TextCase{"QuestionMarkComesAfterIt", "Really?", "Really?."},
                    TextCase{"ExclamationMarkComesBeforeIt", "Stop!", "Stop!"},
                    TextCase{"ParenthesisComesBeforeIt", "(see above)", "(see above)"},
                    TextCase{"CommaComesBeforeIt", "a, b,", "a, b,"},
                    TextCase{"SlashComesRightAfterIt", "path/", "path/."},
                    TextCase{"NothingToEnd", "", ""},
                    TextCase{"BeyondAscii", "無法復原", "無法復原."}),
    TextCaseName);

class TitleTest : public testing::TestWithParam<TextCase> {};

TEST_P(TitleTest, FileNameCutAtItsFirstFullStopAndLowered) {
    EXPECT_EQ(TitleFromProgramPath(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TitleTest,
    testing::Values(TextCase{"Lowercase", "/usr/bin/animpad", "animpad"},
                    TextCase{"UppercaseWithExtension", "/opt/ANIMPAD.BIN", "Animpad"},
                    TextCase{"NoFolder", "Project1.exe", "Project1"},
                    TextCase{"SeveralFullStops", "/home/u/my.app.tar.gz", "my"},
                    TextCase{"MixedCase", "/home/u/MixedCase", "Mixedcase"},
                    TextCase{"HiddenFile", "/tmp/.hidden", ""},
                    TextCase{"UppercaseBeyondAscii", "/tmp/ÉDITEUR", "Éditeur"},
                    TextCase{"LowercaseFirstBeyondAscii", "/tmp/aÉB", "aéb"},
                    TextCase{"Empty", "", ""}),
    TextCaseName);

TEST(ApplicationTest, DefaultTitleIsThisProgramsName) {
    EXPECT_EQ(Application->Title(), "vcl_tests");
}

TEST(ApplicationTest, ErrorBoxHasTheTitleAsCaptionAndTheFullStop) {
    RecordingBackend backend;
    ScopedBackend installed(&backend);
    TApplication application(nullptr);
    application.SetTitle("Animpad");
    application.ShowException(Exception("Cannot undo"));
    EXPECT_EQ(backend.errorBoxes, (std::vector<std::string>{"Animpad|Cannot undo."}));
}

TEST(ApplicationTest, HandledFailuresGoToOnExceptionOrTheErrorBox) {
    RecordingBackend backend;
    ScopedBackend installed(&backend);
    TApplication application(nullptr);
    application.SetTitle("T");
    const auto handle = [&](auto failure) {
        try {
            throw failure;
        } catch (...) {
            application.HandleException(&application);
        }
    };
    handle(EAbort("quiet"));
    handle(EReadError("Stream read error"));
    handle(std::runtime_error("from the library"));
    EXPECT_EQ(backend.errorBoxes,
              (std::vector<std::string>{"T|Stream read error.", "T|from the library."}));

    std::vector<std::string> seen;
    application.SetOnException([&](TObject* sender, const Exception& failure) {
        EXPECT_EQ(sender, &application);
        seen.push_back(std::string(failure.ClassName()) + ": " + failure.Message());
    });
    handle(EConvertError("bad number"));
    handle(EAbort("still quiet"));
    EXPECT_EQ(seen, (std::vector<std::string>{"EConvertError: bad number"}));
    EXPECT_EQ(backend.errorBoxes.size(), 2u);
}

class FailingBoxBackend final : public TBackend {
public:
    std::unique_ptr<TWindowBackend> CreateWindow(TCustomForm&) override { return nullptr; }
    void ShowErrorBox(const std::string&, const std::string&) override {
        throw std::runtime_error("no box today");
    }
};

TEST(ApplicationTest, NoFailureGetsPastTheGuardEvenWhenTheErrorBoxFails) {
    RecordingBackend backend;
    std::optional<ScopedBackend> installed(&backend);
    std::vector<TObject*> senders;
    Application->SetOnException(
        [&](TObject* sender, const Exception&) { senders.push_back(sender); });
    TForm form(nullptr);
    GuardUICallback(&form, [] { throw EReadError("Stream read error"); });
    EXPECT_EQ(senders, std::vector<TObject*>{&form});
    Application->SetOnException(nullptr);

    FailingBoxBackend failingBox;
    installed.emplace(&failingBox);
    testing::internal::CaptureStderr();
    GuardUICallback(nullptr, [] { throw EReadError("Stream read error"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no box today\n");
}

class TFailingForm : public TForm {
public:
    ANIMPAD_CLASS_NAME(TFailingForm)
    using TForm::TForm;
    const TPublishedMembers& Members() const override {
        static const TPublishedMembers members(TForm::Members(),
                                               {Method("FormCreate", &TFailingForm::FormCreate)});
        return members;
    }
    void FormCreate(TObject*) {
        created = true;
        throw EInvalidOperation("Cannot set up the editor");
    }
    bool created = false;
};

TEST(ApplicationTest, FailureInOnCreateIsShownAndTheFormIsStillMade) {
    MarkUIThread();
    RecordingBackend backend;
    ScopedBackend installed(&backend);
    RegisterResource("TFailingForm", std::string_view(R"(object FailingForm: TFailingForm
  Caption = 'Form1'
  OnCreate = FormCreate
end)"));
    TFailingForm* form = nullptr;
    Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->created);
    EXPECT_EQ(Application->MainForm(), form);
    EXPECT_TRUE(form->HandleAllocated());  // the main form's window is made
    ASSERT_EQ(backend.errorBoxes.size(), 1u);
    EXPECT_EQ(backend.errorBoxes[0], Application->Title() + "|Cannot set up the editor.");
    EXPECT_NE(std::find(backend.log.begin(), backend.log.end(), "Caption Form1"),
              backend.log.end());

    // A second form is no main form; the end frees both.
    TForm* second = nullptr;
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm(), form);
    Application->Finalize();
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);
    UnregisterResource("TFailingForm");
}

TEST(ApplicationTest, FailedDescriptionLeavesNoForm) {
    MarkUIThread();
    TFailingForm* form = nullptr;
    try {
        Application->CreateForm(form);
        FAIL();
    } catch (const EResNotFound& failure) {
        EXPECT_STREQ(failure.what(), "Resource TFailingForm not found");
    }
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);
}

TEST(ApplicationTest, TerminateFromAnotherThreadEndsRun) {
    MarkUIThread();
    std::thread terminator([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Application->Terminate();
    });
    Application->Run();
    terminator.join();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(Application->Terminating());
}

}  // namespace
