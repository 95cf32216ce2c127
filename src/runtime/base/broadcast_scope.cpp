/*
 * Counts nested scopes per thread, so that an inner scope's end leaves the outer one active.
 */
#include "runtime/base/broadcast_scope.h"

namespace ketra::rt {

namespace {
thread_local int broadcast_depth = 0;
}  // namespace

BroadcastScope::BroadcastScope() { ++broadcast_depth; }
BroadcastScope::~BroadcastScope() { --broadcast_depth; }
bool BroadcastScope::Active() { return broadcast_depth > 0; }

}  // namespace ketra::rt
