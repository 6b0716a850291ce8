#pragma once

// Win32 errors for the callers written against POSIX results.

namespace kuvona {

// The errno value closest to a Win32 error code, for callers written against POSIX results.
int errnoFromWin32(unsigned long error);

} // namespace kuvona
