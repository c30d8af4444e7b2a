#pragma once
// Stored window descriptions: a small text format of our own, and the reader that builds
// components from it.
//
//   object Form1: TForm1            an object: its name and class
//     Left = 192                    integer (optionally negative)
//     Caption = 'Form1'             string in single quotes ('' for a quote, #13 for a code
//                                   point, pieces joined by juxtaposition or +)
//     Visible = True                boolean
//     Color = clWhite               identifier (registered number or enumeration value)
//     Font.Style = [fsBold]         set of identifiers
//     OnCreate = FormCreate         event: a handler of the root's class
//     Image.Data = {0C000000 4749}  byte string: hexadecimal digits, white space anywhere
//     object FlatButton1: TFlatButton
//       ...
//     end
//   end
//
// Comments run from // to the end of the line. Text is UTF-8.
//
// Reading applies the values one by one, in stored order, through the setters: first the
// root's own values, then each child in stored order: created with the root as owner, placed in
// its parent (the object it is written in), its values applied, and only then handed what it
// takes over from its parent. Then every child's Loaded() in creation order, then the root's.

#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/stored_value.h"

class TComponent;

struct TStoredProperty {
    std::string name;  // may be a path: "Font.Height"
    TStoredValue value;
    int line = 0;
};

struct TStoredObject {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<TStoredProperty> properties;
    std::vector<TStoredObject> children;
};

// Parses a description holding one root object. Fails with EReadError "Line %d: ..." on any
// malformed input; nesting deeper than kMaxDescriptionDepth is refused.
inline constexpr int kMaxDescriptionDepth = 64;
TStoredObject ParseDescription(std::string_view text);

// Applies a parsed description to root (whose class need not match the stored class name).
// Unknown classes, properties, handlers and values of the wrong kind fail with EReadError
// "Line %d: Error reading %s.%s: %s"; failures of the setters themselves pass unchanged.
void ReadComponent(TComponent& root, const TStoredObject& description);

// Finds the resource resourceName, parses and applies it. A missing resource fails with
// EResNotFound "Resource %s not found" naming missingName (the class name, for forms).
void ReadComponentResource(TComponent& root, std::string_view resourceName,
                           std::string_view missingName);
