#include "os/security/LinkObjectLabel.h"

#include <atomic>

namespace {
std::atomic<LinkObjectLabel::Level> g_level{LinkObjectLabel::Level::Low};
}  // namespace

void LinkObjectLabel::Set(Level level) { g_level = level; }

LinkObjectLabel::Level LinkObjectLabel::Get() { return g_level; }
