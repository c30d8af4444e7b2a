#pragma once
// The whole program behind its entry: the platform comes up, the window's unit registers, the
// main window is made and runs until it is closed. A failure on the way is reported to the user
// (the error box when a display is there, and stderr) and ends the program with status 1.

class TForm1;

// Told of the program's steps, on the UI thread. The shipped program passes none; other
// front ends (a test build, a differently started program) use it to look on or to adjust.
class TProgramObserver {
public:
    virtual ~TProgramObserver() = default;
    // The platform is up and the window's unit is registered; the main window is not made yet.
    virtual void UnitsRegistered() {}
    // The main window is made and about to be shown.
    virtual void MainFormCreated(TForm1& /*form*/) {}
    // The main window was closed; it still exists until the program ends.
    virtual void Closed() {}
};

// Returns the process's exit status: 0 after the main window was closed, 1 after a failure.
int RunAnimpad(TProgramObserver* observer);
