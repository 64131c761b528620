// What kzr.exe needs of the C++ runtime's failure paths, and no more.
//
// The show throws nothing and catches nothing. The few library calls that can
// fail by throwing (starting the player's thread, growing its queue) would end
// the program through std::terminate anyway; here they end it at once with
// abort(). These definitions stand in for the static C++ library's own, which
// would bring in its exception classes, its strings and their formatting
// (about 85 kB). Should the show come to need another of the library's
// throwing helpers, the library's definitions come back with it and the link
// fails on the duplicates below, rather than quietly growing the program.
//
// The default terminate handler prints the exception's demangled type to the
// standard error, which a windowed program does not have; it carries the
// demangler (about 60 kB with its formatting). A terminate that only aborts.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_system_error(int) { std::abort(); }
}  // namespace std
