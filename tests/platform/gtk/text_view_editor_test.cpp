// The editing widget behind the pane, driven through the requests the pane sends.

#include "platform/gtk/text_view_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/gtk/gobject_holders.h"
#include "platform/gtk/gobject_watch.h"
#include "platform/gtk/gtk_test_support.h"

namespace {

GtkTextIter IterAt(GtkTextBuffer* buffer, int offset) {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
    return at;
}

void InsertAtCaret(GtkTextBuffer* buffer, const std::string& text) {
    gtk_text_buffer_insert_interactive_at_cursor(buffer, text.data(), static_cast<int>(text.size()),
                                                 TRUE);
}

void Erase(GtkTextBuffer* buffer, int from, int to) {
    GtkTextIter start = IterAt(buffer, from), end = IterAt(buffer, to);
    gtk_text_buffer_delete(buffer, &start, &end);
}

int CaretOffsetIn(GtkTextBuffer* buffer) {
    GtkTextIter caret;
    gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
    return gtk_text_iter_get_offset(&caret);
}

// Whether a tag at offset sets the property (as "underline-set").
bool TaggedWith(GtkTextBuffer* buffer, int offset, const char* setProperty) {
    const GtkTextIter at = IterAt(buffer, offset);
    GSList* tags = gtk_text_iter_get_tags(&at);
    bool found = false;
    for (GSList* tag = tags; tag != nullptr && !found; tag = tag->next) {
        gboolean set = FALSE;
        g_object_get(tag->data, setProperty, &set, nullptr);
        found = set;
    }
    g_slist_free(tags);
    return found;
}

// Counts the toolkit's warnings and criticals from here on (the writer is the process's own,
// so it is installed once and passes every message on).
std::atomic<int>& ToolkitWarnings() {
    static std::atomic<int> count{0};
    static const bool installed = [] {
        g_log_set_writer_func(
            [](GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
                for (gsize i = 0; i < n; ++i) {
                    if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0 &&
                        g_str_has_prefix(static_cast<const char*>(fields[i].value), "Gtk") &&
                        (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) != 0) {
                        ++count;
                    }
                }
                return g_log_writer_default(level, fields, n, nullptr);
            },
            nullptr, nullptr);
        return true;
    }();
    (void)installed;
    return count;
}

// On a server of its own: the paste test owns the clipboard.
class TextViewEditorTest : public ::testing::Test, private GtkTestInit {
protected:
    TextViewEditorTest() {
        // GTK 4.8 never finalises a text buffer in which text was selected (it is left out of
        // the leak check; see the README's known limits).
        g_signal_connect(editor_.Buffer(), "notify::has-selection",
                         G_CALLBACK(+[](GtkTextBuffer* buffer, GParamSpec*, gpointer check) {
                             static_cast<TGObjectLeakCheck*>(check)->Excuse(
                                 buffer, "GTK keeps a text buffer once text in it was selected");
                         }),
                         &leakCheck_);
    }
    ~TextViewEditorTest() override {
        g_signal_handlers_disconnect_by_data(editor_.Buffer(), &leakCheck_);
    }

    std::string Text() { return editor_.Text(); }

    // One separate action, as a keystroke or a paste makes it: inserted where the caret is not,
    // so the history cannot merge it with the one before.
    void InsertAction(const std::string& text, int at = 0) {
        GtkTextBuffer* buffer = editor_.Buffer();
        gtk_text_buffer_begin_user_action(buffer);
        GtkTextIter where = IterAt(buffer, at);
        gtk_text_buffer_insert_interactive(buffer, &where, text.data(),
                                           static_cast<int>(text.size()), TRUE);
        gtk_text_buffer_end_user_action(buffer);
    }

    void SetUpLikeThePane() {
        editor_.LimitText(kMaxEditorTextLength);
        editor_.SetUndoLimit(100);
        editor_.SetTextMode(TM_PLAINTEXT | TM_MULTILEVELUNDO);
    }

    TGObjectLeakCheck leakCheck_;  // first: it goes last
    TTextViewEditor editor_;
};

TEST_F(TextViewEditorTest, UndoTakesBackTheLatestHundredActionsAndRedoReappliesThem) {
    SetUpLikeThePane();
    // As the pane starts: emptied, with the history forgotten.
    editor_.SetText("");
    editor_.EmptyUndoBuffer();
    for (int i = 0; i < 101; ++i) InsertAction(std::to_string(i % 10) + "\n");
    const std::string full = Text();

    for (int i = 0; i < 100; ++i) ASSERT_TRUE(editor_.Undo()) << "undo " << i;
    EXPECT_EQ(Text(), "0\n") << "the oldest action dropped out of the history and stays";
    EXPECT_FALSE(editor_.Undo());
    EXPECT_EQ(Text(), "0\n");

    EXPECT_TRUE(editor_.Redo());
    EXPECT_EQ(Text(), "1\n0\n");
    for (int i = 1; i < 100; ++i) ASSERT_TRUE(editor_.Redo());
    EXPECT_FALSE(editor_.Redo());
    EXPECT_EQ(Text(), full);
}

TEST_F(TextViewEditorTest, TypedWordsKeepTheFullDepthWhileKeystrokesMergeIntoThem) {
    SetUpLikeThePane();
    // As the view types: one keystroke at the caret per user action; " w1" is one action.
    GtkTextBuffer* buffer = editor_.Buffer();
    std::string words;
    for (int i = 0; i < 101; ++i) words += (i == 0 ? "w" : " w") + std::to_string(i);
    for (char c : words) {
        gtk_text_buffer_begin_user_action(buffer);
        InsertAtCaret(buffer, std::string(1, c));
        gtk_text_buffer_end_user_action(buffer);
    }
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(editor_.Undo()) << "undo " << i;
    EXPECT_EQ(Text(), "w0");
    EXPECT_FALSE(editor_.Undo());
}

TEST_F(TextViewEditorTest, EmptiedHistoryHasNothingToUndoOrRedo) {
    SetUpLikeThePane();
    InsertAction("a");
    InsertAction("b", 0);
    editor_.Undo();
    editor_.EmptyUndoBuffer();
    EXPECT_FALSE(editor_.CanUndo());
    EXPECT_FALSE(editor_.CanRedo());
    EXPECT_FALSE(editor_.Undo());
    EXPECT_FALSE(editor_.Redo());
    EXPECT_EQ(Text(), "a");
}

TEST_F(TextViewEditorTest, UndoLimitOfZeroMeansNoUndoAndSingleLevelModeKeepsOne) {
    editor_.SetUndoLimit(0);
    InsertAction("a");
    EXPECT_FALSE(editor_.Undo());

    editor_.SetText("");
    EXPECT_EQ(editor_.SetUndoLimit(100), 100);
    ASSERT_TRUE(editor_.SetTextMode(TM_PLAINTEXT | TM_SINGLELEVELUNDO));
    InsertAction("x");
    InsertAction("y", 0);
    EXPECT_TRUE(editor_.Undo());
    EXPECT_FALSE(editor_.Undo());
    EXPECT_EQ(Text(), "x");
}

TEST_F(TextViewEditorTest, TextModeChangesOnlyWhileEmpty) {
    InsertAction("text");
    EXPECT_FALSE(editor_.SetTextMode(TM_PLAINTEXT | TM_MULTILEVELUNDO));
    EXPECT_EQ(editor_.TextMode(), uint32_t(TM_RICHTEXT | TM_MULTILEVELUNDO));
    editor_.SetText("");
    EXPECT_TRUE(editor_.SetTextMode(TM_PLAINTEXT | TM_MULTILEVELUNDO));
    EXPECT_EQ(editor_.TextMode(), uint32_t(TM_PLAINTEXT | TM_MULTILEVELUNDO));
    EXPECT_FALSE(editor_.SetTextMode(TM_PLAINTEXT | TM_RICHTEXT));
}

TEST_F(TextViewEditorTest, InputBeyondTheLimitIsCutAndNothingElseIsLost) {
    SetUpLikeThePane();
    // Lines keep the buffer's line structure reasonable; the limit counts characters.
    std::string line(99, 'x');
    line += '\n';
    std::string text;
    while (text.size() + line.size() <= size_t(kMaxEditorTextLength - 5)) text += line;
    text.append(kMaxEditorTextLength - 5 - text.size(), 'y');
    editor_.SetText(text);
    ASSERT_EQ(editor_.TextLength(), kMaxEditorTextLength - 5);

    InsertAction(
        "\xE4\xB8\xAD"
        "abcdefgh",
        0);  // a CJK character first: the cut counts characters
    EXPECT_EQ(editor_.TextLength(), kMaxEditorTextLength);
    EXPECT_EQ(Text().substr(0, 7),
              "\xE4\xB8\xAD"
              "abcd");
    EXPECT_EQ(Text().substr(7, 3), "xxx");

    InsertAction("more", 3);
    EXPECT_EQ(editor_.TextLength(), kMaxEditorTextLength) << "a full pane takes nothing";

    EXPECT_TRUE(editor_.Undo());
    EXPECT_EQ(editor_.TextLength(), kMaxEditorTextLength - 5);
    EXPECT_EQ(Text(), text);

    const std::string longer = text + "0123456789";
    editor_.SetText(longer);
    EXPECT_EQ(editor_.TextLength(), kMaxEditorTextLength);
    EXPECT_EQ(Text(), text + "01234");
}

TEST_F(TextViewEditorTest, PasteInsertsOnlyPlainText) {
    SetUpLikeThePane();
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(editor_.View()));
    static const char kHtml[] = "<b>bold</b> <i>words</i>";
    GBytes* html = g_bytes_new_static(kHtml, sizeof kHtml - 1);
    GdkContentProvider* providers[] = {
        gdk_content_provider_new_for_bytes("text/html", html),
        gdk_content_provider_new_typed(G_TYPE_STRING, "bold words"),
    };
    GdkContentProvider* content = gdk_content_provider_new_union(providers, 2);
    gdk_clipboard_set_content(clipboard, content);
    g_object_unref(content);
    g_bytes_unref(html);

    g_signal_emit_by_name(editor_.View(), "paste-clipboard");
    ASSERT_TRUE(PumpGtkUntil([&] { return !Text().empty(); }));
    EXPECT_EQ(Text(), "bold words");
    EXPECT_TRUE(editor_.Undo()) << "a paste is one action";
    EXPECT_EQ(Text(), "");
}

// A text of megabytes lands in pieces, which must join up exactly where they meet: a line longer
// than a piece whose CR LF straddles the piece size, a lone CR, then Chinese and Latin lines.
std::string PiecedPasteText() {
    std::string text(131071, 'x');
    text += "\r\n";
    text += "y\rz";
    while (text.size() < 600000) text += "\xE4\xB8\xAD\xE6\x96\x87 words\n";
    return text;
}

int LineBreaks(const std::string& text) {
    int breaks = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++breaks;
    }
    return breaks;
}

class TextViewEditorPasteTest : public TextViewEditorTest {
protected:
    // Pastes the text and waits until it has landed, checking on the way that the editor takes
    // no input while it lands: not editable, and neither undo nor a second paste gets in.
    void PasteInPieces(const std::string& text, size_t expectedCharacters) {
        gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(editor_.View())), text.c_str());
        g_signal_emit_by_name(editor_.View(), "paste-clipboard");
        ASSERT_TRUE(PumpGtkUntil([&] { return !gtk_text_view_get_editable(editor_.View()); }))
            << "the editor takes input while the paste lands";
        EXPECT_FALSE(editor_.Undo()) << "undo while the paste lands";
        g_signal_emit_by_name(editor_.View(), "paste-clipboard");
        ASSERT_TRUE(PumpGtkUntil(
            [&] {
                return gtk_text_view_get_editable(editor_.View()) &&
                       static_cast<size_t>(gtk_text_buffer_get_char_count(editor_.Buffer())) >=
                           expectedCharacters;
            },
            std::chrono::seconds(60)))
            << "the paste has not landed; characters "
            << gtk_text_buffer_get_char_count(editor_.Buffer());
        // Whatever a second paste would have added would have landed by now.
        PumpGtkUntil([] { return false; }, std::chrono::milliseconds(200));
    }

    size_t CaretOffset() { return static_cast<size_t>(CaretOffsetIn(editor_.Buffer())); }
};

TEST_F(TextViewEditorPasteTest, PasteOfMegabytesLandsInPiecesAsOneActionAndByteForByte) {
    SetUpLikeThePane();
    InsertAction("head [selected] tail");
    TCharRange selection{5, 15};
    editor_.ExSetSel(selection);
    const std::string pasted = PiecedPasteText();
    const size_t characters = static_cast<size_t>(g_utf8_strlen(pasted.c_str(), -1));
    const std::string expected = "head " + pasted + " tail";

    PasteInPieces(pasted, characters + 10);
    EXPECT_TRUE(Text() == expected)
        << "the pasted text differs; " << Text().size() << " bytes for " << expected.size();
    EXPECT_EQ(gtk_text_buffer_get_line_count(editor_.Buffer()), LineBreaks(expected) + 1);
    EXPECT_EQ(CaretOffset(), 5 + characters) << "the caret ends after the pasted text";

    ASSERT_TRUE(editor_.Undo());
    EXPECT_EQ(Text(), "head [selected] tail") << "one undo takes the whole paste back";
    ASSERT_TRUE(editor_.Redo());
    EXPECT_TRUE(Text() == expected) << "one redo puts the whole paste back";
    ASSERT_TRUE(editor_.Undo());
    ASSERT_TRUE(editor_.Undo());
    EXPECT_EQ(Text(), "");
}

TEST_F(TextViewEditorPasteTest, PasteOfMegabytesStopsExactlyAtTheLimit) {
    SetUpLikeThePane();
    constexpr int kRoom = 200000;
    std::string line(99, 'z');
    line += '\n';
    std::string before;
    while (before.size() + line.size() <= size_t(kMaxEditorTextLength - kRoom)) before += line;
    before.append(kMaxEditorTextLength - kRoom - before.size(), 'z');
    editor_.SetText(before);
    editor_.EmptyUndoBuffer();
    TCharRange end{kMaxEditorTextLength - kRoom, kMaxEditorTextLength - kRoom};
    editor_.ExSetSel(end);

    const std::string pasted = PiecedPasteText();  // more than the room, in characters
    PasteInPieces(pasted, kMaxEditorTextLength);
    EXPECT_EQ(editor_.TextLength(), kMaxEditorTextLength);
    const std::string fitting(
        pasted.c_str(), static_cast<const char*>(g_utf8_offset_to_pointer(pasted.c_str(), kRoom)));
    EXPECT_TRUE(Text() == before + fitting) << "not cut where a paste in one piece is cut";
    EXPECT_EQ(CaretOffset(), size_t(kMaxEditorTextLength));

    ASSERT_TRUE(editor_.Undo());
    EXPECT_TRUE(Text() == before);
}

// Runs what the main loop has ready until nothing is left: a paste being read has had its answer
// and one landing has put in its last piece, or has stopped.
void RunPendingWork() {
    ASSERT_TRUE(PumpGtkUntil([] { return !g_main_context_pending(nullptr); }));
}

// Runs the main loop until an idle just below the pieces' priority has had its turn: the loop
// runs it only in a pass where nothing of higher priority is ready, so a paste still landing
// has put in its last piece or has stopped by then (the view's own layout may go on below it).
void RunPastThePieces() {
    bool ran = false;
    g_idle_add_full(
        TPiecedInsertion::kPiecePriority + 1,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &ran, nullptr);
    ASSERT_TRUE(PumpGtkUntil([&] { return ran; }, std::chrono::seconds(60)));
}

// Input that exactly fills the room left goes in whole, and one character more is cut to the
// room, whichever way it comes: typed, pasted in one piece (over a selection too, whose
// characters make room) or pasted in pieces, which counts the room itself. The room counts
// characters: the Chinese ones take three bytes each.
TEST_F(TextViewEditorPasteTest, InputThatExactlyFillsTheRoomGoesInWholeAndOneMoreIsCut) {
    SetUpLikeThePane();
    // More bytes than a piece: a paste of it lands in pieces.
    std::string pieces;
    while (pieces.size() <= TPiecedInsertion::kPieceBytes) {
        for (int i = 0; i < 33; ++i) pieces += "\xE4\xB8\xAD";
        pieces += '\n';
    }
    const int piecesLength = static_cast<int>(g_utf8_strlen(pieces.c_str(), -1));
    const std::string piecesButTheLast(
        pieces.c_str(),
        static_cast<const char*>(g_utf8_offset_to_pointer(pieces.c_str(), piecesLength - 1)));
    constexpr const char* kChinese = "\xE4\xB8\xAD";
    enum How { kTyped, kPasted };
    struct Case {
        const char* name;
        How how;
        int limit;
        std::string before;
        TCharRange selection;
        std::string input;
        std::string after;
    };
    const std::string twoChinese = std::string(kChinese) + kChinese;
    // A case per line reads as a table; the formatter would give each field a line.
    // clang-format off
    const Case cases[] = {
        {"typed, exactly", kTyped, 10, "12345678", {8, 8}, "ab", "12345678ab"},
        {"typed, one more", kTyped, 10, "12345678", {8, 8}, "abc", "12345678ab"},
        {"typed, two into the last place", kTyped, 10, "123456789", {9, 9}, "ab", "123456789a"},
        {"typed into a full pane", kTyped, 10, "1234567890", {5, 5}, "a", "1234567890"},
        {"typed Chinese, exactly", kTyped, 10, "12345678", {0, 0}, twoChinese, twoChinese + "12345678"},
        {"typed Chinese, one more", kTyped, 10, "123456789", {0, 0}, twoChinese, kChinese + std::string("123456789")},
        {"pasted, exactly", kPasted, 10, "12345678", {8, 8}, "ab", "12345678ab"},
        {"pasted, one more", kPasted, 10, "12345678", {8, 8}, "abc", "12345678ab"},
        {"pasted over a selection, exactly", kPasted, 10, "1234567890", {2, 5}, "abc", "12abc67890"},
        {"pasted over a selection, one more", kPasted, 10, "1234567890", {2, 5}, "abcd", "12abc67890"},
        {"pasted in pieces, exactly", kPasted, piecesLength + 2, "<>", {1, 1}, pieces, "<" + pieces + ">"},
        {"pasted in pieces, one more", kPasted, piecesLength + 1, "<>", {1, 1}, pieces, "<" + piecesButTheLast + ">"},
        {"pasted in pieces over a selection, exactly", kPasted, piecesLength + 2, "<abc>", {1, 4}, pieces, "<" + pieces + ">"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor_.LimitText(c.limit);
        editor_.SetText(c.before);
        TCharRange selection = c.selection;
        editor_.ExSetSel(selection);
        if (c.how == kTyped) {
            g_signal_emit_by_name(editor_.View(), "insert-at-cursor", c.input.c_str());
        } else {
            gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(editor_.View())),
                                   c.input.c_str());
            g_signal_emit_by_name(editor_.View(), "paste-clipboard");
            ASSERT_TRUE(PumpGtkUntil([&] {
                return Text() != c.before && gtk_text_view_get_editable(editor_.View());
            })) << "the paste has not landed";
            RunPastThePieces();
        }
        const std::string text = Text();
        EXPECT_TRUE(text == c.after)
            << "characters " << g_utf8_strlen(text.c_str(), -1) << ", expected "
            << g_utf8_strlen(c.after.c_str(), -1) << "; ends \""
            << text.substr(text.size() - std::min<size_t>(text.size(), 12)) << "\"";
    }
}

// A request that must come after a paste still landing finishes it first, whole: the rest goes
// in at once, the editor takes input again, the caret ends after it, and one undo takes it all
// back. Emptying the history, switching the text mode and replacing the text are the three.
TEST_F(TextViewEditorPasteTest, APasteFinishedEarlyLandsWhole) {
    const std::string pasted = PiecedPasteText();
    const size_t characters = static_cast<size_t>(g_utf8_strlen(pasted.c_str(), -1));
    struct Way {
        const char* name;
        std::function<void(TTextViewEditor&)> finish;
        bool undoable;  // else the history is gone, or the text replaced
    };
    const Way ways[] = {
        {"the history emptied", [](TTextViewEditor& e) { e.EmptyUndoBuffer(); }, false},
        {"the text mode switched",
         [](TTextViewEditor& e) {
             // Refused: the editor holds text by then.
             EXPECT_FALSE(e.SetTextMode(TM_RICHTEXT | TM_SINGLELEVELUNDO));
         },
         true},
        {"the text replaced", [](TTextViewEditor& e) { e.SetText("new"); }, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        TTextViewEditor editor;
        editor.LimitText(kMaxEditorTextLength);
        editor.SetText("<>");
        TCharRange between{1, 1};
        editor.ExSetSel(between);
        gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(editor.View())), pasted.c_str());
        g_signal_emit_by_name(editor.View(), "paste-clipboard");
        ASSERT_TRUE(PumpGtkUntil([&] {
            return !gtk_text_view_get_editable(editor.View()) &&
                   gtk_text_buffer_get_char_count(editor.Buffer()) > 2;
        })) << "no piece has landed";
        ASSERT_LT(static_cast<size_t>(gtk_text_buffer_get_char_count(editor.Buffer())),
                  characters + 2)
            << "landed whole before it could be finished early";

        way.finish(editor);
        const std::string expected = way.name == ways[2].name ? "new" : "<" + pasted + ">";
        EXPECT_TRUE(editor.Text() == expected)
            << "not whole: " << editor.Text().size() << " bytes for " << expected.size();
        EXPECT_TRUE(gtk_text_view_get_editable(editor.View())) << "still landing";
        if (way.name != ways[2].name) {
            EXPECT_EQ(CaretOffsetIn(editor.Buffer()), static_cast<int>(characters + 1));
        }
        RunPastThePieces();
        EXPECT_TRUE(editor.Text() == expected) << "more landed after it was finished";
        EXPECT_EQ(editor.Undo(), way.undoable);
        if (way.undoable) {
            EXPECT_EQ(editor.Text(), "<>") << "one undo takes the whole paste back";
        }
    }
}

// The window closes while a paste is being read or is landing: the editor goes, what is still
// on its way never reaches the text, and nothing of the editor outlives it (the sanitizer
// builds catch a late touch of the editor itself).
TEST_F(TextViewEditorPasteTest, EditorClosedWhileAPasteIsOnItsWayIsLeftAlone) {
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(editor_.View())),
                           PiecedPasteText().c_str());
    for (bool landing : {false, true}) {
        SCOPED_TRACE(landing ? "landing" : "being read");
        TGObjectWatch watch;
        auto editor = std::make_unique<TTextViewEditor>();
        editor->LimitText(kMaxEditorTextLength);
        watch.Watch(editor->Frame(), "the editor's frame");
        watch.Watch(editor->View(), "the editor's view");
        watch.Watch(editor->Buffer(), "the editor's text buffer");
        const auto buffer = TGObjectPtr<GtkTextBuffer>::Hold(editor->Buffer());
        g_signal_emit_by_name(editor->View(), "paste-clipboard");
        if (landing) {
            ASSERT_TRUE(PumpGtkUntil([&] {
                return !gtk_text_view_get_editable(editor->View()) &&
                       gtk_text_buffer_get_char_count(editor->Buffer()) > 0;
            })) << "no piece has landed";
        }
        const int charactersAtClose = gtk_text_buffer_get_char_count(buffer.get());
        editor.reset();
        RunPendingWork();
        EXPECT_EQ(gtk_text_buffer_get_char_count(buffer.get()), charactersAtClose)
            << "the paste went on after the editor was closed";
        if (!landing) {
            EXPECT_EQ(charactersAtClose, 0);
        }
        EXPECT_EQ(watch.Survivors(), std::vector<std::string>{"the editor's text buffer"})
            << "only the test's own reference keeps the buffer";
    }
}

// What another X11 program receives when it reads the clipboard as text (UTF8_STRING), while
// this one goes on serving it; "" after the deadline or when the reader failed.
std::string ReadClipboardFromAnotherProgram() {
    const std::string reader = std::string(ANIMPAD_BIN_DIR) + "/selection_reader";
    char* argv[] = {const_cast<char*>(reader.c_str()), const_cast<char*>("60"), nullptr};
    GPid child = 0;
    int out = -1;
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &child, nullptr, &out, nullptr, nullptr)) {
        ADD_FAILURE() << "cannot start " << reader;
        return {};
    }
    std::string received;
    std::thread drain([&] {
        char chunk[65536];
        for (ssize_t n; (n = read(out, chunk, sizeof chunk)) > 0;)
            received.append(chunk, static_cast<size_t>(n));
    });
    int status = -1;
    const bool ended = PumpGtkUntil([&] { return waitpid(child, &status, WNOHANG) == child; },
                                    std::chrono::seconds(90));
    if (!ended) kill(child, SIGKILL), waitpid(child, &status, 0);
    drain.join();
    close(out);
    g_spawn_close_pid(child);
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? received : std::string();
}

// A copy of more than the X server takes in one request (16,777,212 bytes) reaches another
// program whole, and so does a small one, which the toolkit copies.
TEST_F(TextViewEditorPasteTest, CopiedTextReachesAnotherProgramWhole) {
    SetUpLikeThePane();
    std::string line(80, 'c');
    line += '\n';
    std::string full;
    while (full.size() + line.size() <= size_t(kMaxEditorTextLength)) full += line;
    full.append(kMaxEditorTextLength - full.size(), 'e');
    for (const std::string& text : {std::string("small \xE4\xB8\xAD copy"), full}) {
        editor_.SetText(text);
        TCharRange all{0, -1};
        editor_.ExSetSel(all);
        g_signal_emit_by_name(editor_.View(), "copy-clipboard");
        const std::string received = ReadClipboardFromAnotherProgram();
        EXPECT_EQ(received.size(), text.size());
        EXPECT_TRUE(received == text) << "the other program did not receive the copied text";
    }
    // The clipboard keeps what was copied until something else is: then it goes.
    gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(editor_.View())), nullptr);
}

TEST_F(TextViewEditorTest, InvalidUtf8IsRepairedNotPassedOn) {
    editor_.SetText("ok\xFF\xFE!");
    const std::string text = Text();
    EXPECT_TRUE(g_utf8_validate(text.c_str(), -1, nullptr));
    EXPECT_EQ(text.substr(0, 2), "ok");
    EXPECT_EQ(text.back(), '!');
}

TEST_F(TextViewEditorTest, StreamsTextOutAndBackInBothForms) {
    const std::string text = "line one\n\xE4\xB8\xAD\xE6\x96\x87 {braces} \\ tab\there";
    editor_.SetText(text);
    for (TStreamFormat format : {TStreamFormat::Text, TStreamFormat::Rtf}) {
        SCOPED_TRACE(format == TStreamFormat::Text ? "text" : "rich text");
        const std::optional<std::string> out = editor_.StreamOut(format);
        ASSERT_TRUE(out.has_value());
        editor_.SetText("");
        EXPECT_TRUE(editor_.StreamIn(format, *out));
        EXPECT_EQ(Text(), text);
    }
    EXPECT_FALSE(editor_.StreamIn(TStreamFormat::Rtf, "plain words"));
    EXPECT_EQ(Text(), text) << "a refused stream changes nothing";
}

TEST_F(TextViewEditorTest, ModifiedFlagAndEventMaskAreKept) {
    InsertAction("a");
    EXPECT_TRUE(editor_.GetModify());
    editor_.SetModify(false);
    EXPECT_FALSE(editor_.GetModify());
    EXPECT_EQ(editor_.SetEventMask(ENM_CHANGE | ENM_LINK), 0u);
    EXPECT_EQ(editor_.GetEventMask(), ENM_CHANGE | ENM_LINK);
    editor_.SetOptions(TOptionsOperation::Set, ECO_AUTOWORDSELECTION | ECO_READONLY);
    EXPECT_FALSE(gtk_text_view_get_editable(editor_.View()));
    EXPECT_EQ(editor_.SetOptions(TOptionsOperation::And, ECO_AUTOWORDSELECTION),
              ECO_AUTOWORDSELECTION);
    EXPECT_TRUE(gtk_text_view_get_editable(editor_.View()));
}

TEST_F(TextViewEditorTest, DetectedLinksAreMarkedAndFollowEdits) {
    editor_.AutoUrlDetect(true);
    InsertAction("see http://example.org/a, then");
    GtkTextBuffer* buffer = editor_.Buffer();
    const auto linked = [&](int offset) { return TaggedWith(buffer, offset, "underline-set"); };
    EXPECT_FALSE(linked(2));
    EXPECT_TRUE(linked(4));
    EXPECT_TRUE(linked(23));
    EXPECT_FALSE(linked(24)) << "the comma ends the sentence, not the link";

    // Breaking the scheme unmarks the link.
    Erase(buffer, 6, 7);
    EXPECT_FALSE(linked(4));
    EXPECT_TRUE(editor_.Undo());
    EXPECT_TRUE(linked(4));

    editor_.AutoUrlDetect(false);
    EXPECT_FALSE(linked(4));
}

// Link detection looks only at a bounded stretch around each edit, however long the line:
// links near an edit in a long line still follow it, and a run too long to be a link is none.
TEST_F(TextViewEditorTest, LinksInLongLinesFollowEditsNearThem) {
    SetUpLikeThePane();
    editor_.AutoUrlDetect(true);
    GtkTextBuffer* buffer = editor_.Buffer();
    const auto linked = [&](int offset) { return TaggedWith(buffer, offset, "underline-set"); };
    const std::string filler(100'000, 'x');
    InsertAction(filler + " http://example.org " + filler);
    const int link = 100'001;
    EXPECT_TRUE(linked(link));
    EXPECT_TRUE(linked(link + 17));
    // Typing into the long word after the link: the link stays; joining the word to it
    // lengthens it to over-long and unmarks it.
    InsertAction("yy", link + 60);
    EXPECT_TRUE(linked(link));
    Erase(buffer, link + 18, link + 19);
    EXPECT_FALSE(linked(link));
    EXPECT_TRUE(editor_.Undo());
    EXPECT_TRUE(linked(link));
    // Breaking the scheme inside the long line unmarks it.
    Erase(buffer, link + 1, link + 2);
    EXPECT_FALSE(linked(link));

    gtk_text_buffer_set_text(buffer, "", 0);
    InsertAction("see http://" + std::string(3000, 'a') + " and www.a.org");
    EXPECT_FALSE(linked(8)) << "a link of 3,000 characters is not marked";
    EXPECT_TRUE(linked(3017));
}

TEST_F(TextViewEditorTest, BigFiveCharacterSetGivesTheTextTheTraditionalChineseLanguage) {
    TCharFormat format;
    format.Mask = CFM_CHARSET | CFM_FACE | CFM_SIZE;
    format.CharSet = CHINESEBIG5_CHARSET;
    format.FaceName = "MS Sans Serif";
    format.Height = 200;
    editor_.SetCharFormat(format);
    InsertAction("\xE4\xB8\xAD a");
    const auto languageAt = [&](int offset) {
        const GtkTextIter at = IterAt(editor_.Buffer(), offset);
        GSList* tags = gtk_text_iter_get_tags(&at);
        std::string language;
        for (GSList* tag = tags; tag != nullptr && language.empty(); tag = tag->next) {
            gboolean set = FALSE;
            char* value = nullptr;
            g_object_get(tag->data, "language-set", &set, "language", &value, nullptr);
            if (set && value != nullptr) language = value;
            g_free(value);
        }
        g_slist_free(tags);
        return language;
    };
    EXPECT_EQ(languageAt(0), "zh-tw");
    EXPECT_EQ(languageAt(2), "zh-tw");
}

TEST_F(TextViewEditorTest, SelectionRangeIsClampedToTheText) {
    editor_.SetText("hello");
    editor_.ExSetSel({0, -1});
    GtkTextIter start, end;
    ASSERT_TRUE(gtk_text_buffer_get_selection_bounds(editor_.Buffer(), &start, &end));
    EXPECT_EQ(gtk_text_iter_get_offset(&start), 0);
    EXPECT_EQ(gtk_text_iter_get_offset(&end), 5);
    editor_.ExSetSel({0, 0});
    EXPECT_FALSE(gtk_text_buffer_get_has_selection(editor_.Buffer()));
    EXPECT_EQ(CaretOffsetIn(editor_.Buffer()), 0);
    editor_.ExSetSel({40, 90});
    EXPECT_EQ(editor_.ExGetSel().Min, 5);
    EXPECT_EQ(editor_.ExGetSel().Max, 5);
    editor_.ExSetSel({1, 3});
    editor_.ExSetSel({-1, 0});
    EXPECT_FALSE(gtk_text_buffer_get_has_selection(editor_.Buffer()))
        << "a negative start drops the selection";
    EXPECT_EQ(CaretOffsetIn(editor_.Buffer()), 3) << "and leaves the caret where it was";
}

// Edits made between frames (as typed keys and pastes are) while the scroll bar comes and goes
// and its range changes: every frame lays the scroll bar out before it is drawn, so the toolkit
// never draws a part of it that has no size.
TEST_F(TextViewEditorTest, EditsBetweenFramesNeverDrawTheScrollBarUnallocated) {
    SetUpLikeThePane();
    TToplevelWindow window;
    gtk_window_set_default_size(window.Window(), 200, 120);
    gtk_window_set_child(window.Window(), editor_.Frame());
    gtk_window_present(window.Window());
    ASSERT_TRUE(PumpGtkUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(editor_.View())); }));
    const int warningsBefore = ToolkitWarnings().load();

    struct Edits {
        TTextViewEditor* editor;
        int frame = 0;
    } edits{&editor_};
    // A tick callback runs in the frame's update phase, after input and before layout.
    const auto onTick = +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto& edits = *static_cast<Edits*>(data);
        GtkTextBuffer* buffer = edits.editor->Buffer();
        const int step = edits.frame++;
        switch (step % 50) {
        case 0:
            gtk_text_buffer_set_text(buffer, "", 0);
            break;  // the scroll bar goes
        case 1:
            InsertAtCaret(buffer, std::string(2000, 'x'));
            break;  // and comes
        case 25:
            InsertAtCaret(buffer, "\n\n\n");
            break;
        default:
            if (step % 7 == 3) {
                const GtkTextIter at = IterAt(buffer, step * 37 % 1500);
                gtk_text_buffer_place_cursor(buffer, &at);
            }
            InsertAtCaret(buffer, step % 2 ? "y" : "\xE4\xB8\xAD");
            break;
        }
        return G_SOURCE_CONTINUE;
    };
    const guint tick =
        gtk_widget_add_tick_callback(GTK_WIDGET(editor_.View()), onTick, &edits, nullptr);
    // Each frame re-lays a long wrapped line: a loaded machine (the suite runs tests side by side)
    // takes minutes for what an idle one does in seconds.
    ASSERT_TRUE(PumpGtkUntil([&] { return edits.frame >= 400; }, std::chrono::seconds(240)))
        << "only " << edits.frame << " frames came";
    gtk_widget_remove_tick_callback(GTK_WIDGET(editor_.View()), tick);
    EXPECT_EQ(ToolkitWarnings().load() - warningsBefore, 0);
    gtk_window_set_child(window.Window(), nullptr);
}

}  // namespace
