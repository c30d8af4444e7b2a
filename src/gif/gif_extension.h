#pragma once
// Extension blocks kept with a frame (graphic control and comment) and the helpers on lists of
// them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gif/gif_shared.h"
#include "gif/gif_types.h"
#include "platform/base/object.h"

class TExtension : public TPersistent {
public:
    ANIMPAD_CLASS_NAME(TExtension)

    GifExtensionKind Kind = ExtGraphicControl;
    // One string per data sub-block, in order; null for a graphic control extension.
    std::unique_ptr<TStringList> SubBlocks;
    // The fixed part of the block from its block-size byte on, as read; unfilled bytes stay 0.
    // Graphic control: size, packed fields, delay (2 bytes), transparent index, terminator.
    // Plain text: size and 12 bytes of fields. Application: size, 8-byte identifier, 3-byte
    // authentication code.
    std::array<uint8_t, 13> BlockHeader{};

    // From another extension: kind and header, and the sub-blocks when the source has any.
    void AssignFrom(TPersistent* source) override;
};

using TExtensionList = std::vector<std::unique_ptr<TExtension>>;
// A list or none, held by value: a frame's list costs no block of its own.
using TOptionalExtensionList = std::optional<TExtensionList>;

// The last extension of a kind in the list (null list allowed), or null.
TExtension* LastExtensionOfKind(const TExtensionList* list, GifExtensionKind kind);

// Frees every extension, front to back, and then the list; nothing for a null list.
void DropExtensionList(TOptionalExtensionList& list);

// A loop block: an application extension "NETSCAPE2.0" or "ANIMEXTS1.0" (compared over the
// block's own size byte) whose first sub-block has at least 3 bytes and starts with 1.
bool IsLoopBlock(const TExtension& extension);
