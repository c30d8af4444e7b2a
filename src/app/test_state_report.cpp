#include "app/test_state_report.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "app/form1.h"
#include "platform/vcl/application.h"
#include "platform/vcl/rich_editor.h"

namespace {

struct Report {
    TForm1* form = nullptr;
    std::string path;
    guint source = 0;
};

Report& TheReport() {
    static Report report;
    return report;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

void WriteReport(const Report& report) {
    TRichEditor& editor = *report.form->RichEditor1;
    TEditStream text;
    editor.SendRequest(EM_STREAMOUT, SF_TEXT, reinterpret_cast<LPARAM>(&text));
    TCharRange selection;
    editor.SendRequest(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    const TRect bounds = editor.BoundsRect();

    std::string content = "text=" + Escaped(text.Text) + "\n";
    content += "focused=" + std::to_string(editor.Focused() ? 1 : 0) + "\n";
    content += "selection=" + std::to_string(selection.Min) + "," + std::to_string(selection.Max) + "\n";
    content += "active=" + std::to_string(Application->Active() ? 1 : 0) + "\n";
    content += "client=" + std::to_string(report.form->ClientWidth()) + "," +
               std::to_string(report.form->ClientHeight()) + "\n";
    content += "editor=" + std::to_string(bounds.Left) + "," + std::to_string(bounds.Top) + "," +
               std::to_string(bounds.Width()) + "," + std::to_string(bounds.Height()) + "\n";

    const std::string partial = report.path + ".part";
    if (g_file_set_contents(partial.c_str(), content.data(), static_cast<gssize>(content.size()), nullptr)) {
        std::rename(partial.c_str(), report.path.c_str());
    }
}

gboolean OnReportSignal(gpointer) {
    const Report& report = TheReport();
    if (report.form != nullptr) {
        try {
            WriteReport(report);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "animpad: state report failed: %s\n", failure.what());
        }
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

void StartTestStateReport(TForm1& form) {
    const char* path = g_getenv("ANIMPAD_TEST_STATE_FILE");
    if (path == nullptr || *path == '\0') return;
    Report& report = TheReport();
    report.form = &form;
    report.path = path;
    report.source = g_unix_signal_add(SIGUSR1, OnReportSignal, nullptr);
}

void StopTestStateReport() {
    Report& report = TheReport();
    if (report.source != 0) g_source_remove(report.source);
    report = Report{};
}
