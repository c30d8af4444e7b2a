#pragma once
// How the desktop recognises the running program: by its name (the windows' class, which the
// desktop matches with the program's desktop entry) and by its icons, which sit in share/icons
// beside the program's bin folder both in an installed tree and in the build folder.

// Names the program after its file ("animpad") unless it has a name already. Call before GTK
// starts.
void NameProgramAfterItsFile();

// Adds share/icons beside the program's bin folder to the display's icon theme when that folder
// exists. Call once GTK is up.
void AddProgramIconFolder();
