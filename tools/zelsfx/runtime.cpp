// The module's own small C++ runtime pieces (new and delete are the
// engine's, in sys/allocation.cpp).

// A call of a pure virtual function is a fault of the program: it stops at
// once (without the C library's abort, one import less).
extern "C" void __cxa_pure_virtual() { __builtin_trap(); }
