// Whether a path can be read, or written, as both libraries' dl_CanOpenFile
// answers it. A write is proved with a probe file created exclusively, so
// no file of the person's is ever truncated or removed: "<path>.dum" when no
// such file exists, otherwise a probe of a name of its own in the folder.
// A failure is shown in a stop box naming the path.
#pragma once

// read non-zero: the path opens for reading. read 0: a file can be created
// beside it. Non-zero = yes. `name_cause`: the stop box also names the cause
// number of the host framework's file exception (proclib's form).
int CanOpenFile(const char* path, int read, bool name_cause);
