// The compiler's check of a printf-style function's format and arguments.
// MinGW-w64 takes plain "printf" to mean the older Windows C library's
// formats, which know no %zu; the program selects MinGW's own printf
// (__USE_MINGW_ANSI_STDIO), so it is checked as "gnu_printf" there, the
// C99 formats that glibc's printf shares. Clang knows only "printf".
#pragma once

#if defined(__MINGW32__)
#define VESTREL_PRINTF_CHECK(format_arg, first_arg) __attribute__((format(gnu_printf, format_arg, first_arg)))
#else
#define VESTREL_PRINTF_CHECK(format_arg, first_arg) __attribute__((format(printf, format_arg, first_arg)))
#endif
