#pragma once
// A report of the window's state for the end-to-end tests, which cannot read the editor's text
// off the screen reliably. Only when the environment names a file in ANIMPAD_TEST_STATE_FILE:
// each SIGUSR1 then writes the editor's text, its focus and selection, whether the program is
// active and the client size there (replacing the file in one step). Otherwise nothing happens.

class TForm1;

void StartTestStateReport(TForm1& form);
void StopTestStateReport();
