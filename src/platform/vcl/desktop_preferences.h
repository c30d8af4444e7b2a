#pragma once
// What the desktop asks of every program, besides the screen's resolution (ScreenPixelsPerInch,
// font.h), and the program follows while it runs: whether things on the screen may move. Users
// switch animations off for motion sickness, among other reasons. The window system sets it at
// start and whenever the desktop changes it, and then tells the forms
// (TApplication::DesktopSettingsChanged).

// True until the window system says otherwise. Safe from any thread.
bool DesktopAllowsAnimations();
void SetDesktopAllowsAnimations(bool allowed);
