// Ctrl-C (SIGINT) and SIGTERM during an export: the first one asks the host to stop, which fails
// the file of the frame being written, so the export ends there with every earlier frame complete;
// a second one ends the process at once.
#pragma once

#include <atomic>
#include <string>

#include "export_run.h"
#include "sequence_files.h"

namespace objseq {

// Installs the handlers. A handler only stores its signal's number in the stop request and gives
// both signals back their default action, which ends the process when one comes again.
void InstallStopHandlers();
// The stop request: the number of the first signal that came, 0 while none did.
const std::atomic<int>& StopRequest();
// The exit status after a stop by `signal`, as a shell reports a process ended by it: 128 plus its
// number (130 for SIGINT, 143 for SIGTERM).
int StopExitStatus(int signal);
// The line for an export that stopped: "interrupted at frame 126: frames 0-125 are complete in
// out/".
std::string DescribeStop(const Sequence& sequence, const ExportReport& report);

}  // namespace objseq
