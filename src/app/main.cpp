// The program's entry: the platform and the window's unit start, then the application runs the
// main window until it is closed.

#include <cstdio>
#include <exception>

#include "app/form1.h"
#include "app/test_state_report.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/vcl/application.h"

int main() {
    try {
        TGtkPlatform platform;
        RegisterForm1Unit();

        Application->Initialize();
        Application->CreateForm(Form1);
        StartTestStateReport(*Form1);
        Application->Run();
        StopTestStateReport();
        Application->Finalize();
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "animpad: %s\n", failure.what());
        return 1;
    }
}
