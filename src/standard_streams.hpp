// Declares the standard streams as <iostream> does, without the static std::ios_base::Init that
// g++ 12's <iostream> puts into every translation unit including it. That object builds the
// streams and the whole classic locale at start-up, before main: about ten page faults that the
// hook, which never touches a stream, would pay at every stop. Include this before any header
// that includes <iostream>; whoever uses a stream first constructs a std::ios_base::Init.
#pragma once

#include <istream>
#include <ostream>

#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1  // <iostream>'s own include guard: later includes add nothing

namespace std {
extern istream cin;
extern ostream cout;
extern ostream cerr;
extern ostream clog;
extern wistream wcin;
extern wostream wcout;
extern wostream wcerr;
extern wostream wclog;
}  // namespace std
#else
#include <iostream>
#endif
