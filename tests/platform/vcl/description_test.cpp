#include "platform/vcl/description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/vcl/class_registry.h"
#include "platform/vcl/flat_button.h"
#include "platform/vcl/form.h"
#include "platform/vcl/properties.h"
#include "vcl_test_support.h"

namespace {

std::vector<std::string> gLog;

enum class TMode : uint8_t { mdOff, mdOn, mdAuto };

// A control whose setters write down what they were given, in the order given.
class TRecorder : public TGraphicControl {
public:
    ANIMPAD_CLASS_NAME(TRecorder)
    using TGraphicControl::TGraphicControl;

    const TPropertyTable& Properties() const override {
        static const TPropertyTable table(TGraphicControl::Properties(),
                                          {
                                              Publish("Count", &TRecorder::SetCount),
                                              Publish("Flag", &TRecorder::SetFlag),
                                              Publish("Text", &TRecorder::SetText),
                                              Publish("Mode", &TRecorder::SetMode),
                                              PublishSet("Styles", &TRecorder::SetStyles),
                                              Publish("Data", &TRecorder::SetData),
                                              Publish("OnPing", &TRecorder::SetOnPing),
                                          });
        return table;
    }

    void SetCount(int value) { Record("Count=" + std::to_string(value)); }
    void SetFlag(bool value) { Record(std::string("Flag=") + (value ? "True" : "False")); }
    void SetText(const std::string& value) { Record("Text=" + value); }
    void SetMode(TMode value) { Record("Mode=" + std::to_string(static_cast<int>(value))); }
    void SetStyles(TFontStyles value) { Record("Styles=" + std::to_string(value)); }
    void SetData(std::span<const uint8_t> value) {
        std::string hex;
        for (uint8_t b : value)
            hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
        Record("Data=" + hex);
    }
    void SetOnPing(TNotifyEvent handler) {
        onPing = std::move(handler);
        Record("OnPing");
    }

    void ParentColorChanged() override {
        gLog.push_back(Name() + " takes over the colour");
        TGraphicControl::ParentColorChanged();
    }
    void Loaded() override {
        gLog.push_back(Name() + " loaded");
        TGraphicControl::Loaded();
    }

    TNotifyEvent onPing;

private:
    void Record(const std::string& what) {
        // Every stored value arrives while the control is being read, already in its window.
        const bool reading =
            Reading() && ControlState().Contains(TControlStateFlag::csReadingState);
        gLog.push_back(Name() + "." + what + (reading ? "" : " (not reading)") +
                       (Parent() != nullptr ? "" : " (no parent)"));
    }
};

class TRecordForm : public TForm {
public:
    ANIMPAD_CLASS_NAME(TRecordForm)
    using TForm::TForm;

    TRecorder* First = nullptr;
    TFlatButton* Button = nullptr;
    int pings = 0;

    const TPropertyTable& Properties() const override {
        static const TPropertyTable table(TForm::Properties(),
                                          {
                                              Publish("Alpha", &TRecordForm::SetAlpha),
                                              Publish("Beta", &TRecordForm::SetBeta),
                                          });
        return table;
    }
    const TPublishedMembers& Members() const override {
        static const TPublishedMembers members(TForm::Members(),
                                               {
                                                   Field("First", &TRecordForm::First),
                                                   Field("Button", &TRecordForm::Button),
                                                   Method("FormCreate", &TRecordForm::FormCreate),
                                                   Method("Ping", &TRecordForm::Ping),
                                               });
        return members;
    }

    void SetAlpha(int value) { gLog.push_back("form.Alpha=" + std::to_string(value)); }
    void SetBeta(int value) { gLog.push_back("form.Beta=" + std::to_string(value)); }
    void FormCreate(TObject*) { gLog.push_back("FormCreate"); }
    void Ping(TObject*) { ++pings; }
    void Loaded() override {
        gLog.push_back("form loaded");
        TForm::Loaded();
    }
};

class DescriptionTest : public testing::Test {
protected:
    void SetUp() override {
        MarkUIThread();
        gLog.clear();
        RegisterClass<TRecorder>("TRecorder");
    }

    static std::unique_ptr<TRecordForm> Read(const std::string& text) {
        auto form = std::make_unique<TRecordForm>(nullptr);
        ReadComponent(*form, ParseDescription(text));
        return form;
    }
};

TEST_F(DescriptionTest, ValuesAreAppliedInStoredOrderAndHandedOverAfterwards) {
    const auto form = Read(R"(object Form1: TRecordForm
  Beta = 2
  Color = clWhite
  Alpha = 1
  object First: TRecorder
    Text = 'it''s'#13#10'two lines'
    Count = -7
    Flag = True
    Mode = 2
    Styles = [fsBold, fsUnderline]
    Data = {0C00 00 00
            4749}
    OnPing = Ping
  end
  object Second: TRecorder
    Flag = False
    Count = $FF
  end
end)");
    EXPECT_EQ(gLog, (std::vector<std::string>{
                        "form.Beta=2", "form.Alpha=1", "First.Text=it's\r\ntwo lines",
                        "First.Count=-7", "First.Flag=True", "First.Mode=2", "First.Styles=5",
                        "First.Data=0C0000004749", "First.OnPing", "First takes over the colour",
                        "Second.Flag=False", "Second.Count=255", "Second takes over the colour",
                        "First loaded", "Second loaded", "form loaded"}));
    EXPECT_EQ(form->Name(), "Form1");
    ASSERT_NE(form->First, nullptr);
    EXPECT_EQ(form->First->Name(), "First");
    EXPECT_EQ(form->First->Color(), clWhite);  // taken over from the form
    EXPECT_FALSE(form->Loading());
    EXPECT_FALSE(form->First->Loading());
    ASSERT_TRUE(form->First->onPing);
    form->First->onPing(form->First);
    EXPECT_EQ(form->pings, 1);
    // Children are in the window in stored order.
    ASSERT_EQ(form->ControlCount(), 2);
    EXPECT_EQ(form->Controls(1)->Name(), "Second");
}

TEST_F(DescriptionTest, FontIsHandedOverOnlyWhereNothingOverridesIt) {
    const auto form = Read(R"(object Form1: TRecordForm
  Font.Height = -20
  Font.Name = 'Serif'
  object Plain: TFlatButton
  end
  object Own: TFlatButton
    Font.Height = -9
  end
  object Back: TFlatButton
    Font.Height = -9
    ParentFont = True
  end
end)");
    const auto font = [&](const char* name) {
        return static_cast<TControl*>(form->FindComponent(name))->Font();
    };
    EXPECT_EQ(font("Plain")->Height(), -20);
    EXPECT_EQ(font("Plain")->Name(), "Serif");
    EXPECT_EQ(font("Own")->Height(), -9);
    EXPECT_FALSE(static_cast<TControl*>(form->FindComponent("Own"))->ParentFont());
    EXPECT_EQ(font("Back")->Height(), -20);
    // Later font changes of the form reach those that follow it.
    form->Font()->SetHeight(-15);
    EXPECT_EQ(font("Plain")->Height(), -15);
    EXPECT_EQ(font("Own")->Height(), -9);
}

TEST_F(DescriptionTest, FormFromResourceRunsOnCreateAfterEverything) {
    RegisterResource("TRECORDFORM", std::string_view(R"(object RecordForm: TRecordForm
  OldCreateOrder = False
  OnCreate = FormCreate
  object Button: TFlatButton
    Caption = 'UNDO'
  end
end)"));
    std::unique_ptr<TRecordForm> form(MakeForm<TRecordForm>(nullptr));
    EXPECT_EQ(gLog, (std::vector<std::string>{"form loaded", "FormCreate"}));
    ASSERT_NE(form->Button, nullptr);
    EXPECT_EQ(form->Button->Caption(), "UNDO");
    UnregisterResource("TRecordForm");
}

TEST(ResourceTest, RegisteredBytesAreCopiedUnlessStatic) {
    std::string text = "first";
    RegisterResource("copied", text);
    text = "later";
    auto bytes = FindResource("COPIED");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "first");
    UnregisterResource("copied");

    // Text that lives as long as the program is kept as it is, not copied.
    static constexpr std::string_view kLasting = "lasting";
    RegisterStaticResource("lasting", kLasting);
    bytes = FindResource("Lasting");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(reinterpret_cast<const char*>(bytes->data()), kLasting.data());
    EXPECT_EQ(bytes->size(), kLasting.size());
    RegisterResource("lasting", std::string_view("again"));  // replacing a view with a copy
    bytes = FindResource("lasting");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "again");
    UnregisterResource("lasting");
    EXPECT_FALSE(FindResource("lasting"));
}

TEST_F(DescriptionTest, MissingResourceNamesTheClass) {
    try {
        std::unique_ptr<TRecordForm> form(MakeForm<TRecordForm>(nullptr));
        FAIL() << "made a form without a description";
    } catch (const EResNotFound& failure) {
        EXPECT_STREQ(failure.what(), "Resource TRecordForm not found");
    }
}

// A description that must be refused, with the message; name says which fault it holds in the
// test's name.
struct BadText {
    const char* name;
    const char* text;
    const char* message;
};

std::string BadTextName(const testing::TestParamInfo<BadText>& info) { return info.param.name; }

class DescriptionParseErrorTest : public testing::TestWithParam<BadText> {};

TEST_P(DescriptionParseErrorTest, FailsWithTheLine) {
    try {
        ParseDescription(GetParam().text);
        FAIL() << "accepted: " << GetParam().text;
    } catch (const EReadError& failure) {
        EXPECT_STREQ(failure.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DescriptionParseErrorTest,
    testing::Values(
        BadText{"Empty", "", "Line 1: 'object' expected but end of text found"},
        BadText{"MissingValue", "object A: TForm\n  Left = \nend",
                "Line 3: value expected but 'end' found"},
        BadText{"MissingEquals", "object A: TForm\n  Left 5\nend",
                "Line 2: '=' expected but number 5 found"},
        BadText{"NumberWithUnit", "object A: TForm\n  Left = 12px\nend",
                "Line 2: invalid number (only whole numbers are stored)"},
        BadText{"Fraction", "object A: TForm\n  Left = 1.5\nend",
                "Line 2: invalid number (only whole numbers are stored)"},
        BadText{"NumberOutOfRange", "object A: TForm\n  Left = 9223372036854775808\nend",
                "Line 2: number out of range"},
        BadText{"UnterminatedString", "object A: TForm\n  Caption = 'abc\nend",
                "Line 2: unterminated string"},
        BadText{"CharacterCodeOutOfRange", "object A: TForm\n  Caption = #1114112\nend",
                "Line 2: character code out of range"},
        BadText{"NothingAfterPlus", "object A: TForm\n  Caption = 'a' + \nend",
                "Line 3: string expected but 'end' found"},
        BadText{"OddHexDigits", "object A: TForm\n  Data = {0A1}\nend",
                "Line 2: odd number of hexadecimal digits"},
        BadText{"BadHexDigit", "object A: TForm\n  Data = {0G}\nend",
                "Line 2: hexadecimal digit expected but 'G' found"},
        BadText{"UnclosedData", "object A: TForm\n  Data = {00",
                "Line 2: '}' expected but end of text found"},
        BadText{"EmptySetElement", "object A: TForm\n  Style = [fsBold,]\nend",
                "Line 2: set element expected but ']' found"},
        BadText{"PropertyAfterChild",
                "object A: TForm\n  object B: TFlatButton\n  end\n  Left = 1\nend",
                "Line 4: property Left after a child object"},
        BadText{"TextAfterEnd", "object A: TForm\nend\nextra",
                "Line 3: end of text expected but 'extra' found"},
        BadText{"MissingEnd", "object A: TForm\n  Left = 1",
                "Line 2: property, 'object' or 'end' expected but end of text found"},
        BadText{"ControlCharacter", "object A: TForm\n\x01", "Line 2: unexpected character 0x01"},
        BadText{"MissingObjectName", "object : TForm\nend",
                "Line 1: object name expected but ':' found"}),
    BadTextName);

TEST(DescriptionDepthTest, DeepNestingIsRefused) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "object A: TForm\n";
    for (int i = 0; i < 100; ++i) text += "end\n";
    try {
        ParseDescription(text);
        FAIL();
    } catch (const EReadError& failure) {
        EXPECT_STREQ(failure.what(), "Line 65: objects nested too deeply");
    }
}

class DescriptionApplyErrorTest : public DescriptionTest,
                                  public testing::WithParamInterface<BadText> {};

TEST_P(DescriptionApplyErrorTest, FailsWithTheLineAndTheProperty) {
    try {
        Read(GetParam().text);
        FAIL() << "accepted: " << GetParam().text;
    } catch (const EReadError& failure) {
        EXPECT_STREQ(failure.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DescriptionApplyErrorTest,
    testing::Values(
        BadText{"UnknownProperty", "object F: TRecordForm\n  Bogus = 1\nend",
                "Line 2: Error reading F.Bogus: Property Bogus does not exist"},
        BadText{"UnknownNestedProperty", "object F: TRecordForm\n  Font.Bogus = 1\nend",
                "Line 2: Error reading F.Font.Bogus: Property Font.Bogus does not exist"},
        BadText{"StringForNumber", "object F: TRecordForm\n  Left = 'x'\nend",
                "Line 2: Error reading F.Left: Invalid property value"},
        BadText{"UnknownColour", "object F: TRecordForm\n  Color = clNoSuchColour\nend",
                "Line 2: Error reading F.Color: Invalid property value"},
        BadText{"NumberTooLarge", "object F: TRecordForm\n  Left = 3000000000\nend",
                "Line 2: Error reading F.Left: Invalid property value"},
        BadText{"CharsetOutOfRange", "object F: TRecordForm\n  Font.Charset = 256\nend",
                "Line 2: Error reading F.Font.Charset: Invalid property value"},
        BadText{"UnknownStyle", "object F: TRecordForm\n  Font.Style = [fsNoSuch]\nend",
                "Line 2: Error reading F.Font.Style: Invalid property value"},
        BadText{"NumberForBoolean", "object F: TRecordForm\n  Visible = 1\nend",
                "Line 2: Error reading F.Visible: Invalid property value"},
        BadText{"MissingMethod", "object F: TRecordForm\n  OnCreate = Missing\nend",
                "Line 2: Error reading F.OnCreate: Method Missing not found"},
        BadText{"UnknownClass", "object F: TRecordForm\n  object X: TNoSuchClass\n  end\nend",
                "Line 2: Class TNoSuchClass not found"},
        BadText{"FieldOfAnotherClass",
                "object F: TRecordForm\n  object First: TFlatButton\n  end\nend",
                "Line 2: Error reading First: Field First cannot hold a TFlatButton"},
        BadText{"DuplicateName",
                "object F: TRecordForm\n  object B: TFlatButton\n  end\n  object B: "
                "TFlatButton\n  end\nend",
                "Line 4: Error reading B: A component named B already exists"}),
    BadTextName);

TEST_F(DescriptionTest, AnyInputFailsCleanlyOrReads) {
    const std::string valid = R"(object Form1: TRecordForm
  Caption = 'x'#65'y'
  Font.Style = [fsBold]
  object First: TRecorder
    Left = 5
    Data = {0102}
    Mode = 1
  end
end)";
    try {
        Read(valid);
    } catch (const Exception& failure) {
        FAIL() << "the unedited text is refused: " << failure.Message();
    }
    std::mt19937 random(12345);
    const std::string alphabet = "object end=:[],{}'#$-+.0123456789AZaz_ \n\t\x01\xff";
    int read = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = valid;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % (text.size() + 1);
            switch (random() % 3) {
            case 0:
                text.insert(at, 1, alphabet[random() % alphabet.size()]);
                break;
            case 1:
                if (at < text.size()) text.erase(at, 1);
                break;
            default:
                if (at < text.size()) text[at] = alphabet[random() % alphabet.size()];
                break;
            }
        }
        try {
            Read(text);
            ++read;
        } catch (const EReadError& failure) {
            ++refused;
            // A refusal names the line where reading stopped, inside the text.
            const std::string& message = failure.Message();
            int line = 0;
            char rest = 0;
            ASSERT_EQ(std::sscanf(message.c_str(), "Line %d: %c", &line, &rest), 2) << message;
            const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
            EXPECT_GE(line, 1) << message;
            EXPECT_LE(line, lines) << message;
        }
    }
    // Both ways were taken often enough to mean something.
    EXPECT_GT(read, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
