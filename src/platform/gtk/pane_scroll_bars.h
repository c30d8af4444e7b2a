#pragma once
// The scroll bars of the editor pane in the colours of the program's own table (system colours
// of the component layer), as the rest of the pane: a dark theme's scroll bar would be the one
// dark stripe on the pane's white. Trough and bar take the button face, the slider the button
// shadow, darkening to the window frame under the pointer; sizes stay the theme's.

#include <string>

// Style rules giving those colours to the scroll bars inside the widgets `scroller` selects.
std::string ScrollBarRules(const std::string& scroller);
