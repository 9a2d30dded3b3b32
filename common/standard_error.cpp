#include "standard_error.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace rtio {

void WriteStandardError(std::string_view text) {
  const int hostErrno = errno;
  sigset_t pipeSignal, hostMask, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &hostMask);
  const bool pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;

  int error = 0;
  if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size()) error = errno;
  if (std::fflush(stderr) != 0 && error == 0) error = errno;
  // Blocked, the signal our write raised waits in this thread: take it
  // before the host's mask comes back. A pending one we did not raise is
  // the host's and stays.
  if (error == EPIPE && !pendingBefore) {
    const timespec noWait{};
    while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
    }
  }

  pthread_sigmask(SIG_SETMASK, &hostMask, nullptr);
  errno = hostErrno;
}

}  // namespace rtio
