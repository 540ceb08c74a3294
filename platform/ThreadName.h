#pragma once

namespace quillmere {

// Names the calling thread as profilers, debuggers and /proc show it
// ("odbc fetch", "deflate"): the export's threads are told apart when its
// time is measured. At most 15 characters are kept; a system that cannot
// name threads leaves the name as it was.
void NameThisThread(const char* name);

}  // namespace quillmere
