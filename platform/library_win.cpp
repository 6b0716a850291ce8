#include <windows.h>

#include "common/wide_text.h"
#include "platform/library.h"

namespace kuvona {

LibraryFunction loadLibraryFunction(const std::string& directory, const std::string& fileName,
                                    const std::string& functionName)
{
    // The program's own folder first and by full path, so that a library of that name elsewhere on
    // the search path is never taken for it.
    HMODULE module = LoadLibraryExW(wideFromUtf8(directory + "\\" + fileName).c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        module = LoadLibraryExW(wideFromUtf8(fileName).c_str(), nullptr, 0);
    if (!module)
        return nullptr;
    FARPROC symbol = GetProcAddress(module, functionName.c_str());
    if (!symbol) {
        FreeLibrary(module);
        return nullptr;
    }
    return reinterpret_cast<LibraryFunction>(reinterpret_cast<void*>(symbol));
}

} // namespace kuvona
