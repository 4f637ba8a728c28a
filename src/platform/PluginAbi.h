#pragma once
// How a plug-in library's exports are declared and called. The host's
// plug-ins use the calling convention of the Windows API (arguments pushed
// right to left, removed by the callee), which differs from the C one only
// on 32-bit Windows; a 32-bit export of that kind is found by its plain name
// when the library is linked with --kill-at, as Windows' own are.

#if defined(_WIN32) && defined(__i386__)
#define XXJ_WINAPI __attribute__((stdcall))
#else
#define XXJ_WINAPI
#endif

#if defined(_WIN32)
#define XXJ_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define XXJ_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
