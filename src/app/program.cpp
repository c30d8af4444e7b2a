#include "app/program.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "app/form1.h"
#include "platform/base/exceptions.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/vcl/application.h"

namespace {

std::string MessageOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& known) {
        return known.what();
    } catch (...) {
        return "Unknown failure";
    }
}

// A failure that ends the program: on stderr for whoever started it, and in the error box, as
// every other failure, for the person in front of the screen. Returns once the box is closed.
void ReportFatalFailure(std::exception_ptr failure) {
    const std::string message = MessageOf(failure);
    std::fprintf(stderr, "%s: %s\n", Application->Title().c_str(), ErrorBoxText(message).c_str());
    std::fflush(stderr);
    try {
        Application->ShowException(Exception(message));
    } catch (const std::exception& boxFailure) {
        std::fprintf(stderr, "%s: the error box failed: %s\n", Application->Title().c_str(),
                     boxFailure.what());
    }
}

}  // namespace

int RunAnimpad(TProgramObserver* observer) {
    // Without a display there is nobody to show a box to: one line on stderr is the report.
    std::optional<TGtkPlatform> platform;
    try {
        platform.emplace();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "animpad: %s\n", failure.what());
        return 1;
    }

    int status = 0;
    try {
        Application->Initialize();
        RegisterForm1Unit();
        if (observer != nullptr) observer->UnitsRegistered();
        Application->CreateForm(Form1);
        if (observer != nullptr) observer->MainFormCreated(*Form1);
        Application->Run();
        if (observer != nullptr) observer->Closed();
    } catch (...) {
        ReportFatalFailure(std::current_exception());
        status = 1;
    }
    // The forms go while the platform they were made on is still there.
    Application->Finalize();
    return status;
}
