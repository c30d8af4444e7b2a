#include "platform/vcl/backend.h"

#include <atomic>

namespace {
std::atomic<TBackend*> currentBackend{nullptr};
}  // namespace

void SetBackend(TBackend* backend) { currentBackend.store(backend, std::memory_order_release); }

TBackend* Backend() { return currentBackend.load(std::memory_order_acquire); }
