#pragma once
// Writing to standard error from inside a host's process, whose signals,
// signal mask and descriptors are the host's. A reader that has gone (a
// closed pipe) must not end the host: the write's SIGPIPE is held back in
// the calling thread and taken, and the text is lost. The host's own
// handling of SIGPIPE is left alone, and a SIGPIPE it already had pending
// stays pending. A full pipe that nobody reads still holds the write, as it
// does any program's.
//
// A static library compiled into each library that writes there, as
// rt_file is.
#include <string_view>

namespace rtio {

// Writes the text through stdio and flushes it, so it keeps its place among
// the host's own output and is out before a caller that exits at once: one
// write where the descriptor takes it whole. errno is left as it was.
void WriteStandardError(std::string_view text);

}  // namespace rtio
