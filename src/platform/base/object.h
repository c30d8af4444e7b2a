#pragma once
// The root of the class tree: run-time class names and the two-way copy protocol.

#include <string>

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    // The class name shown in messages such as "Cannot assign a %s to a %s".
    virtual const char* ClassName() const noexcept { return "TObject"; }
};

// Declares ClassName() for a class; put it in the public part of every class that has a name of
// its own in messages.
#define ANIMPAD_CLASS_NAME(Name) \
    const char* ClassName() const noexcept override { return #Name; }

class TPersistent : public TObject {
public:
    ANIMPAD_CLASS_NAME(TPersistent)

    // Makes this object a copy of source. The default asks the source to copy itself into this
    // object, which fails with "Cannot assign a %s to a %s" unless the source knows how.
    virtual void AssignFrom(TPersistent* source);

    // Makes destination a copy of this object. The default fails with the copy failure.
    virtual void AssignInto(TPersistent* destination);

protected:
    // Raises the copy failure for copying source (may be null) into destination.
    [[noreturn]] static void ThrowAssignError(const TObject* source, const TObject* destination);
};
