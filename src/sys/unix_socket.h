// Unix-domain stream sockets named by a path: the transport between processes. Every socket is
// close-on-exec; listeners and accepted sockets are non-blocking, so that no server thread ever
// waits on one client. (Connect also takes SOCK_SEQPACKET, for the benchmark's reference chain.)
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <string>

#include "sys/deadline.h"
#include "sys/result.h"
#include "sys/unique_fd.h"

namespace ketra::sys::unix_socket {

// Binds a listening socket to `path`. EADDRINUSE if the name exists; ENAMETOOLONG if the path
// does not fit a socket address.
Result<UniqueFd> Listen(const std::string& path);

// Connects to `path`. A blocking socket unless `nonBlocking`; then a full backlog (EAGAIN) is an
// error like any other. ECONNREFUSED: nobody listens there (a stale name); ENOENT: no name.
Result<UniqueFd> Connect(const std::string& path, bool nonBlocking = false, int type = SOCK_STREAM);

// Connects a blocking socket to `path`, waiting for room in the listener's backlog (it is full
// while its owner is stopped or too busy to accept) until `deadline` at most: ETIMEDOUT then.
// A Unix socket's connect never goes in progress (no EINPROGRESS, no POLLOUT to wait for): a
// non-blocking one fails with EAGAIN at once. So the wait is the kernel's own, the blocking
// connect's, bounded by SO_SNDTIMEO, which is cleared again before the socket is returned.
Result<UniqueFd> ConnectBefore(const std::string& path, const Deadline& deadline);

// Takes one pending connection off a listener (non-blocking). EAGAIN when none is pending;
// a connection that was aborted before it could be taken is skipped.
Result<UniqueFd> Accept(int listenFd);

// Who is at the other end, as the kernel saw it at connect time.
Result<ucred> PeerCredentials(int fd);

// What a stream socket's writes hold of its send buffer until the peer reads them (SIOCOUTQ),
// in the kernel's own accounting, which counts each write's overhead too; and that buffer's
// size (SO_SNDBUF). A write goes through, at least in part, while the first is below the second.
Result<int> UnreadSendBytes(int fd);
Result<int> SendBufferSize(int fd);

}  // namespace ketra::sys::unix_socket
