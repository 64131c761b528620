// Raw-data resources compiled into the program, found by name.
#pragma once

#include "platform/standin/types.h"

#define RT_RCDATA MAKEINTRESOURCEA(10)

// Names are integer identifiers, as MAKEINTRESOURCEA(101) or the text "#101".
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL loaded);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
