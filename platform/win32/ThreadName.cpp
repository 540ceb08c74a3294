#include "platform/ThreadName.h"

#include <windows.h>

#include <string>

namespace quillmere {

void NameThisThread(const char* name) {
    // SetThreadDescription came with Windows 10 1607: looked up, not linked,
    // so the program still starts on older Windows.
    using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto describe = reinterpret_cast<Describe>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (describe) {
        const std::wstring wide(name, name + std::char_traits<char>::length(name));
        describe(::GetCurrentThread(), wide.c_str());
    }
}

}  // namespace quillmere
