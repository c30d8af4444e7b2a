#pragma once
// Event types shared by graphics and components: an event is a std::function that may be empty
// (not attached); whoever fires it calls it only when it is attached.

#include <functional>
#include <string>

#include "platform/gfx/geometry.h"

class TObject;

using TNotifyEvent = std::function<void(TObject* sender)>;

enum class TProgressStage : int { Starting = 0, Running = 1, Ending = 2 };

// A long operation's report: its stage, how far it is (0 to 100), whether the shown part should
// be redrawn now, the part that changed and a short text.
using TProgressEvent =
    std::function<void(TObject* sender, TProgressStage stage, int percentDone, bool redrawNow,
                       const TRect& rect, const std::string& message)>;
