#pragma once
// The rich-text form of the pane's text. The pane holds unformatted text in one font, so its rich
// form is that text in a minimal document, and reading one back keeps only the text.

#include <string>

// A rich-text document holding utf8Text in the given face.
std::string PlainTextToRtf(const std::string& utf8Text, const std::string& face);

// The text of a rich-text document as UTF-8, without formatting, embedded pictures, font or
// colour tables. Returns false, leaving utf8Text unspecified, when rtf is not a well-formed
// document.
bool RtfToPlainText(const std::string& rtf, std::string& utf8Text);
