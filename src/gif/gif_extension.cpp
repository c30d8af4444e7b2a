#include "gif/gif_extension.h"

#include <cstring>
#include <string_view>

void TExtension::AssignFrom(TPersistent* source) {
    auto* other = dynamic_cast<TExtension*>(source);
    if (other == nullptr) {
        TPersistent::AssignFrom(source);
        return;
    }
    if (other == this) return;
    Kind = other->Kind;
    BlockHeader = other->BlockHeader;
    if (other->SubBlocks) {
        if (!SubBlocks) SubBlocks = std::make_unique<TStringList>();
        *SubBlocks = *other->SubBlocks;
    }
}

TExtension* LastExtensionOfKind(const TExtensionList* list, GifExtensionKind kind) {
    if (list == nullptr) return nullptr;
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        if ((*it)->Kind == kind) return it->get();
    return nullptr;
}

void DropExtensionList(TOptionalExtensionList& list) {
    if (!list) return;
    for (auto& extension : *list) extension.reset();
    list.reset();
}

bool IsLoopBlock(const TExtension& extension) {
    if (extension.Kind != ExtApplication) return false;
    if (!extension.SubBlocks || extension.SubBlocks->empty()) return false;
    const size_t size = extension.BlockHeader[0];
    if (size > 11) return false;
    const auto identifier = reinterpret_cast<const char*>(extension.BlockHeader.data() + 1);
    if (std::memcmp(identifier, "NETSCAPE2.0", size) != 0 &&
        std::memcmp(identifier, "ANIMEXTS1.0", size) != 0)
        return false;
    const std::string& first = extension.SubBlocks->front();
    return first.size() >= 3 && static_cast<uint8_t>(first[0]) == 1;
}
