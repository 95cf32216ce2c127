// SendMessage and PostMessage to windows of other processes reuse one channel per thread and
// target, so that a run of messages to one window pays for connecting once.
#pragma once

#include "runtime/base/types.h"
#include "runtime/channel/channel.h"

namespace ketra::rt {

// `cancelFd`: as SendMessageTimeout's.
bool SendThroughChannel(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs, LRESULT* result,
                        DWORD* error, int cancelFd = -1);
// A data message (Channel::SendData).
bool SendDataThroughChannel(HWND hwnd, WPARAM wParam, const DataPayload& data, UINT flags, UINT timeoutMs,
                            LRESULT* result, DWORD* error, int cancelFd = -1);
// A notification (Channel::Notify): returns once written, at most kPostTimeoutMs later.
bool NotifyThroughChannel(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD* error);
// Waits at most `timeoutMs` (see PostTimeout in post_bound.h) for the owning process to take it.
bool PostThroughChannel(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs, DWORD* error);

}  // namespace ketra::rt
