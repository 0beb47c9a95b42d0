#pragma once

// Export macro of the stand-in host library.
#if defined(_WIN32)
#  if defined(ZEL_HOST_BUILDING)
#    define ZEL_HOST_API __declspec(dllexport)
#  else
#    define ZEL_HOST_API __declspec(dllimport)
#  endif
#else
#  define ZEL_HOST_API __attribute__((visibility("default")))
#endif
