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
//
// With nothing thrown, nothing is ever unwound either: the library's code
// that std::thread and std::condition_variable use still names the unwinder
// (the cleanups of its own functions, its throw when a static's initialiser
// is re-entered), so the entry points below stand in for the exception
// runtime and the unwinder (about 30 kB). Each is reached only once a throw
// has begun, and a throw ended the program anyway.
#include <cstdlib>
#include <cxxabi.h>
#include <new>
#include <unwind.h>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_system_error(int) { std::abort(); }
}  // namespace std

// The library's operator new throws std::bad_alloc when memory runs out.
void* operator new(std::size_t size) {
    if (void* memory = std::malloc(size ? size : 1)) return memory;  // a zero-byte new still gives a unique address
    std::abort();
}

namespace __cxxabiv1 {
extern "C" {
void* __cxa_allocate_exception(std::size_t) noexcept { std::abort(); }
void __cxa_throw(void*, std::type_info*, void(_GLIBCXX_CDTOR_CALLABI*)(void*)) { std::abort(); }
void* __cxa_begin_catch(void*) noexcept { std::abort(); }
}
}  // namespace __cxxabiv1

extern "C" {
void _Unwind_Resume(_Unwind_Exception*) { std::abort(); }
_Unwind_Reason_Code __gxx_personality_v0(int, _Unwind_Action, _Unwind_Exception_Class, _Unwind_Exception*,
                                         _Unwind_Context*) {
    std::abort();
}
}
