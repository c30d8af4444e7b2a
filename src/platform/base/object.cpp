#include "platform/base/object.h"

#include "platform/base/exceptions.h"

void TPersistent::AssignFrom(TPersistent* source) {
    if (source != nullptr) {
        source->AssignInto(this);
        return;
    }
    ThrowAssignError(nullptr, this);
}

void TPersistent::AssignInto(TPersistent* destination) { ThrowAssignError(this, destination); }

void TPersistent::ThrowAssignError(const TObject* source, const TObject* destination) {
    const char* sourceName = source != nullptr ? source->ClassName() : "nil";
    const char* destinationName = destination != nullptr ? destination->ClassName() : "nil";
    throw EConvertError(FormatMessage(messages::kAssignError, sourceName, destinationName));
}
